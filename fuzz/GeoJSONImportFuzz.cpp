// The GeoJSON importer's reading of a file: the nesting gate, the parse, and every feature through the geometry
// reader (positions as they are; the CRS path needs PROJ's database and GeoJSONTransformerStandIn.cpp refuses
// it). Making items needs the whole document model and is left to the test suite.
//
// Input: the GeoJSON text.
#include "QuietLogger.h"
#include "Tulm/Core/JsonNesting.h"
#include "studio/document/GeometryParameterMap.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using Tulm::Studio::IntegrationUI::GeometryParameterMap;
using Tulm::Studio::IntegrationUI::promotedUuid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!Tulm::jsonNestingWithin(text)) {
        return 0;
    }
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return 0;
    }
    auto features = document.find("features");
    if (features == document.end() || !features->is_array()) {
        return 0;
    }
    GeometryParameterMap geometries(nullptr);
    for (const nlohmann::json& feature : *features) {
        bool malformed = false;
        promotedUuid(feature, malformed);
        if (!geometries.acceptFeature(feature)) {
            continue;
        }
        Tulm::Impl::Feature shape;
        if (!geometries.deserialize(shape)) {
            continue;
        }
        // What reads lies within its vertices, at finite places.
        if (!shape.segmentsInBounds()) {
            std::abort();
        }
        for (const auto& v : shape.vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                std::abort();
            }
        }
    }
    return 0;
}
