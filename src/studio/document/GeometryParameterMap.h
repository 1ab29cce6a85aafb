#pragma once

#include "studio/document/FeatureDeserializer.h"

#include <string>

namespace Tulm::Coord {
class CRSTransformer;
}

namespace Tulm::Studio::IntegrationUI {

// A GeoJSON position in the project's frame, before the axis swap: (x, y, z) as read (z 0 when absent), or with a
// transformer the file's (x, y) taken back into the project's CRS, with height 0. False when the position is not
// an array of at least two numbers or does not convert.
bool importCoordinate(const Tulm::Coord::CRSTransformer* transformer, const nlohmann::json& position, double& a,
                      double& b, double& c);

// The import's reading of geometry features: positions come into the project's world frame, and a feature whose
// properties carry a uuid keeps it as the uuid the provider maps (`uuid`, empty when there is none). Main thread
// only; lives for one read.
class GeometryParameterMap : public Tulm::Impl::FeatureDeserializer {
public:
    explicit GeometryParameterMap(const Tulm::Coord::CRSTransformer* transformer) : transformer(transformer) {}

    void reset() override;
    bool acceptFeature(const nlohmann::json& feature) override;
    // (a, c, -b) of importCoordinate.
    bool toPosition(const nlohmann::json& position, Tulm::Impl::Feature::Vertex& out) override;

    const Tulm::Coord::CRSTransformer* transformer; // null: positions as they are
    std::string uuid;
};

// The properties' "uuid" when it is a string that decodes to a uuid other than nil; "" otherwise. A "uuid" that is
// not a string sets `malformed`.
std::string promotedUuid(const nlohmann::json& feature, bool& malformed);

} // namespace Tulm::Studio::IntegrationUI
