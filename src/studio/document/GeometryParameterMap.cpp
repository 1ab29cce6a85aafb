/*
 * Turns GeoJSON positions into world vertices and picks out each feature's uuid. acceptFeature
 * lets the base class judge a feature first, then stores its uuid or refuses it as malformed.
 * toPosition sends each position through importCoordinate and then swaps the axes.
 */
#include "studio/document/GeometryParameterMap.h"

#include "studio/document/Uuid.h"

#include "Tulm/Coord/CRSTransformer.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

using nlohmann::json;

bool importCoordinate(const Tulm::Coord::CRSTransformer* transformer, const json& position, double& a, double& b,
                      double& c) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (!Tulm::Impl::readPosition(position, x, y, z)) {
        return false;
    }
    if (transformer) {
        constexpr int EastNorth =
            Tulm::Coord::CRSTransformer::SourceEastNorth | Tulm::Coord::CRSTransformer::TargetEastNorth;
        double outZ = 0.0;
        // The file's height and the transformation's are not used: imported shapes lie on the stage plane.
        if (!transformer->inverse3D(x, y, outZ, EastNorth, x, y, 0.0)) {
            return false;
        }
        // With a transformer, a file position [10, 20, 5] loses its 5; without one the height is
        // kept.
        z = 0.0;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return false;
    }
    // The outputs are assigned only on success, so a failed call leaves the caller's values alone.
    a = x;
    b = y;
    c = z;
    return true;
}

std::string promotedUuid(const json& feature, bool& malformed) {
    if (!feature.is_object()) {
        return {};
    }
    auto properties = feature.find("properties");
    if (properties == feature.end() || !properties->is_object()) {
        return {};
    }
    auto uuid = properties->find("uuid");
    if (uuid == properties->end()) {
        return {};
    }
    if (!uuid->is_string()) {
        malformed = true;
        return {};
    }
    const std::string& text = uuid->get_ref<const std::string&>();
    // A string that decodes to nil counts as having no uuid and is not malformed. The text is
    // returned as written.
    return uuidFromBase64(text).isNil() ? std::string() : text;
}

void GeometryParameterMap::reset() {
    FeatureDeserializer::reset();
    uuid.clear();
}

bool GeometryParameterMap::acceptFeature(const json& feature) {
    if (!FeatureDeserializer::acceptFeature(feature)) {
        return false;
    }
    uuid = promotedUuid(feature, malformed);
    return !malformed;
}

bool GeometryParameterMap::toPosition(const json& position, Tulm::Impl::Feature::Vertex& out) {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    if (!importCoordinate(transformer, position, a, b, c)) {
        return false;
    }
    // (10, 20, 5) becomes (10, 5, -20), the reverse of the [x, -z, y] order used by the export.
    out = Tulm::Impl::Feature::Vertex(a, c, -b);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
