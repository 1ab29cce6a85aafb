#pragma once

#include "Tulm/Scene/PickRay.h"

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tulm {

// The small geometric tests that picking shares, on plain values. Any thread may call them. They read a pick ray:
// geometry is made relative to its camera position, projected to pixels by its window-from-relative matrix and
// compared with its pointer (x, y); its near point and direction are relative.

// M times (p, 1), without division by w.
filament::math::double4 transformPoint(const filament::math::mat4& m, const filament::math::double3& p);

// Whether the world point lies within `radius` points (times the ray's pixel scale) of the pointer. The squared
// pixel distance is written only on acceptance.
bool pickPointOnScreen(const PickRay& ray, const filament::math::double3& point, double* outSquaredDistance,
                       double radius);

// Whether the pointer lies within `radius` points of the screen line through the projected segment and the pick
// ray passes the segment between its ends. On a hit, the point of the segment nearest the ray (world) and the
// squared pixel distance are written.
bool pickSegmentOnScreen(const PickRay& ray, const filament::math::double3& a, const filament::math::double3& b,
                         filament::math::double3* outPoint, double* outSquaredDistance, double radius);

// Whether the pointer lies within `tolerance` pixels of the projected segment a-b (its ends included).
bool segmentNearPointer(const PickRay& ray, const filament::math::double3& a, const filament::math::double3& b,
                        double tolerance);

// The point of line a-b nearest to line c-d, with its parameter t along a-b (a at 0, b at 1). Parallel lines
// give a's point and t = 0.
filament::math::double3 closestPointsBetweenLines(const filament::math::double3& a, const filament::math::double3& b,
                                                  const filament::math::double3& c, const filament::math::double3& d,
                                                  double* t);

// The ray (origin-relative near point and direction) against the oriented box `boxMatrix` (the unit cube -1..1
// mapped onto the box, origin-relative). The distance along the direction is written on a hit.
bool intersectRayBox(const filament::math::double3& nearPoint, const filament::math::double3& direction,
                     const filament::math::mat4& boxMatrix, double* outDistance);

} // namespace Tulm
