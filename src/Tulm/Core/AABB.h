#pragma once

#include <math/vec3.h>

namespace Tulm {

// An axis-aligned box as its two corners, minimum first, in double precision. The functions do plain
// component-wise arithmetic and never reorder the corners: a box whose minimum exceeds its maximum in a component
// has a negative half extent there, which callers use to tell an empty box. Any thread may call them.
struct AABB {
    filament::math::double3 min{0.0};
    filament::math::double3 max{0.0};

    static filament::math::double3 center(const AABB& box) { return (box.min + box.max) * 0.5; }
    static filament::math::double3 halfExtent(const AABB& box) { return (box.max - box.min) * 0.5; }
};

// The squared distance from `p` to the unbounded line through `a` and `b`. The closest point and its parameter t
// (a at 0, b at 1, not clamped) are written to the outputs that are given. Two points closer than 0.01 stand for
// the point `a`: t is 0 and the closest point is `a`.
double closestPointOnLine(const filament::math::double3& a, const filament::math::double3& b,
                          const filament::math::double3& p, filament::math::double3* closest = nullptr,
                          double* t = nullptr);

} // namespace Tulm
