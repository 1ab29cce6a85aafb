/*
 * Splits an affine matrix into translation, scale, quaternion and Euler angles, and composes a
 * matrix from such parts. Splitting fills both rotation forms, but composing reads only the
 * quaternion, so after an edit of the angles updateQuaternion must run before toMatrix or the edit
 * has no effect.
 */
#include "studio/TransformParts.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kRadians = 0.017453292519943295;
constexpr double kSmallestScale = 1e-6;

} // namespace

// Multiplies out the half-angle quaternions of the three axis turns, x applied first. Angles (90,
// 0, 0) give s1 = c1 = 0.7071 and so the quaternion (0.7071, 0, 0, 0.7071).
void TransformParts::updateQuaternion() {
    const double x = angles[0] * kRadians;
    const double y = angles[1] * kRadians;
    const double z = angles[2] * kRadians;
    const double c1 = std::cos(x / 2), s1 = std::sin(x / 2);
    const double c2 = std::cos(y / 2), s2 = std::sin(y / 2);
    const double c3 = std::cos(z / 2), s3 = std::sin(z / 2);
    quaternion[0] = s1 * c2 * c3 - c1 * s2 * s3;
    quaternion[1] = c1 * s2 * c3 + s1 * c2 * s3;
    quaternion[2] = c1 * c2 * s3 - s1 * s2 * c3;
    quaternion[3] = c1 * c2 * c3 + s1 * s2 * s3;
}

TransformParts TransformParts::fromMatrix(const mat4& m) {
    TransformParts parts;
    for (int i = 0; i < 3; ++i) {
        // The matrix is indexed by column, then row: column 3 holds the translation, and the
        // lengths of the first three columns are the scale.
        parts.translation[i] = m[3][i];
        parts.scale[i] = length(m[i].xyz);
    }
    const double3 c0 = m[0].xyz, c1 = m[1].xyz, c2 = m[2].xyz;
    // Lengths lose the sign, so a mirrored matrix is recognised by its negative triple product. A
    // diagonal of (2, 3, -4) gives scale (-2, 3, 4) and leaves the rotation diagonal (-1, 1, -1),
    // a half turn about y.
    if (dot(cross(c0, c1), c2) < 0) {
        parts.scale[0] = -parts.scale[0];
    }
    double r[3][3]; // r[column][row]
    for (int c = 0; c < 3; ++c) {
        // A column of zero length is divided by 1, which leaves zeros instead of NaN.
        const double s = parts.scale[c] != 0 ? parts.scale[c] : 1.0;
        for (int row = 0; row < 3; ++row) {
            r[c][row] = m[c][row] / s;
        }
    }
    // The quaternion of a rotation matrix (element (row, column) is r[column][row]).
    const double trace = r[0][0] + r[1][1] + r[2][2];
    double qx, qy, qz, qw;
    // The branch is chosen by the trace and the largest diagonal element, which keeps the divisor
    // s well away from zero for a rotation. The diagonal (-1, 1, -1) has trace -1 and takes the y
    // branch: s = 4, qy = 1, the others 0.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        qw = 0.25 * s;
        qx = (r[1][2] - r[2][1]) / s;
        qy = (r[2][0] - r[0][2]) / s;
        qz = (r[0][1] - r[1][0]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        qw = (r[1][2] - r[2][1]) / s;
        qx = 0.25 * s;
        qy = (r[1][0] + r[0][1]) / s;
        qz = (r[2][0] + r[0][2]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        qw = (r[2][0] - r[0][2]) / s;
        qx = (r[1][0] + r[0][1]) / s;
        qy = 0.25 * s;
        qz = (r[2][1] + r[1][2]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        qw = (r[0][1] - r[1][0]) / s;
        qx = (r[2][0] + r[0][2]) / s;
        qy = (r[2][1] + r[1][2]) / s;
        qz = 0.25 * s;
    }
    // Sheared or zero columns do not form a pure rotation, so the result is brought to unit
    // length, with the identity as the fallback.
    const double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (n > 0) {
        qx /= n, qy /= n, qz /= n, qw /= n;
    } else {
        qx = qy = qz = 0, qw = 1;
    }
    parts.quaternion[0] = qx;
    parts.quaternion[1] = qy;
    parts.quaternion[2] = qz;
    parts.quaternion[3] = qw;
    // The angles of the same order as updateQuaternion.
    parts.angles[0] = std::atan2(2 * (qw * qx + qy * qz), 1 - 2 * (qx * qx + qy * qy)) * kDegrees;
    // Rounding can push the sine slightly past 1, where asin would return NaN. This angle stays
    // within -90 to 90 degrees.
    parts.angles[1] = std::asin(std::clamp(2 * (qw * qy - qz * qx), -1.0, 1.0)) * kDegrees;
    parts.angles[2] = std::atan2(2 * (qw * qz + qx * qy), 1 - 2 * (qy * qy + qz * qz)) * kDegrees;
    return parts;
}

mat4 TransformParts::toMatrix(const TransformParts& parts) {
    const double x = parts.quaternion[0], y = parts.quaternion[1], z = parts.quaternion[2], w = parts.quaternion[3];
    double3 scale;
    for (int i = 0; i < 3; ++i) {
        // The replacement is positive, so a tiny negative scale loses its sign: -1e-9 becomes
        // 1e-6.
        scale[i] = std::abs(parts.scale[i]) < kSmallestScale ? kSmallestScale : parts.scale[i];
    }
    mat4 m;
    // Columns of the rotation, each times its scale.
    m[0] = double4(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0) * scale[0];
    m[1] = double4(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0) * scale[1];
    m[2] = double4(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0) * scale[2];
    m[3] = double4(parts.translation[0], parts.translation[1], parts.translation[2], 1);
    return m;
}

} // namespace Tulm::Studio::IntegrationUI
