/*
 * Turns the geometry of a GeoJSON feature into vertices and segments of a feature record, in two
 * steps that share `kind` and `coordinates`. `acceptFeature` comes first: it clears the state,
 * checks the types and leaves a pointer into the caller's JSON, which has to stay alive until
 * `deserialize` has run. `deserialize` reads through the virtual `toPosition` into a scratch
 * feature and copies that into the record only once the whole geometry has been read. `malformed`
 * tells a value of the wrong form from a feature that is merely of another sort.
 */
#include "studio/document/FeatureDeserializer.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Tulm::Impl {

using nlohmann::json;

namespace {

// The result points into `value` and lives only as long as that JSON does. Null stands both for a
// missing key and for a `value` that is no object.
const json* member(const json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

} // namespace

bool readPosition(const json& position, double& x, double& y, double& z) {
    // The size is tested before the elements, because indexing a const nlohmann::json array past
    // its end is undefined. On refusal the outputs keep their old values.
    if (!position.is_array() || position.size() < 2 || !position[0].is_number() || !position[1].is_number()) {
        return false;
    }
    x = position[0].get<double>();
    y = position[1].get<double>();
    z = position.size() > 2 && position[2].is_number() ? position[2].get<double>() : 0.0;
    return true;
}

int32_t FeatureDeserializer::kindOf(const json& type) {
    static const char* const names[] = {"Point",           "LineString",   "Polygon",          "MultiPoint",
                                        "MultiLineString", "MultiPolygon", "FeatureCollection"};
    if (!type.is_string()) {
        return None;
    }
    const std::string& text = type.get_ref<const std::string&>();
    // The names stand in the order of `Kind` from 1 up, so the index gives the kind: "Polygon" at
    // index 2 returns 3. A new kind has to take the same place in both and raise the loop bound.
    // The match is case-sensitive, and an unlisted name such as "GeometryCollection" gives None.
    for (int32_t i = 0; i < 7; ++i) {
        if (text == names[i]) {
            return i + 1;
        }
    }
    return None;
}

void FeatureDeserializer::reset() {
    kind = None;
    coordinates = nullptr;
    malformed = false;
}

bool FeatureDeserializer::acceptFeature(const json& feature) {
    reset();
    const json* type = member(feature, "type");
    const json* geometry = member(feature, "geometry");
    if (!type) {
        return false;
    }
    if (!type->is_string()) {
        malformed = true;
        return false;
    }
    const json* geometryType = geometry ? member(*geometry, "type") : nullptr;
    if (type->get_ref<const std::string&>() != "Feature" || !geometryType) {
        return false;
    }
    if (!geometryType->is_string()) {
        malformed = true;
        return false;
    }
    kind = kindOf(*geometryType);
    // Single points never become geometry items.
    if (kind == None || kind == Point) {
        return false;
    }
    // Without "coordinates" the feature is refused although `kind` is already set; the null
    // pointer then makes `deserialize` do nothing.
    coordinates = member(*geometry, "coordinates");
    return coordinates != nullptr;
}

bool FeatureDeserializer::toPosition(const json& position, Feature::Vertex& out) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (!readPosition(position, x, y, z)) {
        return false;
    }
    // [1, 2, 3] becomes (1, 3, -2): the third number goes to y and the second, negated, to z.
    out = Feature::Vertex(x, z, -y);
    return true;
}

bool FeatureDeserializer::deserialize(Feature& record) {
    // Having nothing to read is no error, so the record is left alone and the answer is true.
    if (!coordinates || kind == None || kind == FeatureCollection) {
        return true;
    }
    // Read aside, so that a bad position leaves the record as it was.
    Feature read;
    // Shared by all `readList` calls and cleared by each, so one list has to be appended before
    // the next is read.
    std::vector<Feature::Vertex> positions;
    // A ring closes on its first position, so it needs four (a triangle); a line needs two.
    auto readList = [&](const json& list, bool dropLast) {
        positions.clear();
        if (!list.is_array() || list.size() < (dropLast ? 4u : 1u)) {
            return false;
        }
        // [A, B, C, A] gives A, B, C; the last position is not converted.
        const size_t count = dropLast && !list.empty() ? list.size() - 1 : list.size();
        positions.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Feature::Vertex v;
            if (!toPosition(list[i], v)) {
                return false;
            }
            positions.push_back(v);
        }
        return true;
    };
    const int32_t base = int32_t(record.segments.size());
    auto readPolygon = [&](const json& rings) {
        if (!rings.is_array()) {
            return false;
        }
        // Parents are indexes into `record`, not into `read`. If the record already holds two
        // segments, a polygon with one hole becomes segments 2 and 3, and the hole's parent is 2.
        // The final loop can therefore copy parents unchanged.
        const int32_t first = base + int32_t(read.segments.size());
        for (size_t r = 0; r < rings.size(); ++r) {
            if (!readList(rings[r], true)) {
                return false;
            }
            Feature::appendSegment(read, SegmentType::Ring, positions.data(), int32_t(positions.size()));
            if (r > 0) {
                read.segments.back().parent = first;
            }
        }
        return true;
    };
    const json& value = *coordinates;
    bool ok = true;
    switch (kind) {
    // `acceptFeature` above refuses Point, so this case runs only when `kind` was set in another
    // way.
    case Point: {
        Feature::Vertex v;
        ok = toPosition(value, v);
        if (ok) {
            read.setKind(FeatureType::Points);
            Feature::appendSegment(read, SegmentType::PointSet, &v, 1);
        }
        break;
    }
    case MultiPoint:
    case LineString:
        ok = readList(value, false) && (kind == MultiPoint || positions.size() >= 2);
        if (ok) {
            read.setKind(kind == MultiPoint ? FeatureType::Points : FeatureType::Lines);
            Feature::appendSegment(read, kind == MultiPoint ? SegmentType::PointSet : SegmentType::Polyline,
                                   positions.data(), int32_t(positions.size()));
        }
        break;
    case MultiLineString:
        ok = value.is_array();
        read.setKind(FeatureType::Lines);
        // `ok` is tested first, so a value that is no array is not indexed, and the first bad line
        // ends the loop.
        for (size_t i = 0; ok && i < value.size(); ++i) {
            ok = readList(value[i], false) && positions.size() >= 2;
            if (ok) {
                Feature::appendSegment(read, SegmentType::Polyline, positions.data(), int32_t(positions.size()));
            }
        }
        break;
    case Polygon:
        read.setKind(FeatureType::Polygons);
        ok = readPolygon(value);
        break;
    case MultiPolygon:
        ok = value.is_array();
        read.setKind(FeatureType::Polygons);
        for (size_t i = 0; ok && i < value.size(); ++i) {
            ok = readPolygon(value[i]);
        }
        break;
    default:
        return true;
    }
    if (!ok) {
        malformed = true;
        return false;
    }
    // Appended after whatever the record holds; the segments follow on from its last one.
    record.setKind(read.featureType & FeatureType::Mask);
    for (const Feature::Segment& s : read.segments) {
        Feature::appendSegment(record, s.type, read.vertices.data() + s.offset, s.count);
        record.segments.back().parent = s.parent;
    }
    return true;
}

} // namespace Tulm::Impl
