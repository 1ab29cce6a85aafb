#pragma once

#include <math/vec3.h>

#include <cfloat>

namespace Tulm {
struct PickContext;
template <typename T> struct PickRayT;
using PickRay = PickRayT<double>;
} // namespace Tulm

namespace Tulm::Plan {

// Line geometry of the plan's snapping and constraints, in double precision. Lines are unbounded. Any thread.

// The point of line P (through p0 and p1) nearest to line Q (through q0 and q1); p0 for a degenerate P, the
// projection of q0 onto P for a degenerate Q or parallel lines.
void closestPointOnLine(const filament::math::double3& p0, const filament::math::double3& p1,
                        const filament::math::double3& q0, const filament::math::double3& q1,
                        filament::math::double3& out);

// The point of line 1 (through a and b) nearest to line 2 (through c and d), with the parameters s along line 1
// and t along line 2; every output is optional. Degenerate and parallel lines take projections; it never fails.
void closestPointsBetweenLines(const filament::math::double3& a, const filament::math::double3& b,
                               const filament::math::double3& c, const filament::math::double3& d,
                               filament::math::double3* outPoint, double* outS, double* outT);

// Whether the pointer of `ray` lies within `maximum` pixels (times the pixel scale) of the screen line through
// a and b; then the point of line ab nearest the pick ray goes to `out` and the squared pixel distance to
// `outDistance`. With no maximum every line is near.
bool lineNearPointer(const PickRay& ray, const filament::math::double3& a, const filament::math::double3& b,
                     filament::math::double3* out, double* outDistance, double maximum = DBL_MAX);

// Moves the pointer onto the nearest of the lines through o: with n = 0 the one line towards r, with n > 0 the 2n
// lines that start towards r and turn by pi / (2n) about the vertical. On success the point, the line's unit
// direction and the squared pixel distance go to the outputs that are given; false (the outputs untouched) for a
// negative n or when no line is near.
bool constrainToLines(const PickContext& pick, const filament::math::double3& o, const filament::math::double3& r,
                      filament::math::double3& out, filament::math::double3* outAxis, double* outDistance, int n,
                      double maximum = DBL_MAX);

// The x line and the z line through p, whichever is nearer the pointer on screen.
bool constrainToAxes(const PickContext& pick, const filament::math::double3& p, filament::math::double3& out,
                     filament::math::double3* outAxis);

// The vector turned by `angle` about the vertical axis: (x, y, z) to (x cos + z sin, y, z cos - x sin), so a
// quarter turn gives (z, y, -x).
filament::math::double3 turnAboutVertical(const filament::math::double3& v, double angle);

} // namespace Tulm::Plan
