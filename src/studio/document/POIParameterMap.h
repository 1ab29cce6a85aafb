#pragma once

#include "studio/document/DocumentMath.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace Tulm::Coord {
class CRSTransformer;
}

namespace Tulm::Studio::IntegrationUI {

class POIItem;

// The import's reading of named points into POIs. `accept` takes a "Feature" whose geometry is a "Point" with
// "coordinates" and whose properties hold "name" or "name_dp"; it also reads the position and the text, so that a
// feature that cannot be applied is refused before any item is made for it (`malformed` then says so). Main
// thread only; lives for one read.
class POIParameterMap {
public:
    explicit POIParameterMap(const Tulm::Coord::CRSTransformer* transformer) : transformer(transformer) {}

    bool accept(const nlohmann::json& feature);
    // The position (the mapping of imported geometry vertices) and the current locale's full and display texts.
    void apply(POIItem& poi) const;

    const Tulm::Coord::CRSTransformer* transformer;
    const nlohmann::json* coordinates = nullptr;
    const nlohmann::json* name = nullptr; // "name_dp" when present, else "name"
    std::string uuid;                     // the properties' uuid, as for geometries
    bool malformed = false;

private:
    double3 position{0.0};
    std::string text;
};

} // namespace Tulm::Studio::IntegrationUI
