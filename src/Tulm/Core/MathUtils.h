#pragma once

#include <math/vec3.h>

namespace Tulm {

// Intersects the unbounded line through a and b with the plane through `planePoint` with `planeNormal` (not
// normalised). Returns 2 when the line is parallel to the plane (|n . (b - a)| < 1e-4), else 4 and writes the
// intersection to `result` when it is given. Callers treat a result above 3 as a hit.
int intersectLinePlane(const filament::math::double3& a, const filament::math::double3& b,
                       const filament::math::double3& planePoint, const filament::math::double3& planeNormal,
                       filament::math::double3* result);

} // namespace Tulm
