/*
 * Intersects a ray with an oriented box by narrowing one interval of ray distances over the box's
 * three pairs of faces; the ray hits when the interval is not empty and does not lie wholly behind
 * the origin.
 */
#include "Tulm/Scene/IntersectRayOBB.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tulm::Impl {

using namespace filament::math;

bool intersectRayOBB(const mat4& box, const double3& origin, const double3& direction, float* t,
                     const double3* originOffset) {
    // The single-precision 1e-4, as the tolerance has always been.
    constexpr double tolerance = static_cast<double>(1e-4f);
    double3 c = box[3].xyz;
    if (originOffset) {
        c -= *originOffset;
    }
    double tNear = -DBL_MAX;
    double tFar = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        const double3 h = box[i].xyz;
        // Both products carry the half axis's length, which cancels in the division. With h =
        // (2,0,0), c = (10,0,0), the origin at zero and direction (1,0,0): e = 2, d1 = 24, d2 =
        // 16, so the faces are at 12 and 8.
        const double e = dot(h, direction);
        const double d1 = dot(h, c + h - origin);
        const double d2 = dot(h, c - h - origin);
        if (std::abs(e) > tolerance) {
            const double t1 = d1 / e;
            const double t2 = d2 / e;
            tFar = std::min(tFar, std::max(t1, t2));
            tNear = std::max(tNear, std::min(t1, t2));
        } else if (d1 * d2 > tolerance) {
            return false;
        }
    }
    if (tFar < 0 || tFar < tNear) {
        return false;
    }
    if (t) {
        *t = static_cast<float>(tNear > 0 ? tNear : tFar);
    }
    return true;
}

} // namespace Tulm::Impl
