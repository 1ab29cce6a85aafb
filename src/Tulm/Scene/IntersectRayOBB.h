#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tulm::Impl {

// Ray against an oriented box given as a box transform (columns 0-2 the half axes, column 3 the centre), by slabs.
// `originOffset`, when given, is taken off the box centre first, for rays kept relative to the camera. On a hit `t`
// gets the entry distance, or the exit distance when the ray starts inside the box.
bool intersectRayOBB(const filament::math::mat4& box, const filament::math::double3& origin,
                     const filament::math::double3& direction, float* t, const filament::math::double3* originOffset);

} // namespace Tulm::Impl
