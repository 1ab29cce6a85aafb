#pragma once

#include <climits>
#include <cstdint>
#include <string>

namespace Tulm::Coord {

// One coordinate reference system the editor offers. Users hold pointers to records of the catalogue, which never
// move or go away while the process runs.
struct CRS {
    std::string authority;           // "EPSG", "OGC"; empty for the ENU entry
    std::string code;                // "4326", "CRS84"; "ENU"
    std::string name;                // from the database
    std::string urn;                 // urn:ogc:def:crs:EPSG::4326; "ENU"
    std::string key;                 // authority ":" code, what the project file stores; "ENU"
    std::string definition;          // given to PROJ; a template with "%f" placeholders for a topocentric frame
    std::string description;         // display label: "[EPSG:3857] WGS 84 / Pseudo-Mercator (Google)"
    int32_t numericCode = INT_MAX;   // the code as a number when it is all digits
    int32_t priority = 0;            // list group: 2 the ENU entry, 1 the preferred CRSs, 0 the rest
    int32_t kind = 0;                // 0 ordinary (origin is an offset), 1 topocentric (origin is the frame's origin)
    const CRS* normalized = nullptr; // the record that names this one in exchange formats, when set
    bool projected = true;           // false for the geographic 2D CRSs of the database
};

} // namespace Tulm::Coord
