#pragma once

#include <math/vec3.h>

namespace Tulm::Impl {
struct Frustum;
}

namespace Tulm::Plan {

// The part of a segment inside a frustum: from t0 to t1 along it (0 at its start, 1 at its end).
struct SegmentClip {
    double t0 = 0.0;
    double t1 = 0.0;
    bool visible = false;
};

// Clips the segment a-b to the frustum (planes facing outwards; a point on a plane is outside). The clipped ends
// a + (b - a) t0 and a + (b - a) t1 are written where asked for, also when the segment is not visible. Allocates
// nothing: the at most six plane crossings stay in a fixed array.
// The visible flag of clipSegment alone; the common cases (both ends inside, or beyond one plane) without the
// crossings.
bool segmentVisible(const Impl::Frustum& frustum, const filament::math::double3& a, const filament::math::double3& b);

SegmentClip clipSegment(const Impl::Frustum& frustum, const filament::math::double3& a, const filament::math::double3& b,
                        filament::math::double3* clippedA = nullptr, filament::math::double3* clippedB = nullptr);

} // namespace Tulm::Plan
