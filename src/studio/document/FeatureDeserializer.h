#pragma once

#include "Tulm/Shape/Feature.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace Tulm::Impl {

// Reads the geometry of one GeoJSON feature into a feature record: `acceptFeature` says whether the feature is a
// geometry this reader takes and remembers its coordinates, `deserialize` appends them to a record. Kinds derive
// from it to map positions into their own frame. A value of the wrong JSON type anywhere it reads (a "type" that
// is not a string, a position that is not an array of at least two numbers, a ring that is not an array) sets
// `malformed` and refuses, so outside input never stops the program. Main thread only.
class FeatureDeserializer {
public:
    // The geometry kind from "geometry"."type".
    enum Kind : int32_t {
        None = 0,
        Point = 1,
        LineString = 2,
        Polygon = 3,
        MultiPoint = 4,
        MultiLineString = 5,
        MultiPolygon = 6,
        FeatureCollection = 7,
    };

    virtual ~FeatureDeserializer() = default;

    // Kind 0, no coordinates, not malformed.
    virtual void reset();
    // A "Feature" whose "geometry" has a "type" of a kind other than 0 or 1, and has "coordinates".
    virtual bool acceptFeature(const nlohmann::json& feature);
    // Appends the accepted geometry: one segment per point set, line or ring, with each ring's last (repeated)
    // position dropped and every hole naming its polygon's first ring as parent. False, leaving the record as it
    // was, when a position does not read or does not map.
    virtual bool deserialize(Feature& record);
    // A GeoJSON position [x, y] or [x, y, z] as (x, z, -y), z being 0 when absent. False when it is not an array
    // of at least two numbers.
    virtual bool toPosition(const nlohmann::json& position, Feature::Vertex& out);

    static int32_t kindOf(const nlohmann::json& type);

    int32_t kind = None;
    const nlohmann::json* coordinates = nullptr; // into the accepted feature
    bool malformed = false;
};

// Reads two or three numbers of a GeoJSON position; false unless it is an array starting with two numbers. The
// third is 0 when absent or not a number.
bool readPosition(const nlohmann::json& position, double& x, double& y, double& z);

} // namespace Tulm::Impl
