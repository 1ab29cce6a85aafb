#pragma once

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>

namespace Tulm::Impl {

// A transform kept as its parts (translation, rotation as a quaternion or Euler angles, scale) with the matrix they
// make cached; the gizmo edits the parts and reads the matrix.
struct TRS {
    static constexpr uint32_t QUATERNION_CURRENT = 0x1;
    static constexpr uint32_t EULER_SOURCE = 0x2;
    static constexpr uint32_t MATRIX_DIRTY = 0x4;

    filament::math::double3 translation{0.0};
    // x, y, z, w.
    filament::math::double4 rotation{0.0, 0.0, 0.0, 1.0};
    // Radians about X, Y and Z, applied in that order.
    filament::math::double3 euler{0.0};
    filament::math::double3 scale{1.0};
    filament::math::mat4 cached{};
    uint32_t flags = QUATERNION_CURRENT;

    // With `refresh` and a stale matrix, rebuilds it as translation x rotation x scale first.
    const filament::math::mat4& matrix(bool refresh);
    // Brings the quaternion up to date with the Euler angles when they are the source of the rotation.
    void updateRotation();
};

} // namespace Tulm::Impl
