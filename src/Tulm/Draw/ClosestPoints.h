#pragma once

#include <math/vec3.h>

namespace Tulm::Impl {

// The closest points of the lines through two segments p0-p1 and a-b, with their parameters s (on p0-p1) and t
// (on a-b). 1 when both parameters lie within their segments (with a margin of 2^-10), 0 when either falls
// outside, 2 when the segments are parallel and collinear with overlapping x ranges, -1 when they are parallel
// and not collinear, or collinear without overlap. Every output may be null; parallel segments report the first
// segment's start and the point of a-b's line nearest to it.
int closestPointsSegmentSegment(const filament::math::double3& p0, const filament::math::double3& p1,
                                const filament::math::double3& a, const filament::math::double3& b,
                                filament::math::double3* onP, double* s, filament::math::double3* onA, double* t);

} // namespace Tulm::Impl
