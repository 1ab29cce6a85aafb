#pragma once

#include "Tulm/Scene/PickRay.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

// The small geometric tests the picking code shares, on plain values. Any thread may call them. They read the
// engine's pick ray: geometry is made relative to its camera position, projected to pixels by its
// window-from-relative matrix and compared with its pointer (x, y); its near point and direction are relative.

// M times (p, 1), without division by w.
double4 transformPoint(const mat4& m, const double3& p);

// Whether the world point lies within `radius` points (times the ray's pixel scale) of the pointer. The squared
// pixel distance is written only on acceptance.
bool pickPointOnScreen(const PickRay& ray, const double3& point, double* outSquaredDistance, double radius);

// Whether the pointer lies within `radius` points of the screen line through the projected segment and the pick
// ray passes the segment between its ends. On a hit, the point of the segment nearest the ray (world) and the
// squared pixel distance are written.
bool pickSegmentOnScreen(const PickRay& ray, const double3& a, const double3& b, double3* outPoint,
                         double* outSquaredDistance, double radius);

// Whether the pointer lies within `tolerance` pixels of the projected segment a-b (its ends included).
bool segmentNearPointer(const PickRay& ray, const double3& a, const double3& b, double tolerance);

// The point of line a-b nearest to line c-d, with its parameter t along a-b (a at 0, b at 1). Parallel lines
// give a's point and t = 0.
double3 closestPointsBetweenLines(const double3& a, const double3& b, const double3& c, const double3& d, double* t);

// The ray (origin-relative near point and direction) against the oriented box `boxMatrix` (the unit cube -1..1
// mapped onto the box, origin-relative). The distance along the direction is written on a hit.
bool intersectRayBox(const double3& nearPoint, const double3& direction, const mat4& boxMatrix, double* outDistance);

} // namespace Tulm::Studio::IntegrationUI
