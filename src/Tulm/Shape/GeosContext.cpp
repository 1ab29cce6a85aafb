#include "Tulm/Shape/detail/GeosContext.h"

#include <geos_c.h>

#include <cmath>
#include <vector>

namespace Tulm::ShapeOps {

using Impl::Feature;
namespace FeatureType = Impl::FeatureType;
namespace SegmentType = Impl::SegmentType;

namespace {

// Coordinates nearer zero than this reach GEOS as 0. Squared, their differences underflow, which fails GEOS's buffer
// builder, and its retry at reduced precision leaks the graph of the failed attempt. No map or plan resolves them.
constexpr double kSmallestCoordinate = 1e-100;

inline double snapped(double value) {
    return std::abs(value) < kSmallestCoordinate ? 0.0 : value;
}

// World vertex to the plane's two GEOS coordinates.
inline void toPlane(uint8_t plane, const Feature::Vertex& v, double* out) {
    switch (plane) {
    case 0:
        out[0] = snapped(v.x);
        out[1] = snapped(-v.z);
        break;
    case 1:
        out[0] = snapped(v.x);
        out[1] = snapped(v.y);
        break;
    default:
        out[0] = snapped(v.y);
        out[1] = snapped(-v.z);
        break;
    }
}

inline Feature::Vertex fromPlane(uint8_t plane, double x, double y) {
    switch (plane) {
    case 0:
        return {x, 0.0, -y};
    case 1:
        return {x, y, 0.0};
    default:
        return {0.0, x, -y};
    }
}

// Two-dimensional sequence of `count` vertices from `offset`; a ring repeats its first vertex at the end.
GEOSCoordSequence* sequence(GEOSContextHandle_t h, uint8_t plane, const Feature& f, int32_t offset, int32_t count,
                            bool closed) {
    const size_t n = size_t(count) + (closed ? 1 : 0);
    std::vector<double> xy(n * 2);
    for (int32_t k = 0; k < count; ++k) {
        toPlane(plane, f.vertices[size_t(offset + k)], &xy[size_t(k) * 2]);
    }
    if (closed) {
        xy[n * 2 - 2] = xy[0];
        xy[n * 2 - 1] = xy[1];
    }
    return GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), unsigned(n), 0, 0);
}

GEOSGeometry* lineString(GEOSContextHandle_t h, uint8_t plane, const Feature& f, const Feature::Segment& s) {
    if (s.count == 1)
        return nullptr; // GEOS takes none or two and more
    GEOSCoordSequence* seq = sequence(h, plane, f, s.offset, s.count, false);
    return seq ? GEOSGeom_createLineString_r(h, seq) : nullptr;
}

GEOSGeometry* linearRing(GEOSContextHandle_t h, uint8_t plane, const Feature& f, const Feature::Segment& s) {
    if (s.count < 3)
        return nullptr; // no area
    GEOSCoordSequence* seq = sequence(h, plane, f, s.offset, s.count, true);
    return seq ? GEOSGeom_createLinearRing_r(h, seq) : nullptr;
}

void destroyAll(GEOSContextHandle_t h, std::vector<GEOSGeometry*>& geometries) {
    for (GEOSGeometry* g : geometries) {
        if (g)
            GEOSGeom_destroy_r(h, g);
    }
    geometries.clear();
}

// Outer ring `j` with every segment whose parent is `j` as a hole, in segment order.
GEOSGeometry* polygon(GEOSContextHandle_t h, uint8_t plane, const Feature& f, size_t j) {
    GEOSGeometry* shell = linearRing(h, plane, f, f.segments[j]);
    if (!shell)
        return nullptr;
    std::vector<GEOSGeometry*> holes;
    for (size_t k = 0; k < f.segments.size(); ++k) {
        if (k == j || f.segments[k].parent != int32_t(j))
            continue;
        GEOSGeometry* hole = linearRing(h, plane, f, f.segments[k]);
        if (!hole) {
            GEOSGeom_destroy_r(h, shell);
            destroyAll(h, holes);
            return nullptr;
        }
        holes.push_back(hole);
    }
    // GEOS owns the rings from here on, also when it fails.
    return GEOSGeom_createPolygon_r(h, shell, holes.data(), unsigned(holes.size()));
}

// Takes ownership of the parts (GEOS frees them when it fails); null when a part is missing or GEOS refuses.
GEOSGeometry* collection(GEOSContextHandle_t h, int type, std::vector<GEOSGeometry*>& parts) {
    for (GEOSGeometry* g : parts) {
        if (!g) {
            destroyAll(h, parts);
            return nullptr;
        }
    }
    GEOSGeometry* result = GEOSGeom_createCollection_r(h, type, parts.data(), unsigned(parts.size()));
    parts.clear();
    return result;
}

// Appends the coordinates of a point, line or ring to `out` (less the closing repeat when `dropLast`).
int32_t appendCoordinates(GEOSContextHandle_t h, uint8_t plane, const GEOSGeometry* g, bool dropLast, Feature& out) {
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, g);
    unsigned n = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &n) || n == 0)
        return 0;
    std::vector<double> xy(size_t(n) * 2);
    if (!GEOSCoordSeq_copyToBuffer_r(h, seq, xy.data(), 0, 0))
        return 0;
    const unsigned keep = dropLast ? n - 1 : n;
    for (unsigned k = 0; k < keep; ++k) {
        out.vertices.push_back(fromPlane(plane, xy[size_t(k) * 2], xy[size_t(k) * 2 + 1]));
    }
    return int32_t(keep);
}

void clear(Feature& out, uint32_t kind) {
    out.vertices.clear();
    out.indices.clear();
    out.segments.clear();
    out.setKind(kind);
}

// Shell, then holes; the holes' parent is the shell's segment index. An empty polygon adds nothing.
void appendPolygon(GEOSContextHandle_t h, uint8_t plane, const GEOSGeometry* poly, Feature& out) {
    const GEOSGeometry* shell = GEOSGetExteriorRing_r(h, poly);
    if (!shell || GEOSisEmpty_r(h, shell) == 1)
        return;
    const int32_t shellIndex = int32_t(out.segments.size());
    Feature::appendSegment(out, SegmentType::Ring, nullptr, appendCoordinates(h, plane, shell, true, out));
    const int holes = GEOSGetNumInteriorRings_r(h, poly);
    for (int i = 0; i < holes; ++i) {
        const GEOSGeometry* ring = GEOSGetInteriorRingN_r(h, poly, i);
        if (!ring)
            continue;
        Feature::appendSegment(out, SegmentType::Ring, nullptr, appendCoordinates(h, plane, ring, true, out));
        out.segments.back().parent = shellIndex;
    }
}

} // namespace

GeosContext::GeosContext(uint8_t plane) : mPlane(plane), mHandle(GEOS_init_r()) {
    GEOSContext_setErrorMessageHandler_r(mHandle, &GeosContext::onError, this);
}

GeosContext::~GeosContext() {
    GEOS_finish_r(mHandle);
}

void GeosContext::onError(const char* message, void* self) {
    static_cast<GeosContext*>(self)->mError = message ? message : "";
}

void GeosContext::destroy(GEOSGeometry* geometry) const {
    if (geometry)
        GEOSGeom_destroy_r(mHandle, geometry);
}

GEOSGeometry* GeosContext::toGeometry(const Feature& f) const {
    GEOSContextHandle_t h = mHandle;
    if (f.featureType & FeatureType::Points) {
        // The segments do not matter for points: every vertex is one.
        if (f.vertices.size() == 1) {
            double xy[2];
            toPlane(mPlane, f.vertices[0], xy);
            GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(h, xy, 1, 0, 0);
            return seq ? GEOSGeom_createPoint_r(h, seq) : nullptr;
        }
        if (f.vertices.size() >= 3) {
            std::vector<GEOSGeometry*> points;
            points.reserve(f.vertices.size());
            for (const Feature::Vertex& v : f.vertices) {
                double xy[2];
                toPlane(mPlane, v, xy);
                points.push_back(GEOSGeom_createPointFromXY_r(h, xy[0], xy[1]));
            }
            return collection(h, GEOS_MULTIPOINT, points);
        }
    }
    if (!f.segmentsInBounds())
        return nullptr;
    if (f.featureType & FeatureType::Lines) {
        // Every segment is an open line here, whatever its segment type says.
        if (f.segments.size() == 1)
            return lineString(h, mPlane, f, f.segments[0]);
        if (f.segments.size() >= 2) {
            std::vector<GEOSGeometry*> lines;
            lines.reserve(f.segments.size());
            for (const Feature::Segment& s : f.segments)
                lines.push_back(lineString(h, mPlane, f, s));
            return collection(h, GEOS_MULTILINESTRING, lines);
        }
    }
    if (f.featureType & FeatureType::Polygons) {
        std::vector<size_t> outer;
        for (size_t j = 0; j < f.segments.size(); ++j) {
            if (f.segments[j].parent == -1)
                outer.push_back(j);
        }
        if (outer.size() == 1)
            return polygon(h, mPlane, f, outer[0]);
        if (outer.size() >= 2) {
            std::vector<GEOSGeometry*> polygons;
            polygons.reserve(outer.size());
            for (size_t j : outer)
                polygons.push_back(polygon(h, mPlane, f, j));
            return collection(h, GEOS_MULTIPOLYGON, polygons);
        }
    }
    return nullptr;
}

void GeosContext::fromGeometry(const GEOSGeometry* g, Feature& out) const {
    GEOSContextHandle_t h = mHandle;
    if (!g)
        return;
    switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_POINT: {
        clear(out, FeatureType::Points);
        const int32_t n = appendCoordinates(h, mPlane, g, false, out);
        if (n > 0)
            Feature::appendSegment(out, SegmentType::PointSet, nullptr, n);
        break;
    }
    case GEOS_LINESTRING:
        clear(out, FeatureType::Lines);
        Feature::appendSegment(out, SegmentType::Polyline, nullptr, appendCoordinates(h, mPlane, g, false, out));
        break;
    case GEOS_POLYGON:
        clear(out, FeatureType::Polygons);
        appendPolygon(h, mPlane, g, out);
        break;
    case GEOS_MULTIPOINT: {
        clear(out, FeatureType::Points);
        int32_t n = 0;
        const int parts = GEOSGetNumGeometries_r(h, g);
        for (int i = 0; i < parts; ++i)
            n += appendCoordinates(h, mPlane, GEOSGetGeometryN_r(h, g, i), false, out);
        Feature::appendSegment(out, SegmentType::PointSet, nullptr, n);
        break;
    }
    case GEOS_MULTILINESTRING: {
        clear(out, FeatureType::Lines);
        const int parts = GEOSGetNumGeometries_r(h, g);
        for (int i = 0; i < parts; ++i) {
            const int32_t n = appendCoordinates(h, mPlane, GEOSGetGeometryN_r(h, g, i), false, out);
            Feature::appendSegment(out, SegmentType::Polyline, nullptr, n);
        }
        break;
    }
    case GEOS_MULTIPOLYGON: {
        clear(out, FeatureType::Polygons);
        const int parts = GEOSGetNumGeometries_r(h, g);
        for (int i = 0; i < parts; ++i)
            appendPolygon(h, mPlane, GEOSGetGeometryN_r(h, g, i), out);
        break;
    }
    default: // a bare ring or a collection: nothing the record can hold
        break;
    }
}

} // namespace Tulm::ShapeOps
