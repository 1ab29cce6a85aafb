#pragma once

#include <math/vec3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tulm::Impl {

// Feature type bits: the low four bits of `featureType`. Readers and conversions set exactly one.
namespace FeatureType {
enum : uint32_t {
    Points = 1,
    Lines = 2,
    Polygons = 4,
    // 8 is a fourth kind that nothing here creates or converts.
    Mask = 0xF,
};
} // namespace FeatureType

// Segment type bits: how a segment is drawn and edited. The GEOS conversion does not read them.
namespace SegmentType {
enum : uint32_t {
    PointSet = 2,
    Polyline = 4,
    Ring = 8, // closed; the closing vertex (equal to the first) is not stored
};
} // namespace SegmentType

// What a record amounts to as a geometry; every consumer classifies by `geometryKind`.
enum class GeometryKind : uint8_t { None, Point, MultiPoint, LineString, MultiLineString, Polygon, MultiPolygon };

// "Point", "MultiPoint", ... or "Unknown" for None.
const char* geometryKindName(GeometryKind kind);

// The shape record of every drawn or imported geometry: vertices, segments that say which vertices form point sets,
// polylines and rings, and the feature type bits. Segments tile `vertices` in order; in a polygons feature the outer
// rings are the segments whose `parent` is -1 and a hole names its outer ring by index (one level deep).
// Plain value; the system uses `Feature` (double vertices, 32-bit indices).
template <typename T, typename I> struct FeatureT {
    using Vertex = filament::math::details::TVec3<T>;

    struct Segment {
        int32_t offset = 0;
        int32_t count = 0;
        uint32_t type = 0;
        int32_t parent = -1;
    };

    std::vector<Vertex> vertices;
    std::vector<I> indices; // triangulation for display; emptied by every conversion into a record
    std::vector<Segment> segments;
    uint32_t featureType = 0;

    // Appends a segment that starts where the last one ends, with `parent` -1. With vertices given and a non-zero
    // count, `vertices` is resized to the segment's end and the vertices are copied in from its offset.
    static void appendSegment(FeatureT& feature, uint32_t type, const Vertex* source, int32_t count) {
        Segment s;
        if (!feature.segments.empty()) {
            s.offset = feature.segments.back().offset + feature.segments.back().count;
        }
        s.count = count;
        s.type = type;
        feature.segments.push_back(s);
        if (source && count > 0) {
            feature.vertices.resize(size_t(s.offset) + size_t(count));
            std::copy(source, source + count, feature.vertices.begin() + s.offset);
        }
    }

    // Sets the low four type bits to `kind`, keeping the higher ones.
    void setKind(uint32_t kind) { featureType = (featureType & ~uint32_t(FeatureType::Mask)) | kind; }

    int outerRingCount() const {
        return int(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return s.parent == -1; }));
    }

    // The first rule that matches wins; a points feature of exactly 2 vertices falls through to the later rules.
    GeometryKind geometryKind() const {
        if (featureType & FeatureType::Points) {
            if (vertices.size() == 1)
                return GeometryKind::Point;
            if (vertices.size() >= 3)
                return GeometryKind::MultiPoint;
        }
        if (featureType & FeatureType::Lines) {
            if (segments.size() == 1)
                return GeometryKind::LineString;
            if (segments.size() >= 2)
                return GeometryKind::MultiLineString;
        }
        if (featureType & FeatureType::Polygons) {
            const int outer = outerRingCount();
            if (outer == 1)
                return GeometryKind::Polygon;
            if (outer >= 2)
                return GeometryKind::MultiPolygon;
        }
        return GeometryKind::None;
    }

    // Whether every segment lies within `vertices` and every parent is -1 or a segment index.
    bool segmentsInBounds() const {
        for (const Segment& s : segments) {
            if (s.offset < 0 || s.count < 0 || size_t(s.offset) + size_t(s.count) > vertices.size())
                return false;
            if (s.parent < -1 || s.parent >= int32_t(segments.size()))
                return false;
        }
        return true;
    }
};

using Feature = FeatureT<double, uint32_t>;

template <typename T, typename I> bool isSinglePolygon(const FeatureT<T, I>& f) {
    return (f.featureType & FeatureType::Polygons) && f.outerRingCount() == 1;
}

template <typename T, typename I> bool isMultiPolygon(const FeatureT<T, I>& f) {
    return (f.featureType & FeatureType::Polygons) && f.outerRingCount() > 1;
}

} // namespace Tulm::Impl
