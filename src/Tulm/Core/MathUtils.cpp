/*
 * Puts the line a + t * (b - a) into the plane equation and solves it for t.
 */
#include "Tulm/Core/MathUtils.h"

#include <cmath>

namespace Tulm {

int intersectLinePlane(const filament::math::double3& a, const filament::math::double3& b,
                       const filament::math::double3& planePoint, const filament::math::double3& planeNormal,
                       filament::math::double3* result) {
    const filament::math::double3 direction = b - a;
    const double denominator = dot(planeNormal, direction);
    if (std::abs(denominator) < 1e-4) {
        return 2;
    }
    if (result) {
        // For a = (0,0,2), b = (0,0,1), the origin and normal (0,0,1), t is -2 / -1 = 2: a hit may
        // lie beyond b.
        const double t = dot(planeNormal, planePoint - a) / denominator;
        *result = a + t * direction;
    }
    return 4;
}

} // namespace Tulm
