/*
 * Finds where a pick ray crosses a plane by solving for the ray parameter t.
 */
#include "studio/editing/PickRayPlane.h"

#include "Tulm/Scene/PickRay.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

bool IntersectPickRayWithPlane(const Tulm::PickRay& ray, const filament::math::double3& point,
                               const filament::math::double3& normal, filament::math::double3* out) {
    const double facing = dot(ray.worldDirection, normal);
    // The negated comparison also refuses a NaN, which an ordinary "<=" test would let through.
    if (!(std::abs(facing) > 1e-12)) {
        return false;
    }
    // From height 10 with direction y -2 towards the plane y = 0, t is -10 / -2 = 5.
    const double t = dot(point - ray.worldNear, normal) / facing;
    if (!(t >= 0.0) || !std::isfinite(t)) {
        return false;
    }
    if (out) {
        *out = ray.worldNear + ray.worldDirection * t;
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
