/*
 * Turns a feature record into one JSON text. Both write overloads lead to the writeMesh template,
 * which sets up every key first, with empty arrays and counts taken from the record, then fills
 * segments, vertices and indices and dumps the tree. The two name functions supply the fixed
 * strings for the geometry kind and the segment types.
 */
#include "Tulm/Shape/PolygonMeshWriter.h"

#include <nlohmann/json.hpp>

namespace Tulm::Impl {

namespace {

// The system's own names, "Unknwon" included.
const char* kindName(GeometryKind kind) {
    // There is no default label, so None and a value outside the enumeration both reach the final
    // return.
    switch (kind) {
    case GeometryKind::Point:
        return "FeaturePoint";
    case GeometryKind::MultiPoint:
        return "FeatureMultiPoint";
    case GeometryKind::LineString:
        return "FeatureLineString";
    case GeometryKind::MultiLineString:
        return "FeatureMultiLineString";
    case GeometryKind::Polygon:
        return "FeaturePolygon";
    case GeometryKind::MultiPolygon:
        return "FeatureMultiPolygon";
    case GeometryKind::None:
        break;
    }
    return "Unknwon";
}

// By the first of these bits that is set.
const char* segmentTypeName(uint32_t type) {
    // Bits are tested from low to high: a mask of 10 (2 and 8) gives "Points", while 16 alone
    // matches no test and gets the fallback.
    if (type & 2)
        return "Points";
    if (type & 4)
        return "LineStrip";
    if (type & 8)
        return "Contour";
    if (type & 32)
        return "SplineArc";
    if (type & 64)
        return "SplineBezierQuadratic";
    if (type & 128)
        return "SplineBezierCubic";
    return "Unknwon";
}

template <typename T> std::string writeMesh(const FeatureT<T, uint32_t>& f, int indent) {
    // nlohmann::json keeps object members in a sorted map: the keys come out in byte order.
    nlohmann::json root = {
        {"type", kindName(f.geometryKind())},           {"vertices", nlohmann::json::array()},
        {"indices", nlohmann::json::array()},           {"segments", nlohmann::json::array()},
        {"vertices.count", int64_t(f.vertices.size())}, {"indices.count", uint64_t(f.indices.size())},
        {"segment.count", int64_t(f.segments.size())},
    };
    // The key already holds an array, so an empty record writes [] here and not null.
    nlohmann::json& segments = root["segments"];
    for (const auto& s : f.segments) {
        // The range is half-open: offset 4 and count 3 give [4, 7], where 7 lies just past the
        // segment.
        segments.push_back({
            {"count", s.count},
            {"offset", s.offset},
            {"parent", s.parent},
            {"range", {int64_t(s.offset), int64_t(s.offset) + int64_t(s.count)}},
            {"type", segmentTypeName(s.type)},
        });
    }
    // A NaN or infinite coordinate is dumped as null, since JSON has no such numbers.
    nlohmann::json& vertices = root["vertices"];
    for (const auto& v : f.vertices)
        vertices.push_back({double(v.x), double(v.y), double(v.z)});
    nlohmann::json& indices = root["indices"];
    for (uint32_t i : f.indices)
        indices.push_back(i);
    // Every string is a fixed ASCII name, so the strict UTF-8 check cannot fail.
    return root.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace

std::string PolygonMeshWriter::write(const FeatureT<double, uint32_t>& feature, int indent) {
    return writeMesh(feature, indent);
}

std::string PolygonMeshWriter::write(const FeatureT<float, uint32_t>& feature, int indent) {
    return writeMesh(feature, indent);
}

} // namespace Tulm::Impl
