#pragma once

#include "Tulm/Coord/CRS.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Tulm::Coord {

// The process-wide catalogue of CRSs: every geographic 2D and projected CRS of the coordinate database plus the
// local east-north-up frame, in display order, and a second table of custom CRSs that projects bring. Built on the
// first call of any operation (safe when threads race to it); after that, main thread only: `append` changes the
// custom table without a lock.
class CRSCatalog {
public:
    // The built-in record with exactly this key (case matters), or null. Custom records are not found.
    static const CRS* find(std::string_view key);

    // Every built-in record in display order.
    static std::span<const CRS* const> list();

    // Adds the custom record `key`, or updates its definition (and its kind unless `kind` is -1).
    static const CRS* append(const std::string& key, const std::string& definition, int32_t kind);

    // "EPSG:4326" for urn:ogc:def:crs:EPSG::4326 (any version field; letters upper-cased), else "".
    static std::string parseURN(const std::string& urn);

    // The OGC URN of an authority and code: urn:ogc:def:crs:EPSG::3857, urn:ogc:def:crs:OGC:1.3:CRS84.
    static std::string makeURN(const std::string& authority, const std::string& code);
};

} // namespace Tulm::Coord
