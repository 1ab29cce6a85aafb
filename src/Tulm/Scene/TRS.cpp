/*
 * Rebuilds a cached matrix from its parts only on request. A change to the parts shows up once
 * MATRIX_DIRTY is set, and a change to the Euler angles also needs QUATERNION_CURRENT cleared.
 * Without refresh, matrix returns the cache even when stale.
 */
#include "Tulm/Scene/TRS.h"

#include <math/quat.h>

#include <cmath>

namespace Tulm::Impl {

using namespace filament::math;

namespace {

// Hamilton product of quaternions stored as (x, y, z, w).
double4 multiply(const double4& a, const double4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

void TRS::updateRotation() {
    if (flags & QUATERNION_CURRENT) {
        return;
    }
    if (flags & EULER_SOURCE) {
        const double4 qx{std::sin(euler.x / 2), 0.0, 0.0, std::cos(euler.x / 2)};
        const double4 qy{0.0, std::sin(euler.y / 2), 0.0, std::cos(euler.y / 2)};
        const double4 qz{0.0, 0.0, std::sin(euler.z / 2), std::cos(euler.z / 2)};
        // The rightmost factor acts first, which gives the X, Y, Z order.
        rotation = multiply(multiply(qz, qy), qx);
    }
    flags |= QUATERNION_CURRENT;
}

const mat4& TRS::matrix(bool refresh) {
    if (!refresh || !(flags & MATRIX_DIRTY)) {
        return cached;
    }
    updateRotation();
    // This constructor takes w first, while rotation stores it last.
    const quat q(rotation.w, rotation.x, rotation.y, rotation.z);
    cached = mat4::translation(translation) * mat4(q) * mat4::scaling(scale);
    flags &= ~MATRIX_DIRTY;
    return cached;
}

} // namespace Tulm::Impl
