#pragma once

#include <math/vec3.h>

namespace Tulm {
template <typename T> struct PickRayT;
using PickRay = PickRayT<double>;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// Where the pick ray (world space, double precision) meets the plane through `point` with `normal`; false when
// it runs parallel to the plane or the plane lies behind the ray's start.
bool IntersectPickRayWithPlane(const Tulm::PickRay& ray, const filament::math::double3& point,
                               const filament::math::double3& normal, filament::math::double3* out);

} // namespace Tulm::Studio::IntegrationUI
