/*
 * Projects a point onto a line and returns the squared distance, which spares a square root.
 */
#include "Tulm/Core/AABB.h"

#include <cmath>

namespace Tulm {

double closestPointOnLine(const filament::math::double3& a, const filament::math::double3& b,
                          const filament::math::double3& p, filament::math::double3* closest, double* t) {
    const filament::math::double3 d = b - a;
    const filament::math::double3 e = p - a;
    const double length2 = dot(d, d);
    if (std::abs(length2) < 0.0001) {
        if (closest) {
            *closest = a;
        }
        if (t) {
            *t = 0.0;
        }
        return dot(e, e);
    }
    // With a = (0,0,0), b = (10,0,0) and p = (15,3,0), 150 / 100 gives t = 1.5, the closest point
    // (15,0,0) and the result 9.
    const double at = dot(e, d) / length2;
    const filament::math::double3 q = a + at * d;
    if (closest) {
        *closest = q;
    }
    if (t) {
        *t = at;
    }
    const filament::math::double3 r = q - p;
    return dot(r, r);
}

} // namespace Tulm
