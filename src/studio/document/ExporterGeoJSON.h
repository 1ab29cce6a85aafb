#pragma once

#include "studio/document/DocumentMath.h"
#include "studio/document/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tsl/robin_map.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Coord {
class CRSTransformer;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;

// Writes stages and layers of a project as one GeoJSON feature collection file: each target, in order, through
// its GeoJSON writer into one document, which is then saved beside the path and renamed over it, so that a failed
// write keeps the file that was there. Main thread only; one export at a time.
class ExporterGeoJSON {
public:
    // How objects are named in "mid" and in references.
    enum IdentifierType : int32_t {
        ID = 0,           // "mid" and references are ids
        UUID = 1,         // "mid" is the id, with the uuid text beside it; references are uuid texts
        SerialNumber = 2, // numbers handed out in the order objects are first met, from 1
    };
    // Which faces of an annotation's box are written; any other value writes the whole box.
    enum AnnotationPolygonType : int32_t { BackFace = 0, MiddleFace = 1, FrontFace = 2, Box = 3 };

    // The state every writer of one output shares. The serial numbers and the failure count change while the
    // writers run, which is why a writer given the record as read-only may still update them.
    struct Options {
        Options();

        // Applied to the positions of geometries, POIs, graph nodes and edges (not annotation corners).
        mat4 transform;
        int32_t annotationPolygonType = BackFace;
        int32_t identifierType = UUID;
        mutable int32_t serialCounter = 0;
        mutable tsl::robin_map<Uuid, int32_t, UuidHash> serialNumbers;
        // Into the output CRS; null writes positions as they are and no "crs". Owned by the caller.
        const Tulm::Coord::CRSTransformer* transformer = nullptr;
        // Features left out because a position did not convert (out of the CRS's range, or not finite).
        mutable int32_t failedFeatures = 0;

        // The object's serial number, handed out when it is first met.
        int32_t serialNumber(const Identifiable& object) const;
    };

    // The codes a POI category carries in the export. The editor's POI category table installs the lookup; unset,
    // no category is found.
    struct POICategoryCodes {
        int32_t displayCode = 0;  // "dp_code"
        int32_t categoryCode = 0; // "ncode"
    };
    using POICategoryLookup = bool (*)(int32_t category, POICategoryCodes& codes);
    static void setPOICategoryLookup(POICategoryLookup lookup);
    static bool findPOICategory(int32_t category, POICategoryCodes& codes);

    // The targets' writers into one collection. False when a target has no GeoJSON writer or refuses.
    bool write(nlohmann::ordered_json& document) const;
    // Writes the file at the path with its extension replaced by ".geojson". False, with a line saying why, when
    // the path is a folder, the transformer did not initialize, or the file cannot be written.
    bool exportAs(const std::string& path);

    std::vector<const Identifiable*> targets; // stages and layers
    Options options;
};

} // namespace Tulm::Studio::IntegrationUI
