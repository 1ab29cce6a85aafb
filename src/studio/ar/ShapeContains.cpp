/*
 * Tests a point against a geometry's closed rings by counting the edges that a ray from the point
 * towards +x crosses, with one parity shared by all rings.
 */
#include "studio/ar/ShapeContains.h"

#include "studio/document/GeometryItem.h"
#include "Tulm/Plan/Shape.h"

#include "Tulm/Shape/Feature.h"

namespace Tulm::Studio::IntegrationUI {

bool shapeContains(const GeometryItem& geometry, const double3& point) {
    const Tulm::Plan::Shape* shape = geometry.shape();
    if (!shape) {
        return false;
    }
    const Tulm::Impl::Feature& feature = shape->feature;
    bool inside = false;
    bool closed = false;
    for (const Tulm::Impl::Feature::Segment& segment : feature.segments) {
        // Rings with under three vertices, or reaching outside the vertex array, are skipped.
        if (!(segment.type & Tulm::Impl::SegmentType::Ring) || segment.count < 3 || segment.offset < 0 ||
            size_t(segment.offset) + size_t(segment.count) > feature.vertices.size()) {
            continue;
        }
        closed = true;
        const double3* ring = feature.vertices.data() + segment.offset;
        for (int32_t i = 0, j = segment.count - 1; i < segment.count; j = i++) {
            const double3& a = ring[i];
            const double3& b = ring[j];
            // Counting one end of the z range only makes a shared vertex count once and drops
            // edges of constant z, which would divide by zero.
            if ((a.z > point.z) != (b.z > point.z) &&
                point.x < (b.x - a.x) * (point.z - a.z) / (b.z - a.z) + a.x) {
                inside = !inside;
            }
        }
    }
    return closed && inside;
}

} // namespace Tulm::Studio::IntegrationUI
