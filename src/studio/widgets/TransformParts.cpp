/*
 * Splits a 4-by-4 matrix into translation, scale and rotation and builds one from these parts.
 * fromMatrix fills the rotation both as a quaternion and as Euler angles in degrees, while
 * toMatrix reads only the quaternion. After a change to the angles, updateQuaternion therefore has
 * to run before toMatrix. Shear and perspective are dropped on the way in, so a matrix that has
 * them does not come back the same.
 */
#include "studio/widgets/TransformParts.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

using filament::math::double3;
using filament::math::mat4;

constexpr double kDegrees = 57.29577951308232;

double determinant3(const double m[4][4]) {
    // Cofactor expansion along the first row of the upper 3-by-3 (the rest of P is the identity's last row).
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Shoemake's quaternion of a rotation matrix given by its columns.
void quaternionOf(const double3 (&column)[3], double (&q)[4]) {
    // r[row][col]
    const double r[3][3] = {{column[0].x, column[1].x, column[2].x},
                            {column[0].y, column[1].y, column[2].y},
                            {column[0].z, column[1].z, column[2].z}};
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0.0) {
        // s is twice w: the identity has trace 3, so s = 2 and w = 1.
        const double s = std::sqrt(trace + 1.0);
        q[3] = s * 0.5;
        const double t = 0.5 / s;
        q[0] = (r[2][1] - r[1][2]) * t;
        q[1] = (r[0][2] - r[2][0]) * t;
        q[2] = (r[1][0] - r[0][1]) * t;
        return;
    }
    static const int next[3] = {1, 2, 0};
    int i = 0;
    // Starting from the largest diagonal element keeps s, the later divisor, away from zero. A
    // half turn about x has the diagonal 1, -1, -1, so i = 0, s = 2 and q[0] = 1.
    if (r[1][1] > r[0][0]) {
        i = 1;
    }
    if (r[2][2] > r[i][i]) {
        i = 2;
    }
    const int j = next[i];
    const int k = next[j];
    const double s = std::sqrt(r[i][i] - r[j][j] - r[k][k] + 1.0);
    q[i] = s * 0.5;
    const double t = 0.5 / s;
    q[3] = (r[k][j] - r[j][k]) * t;
    q[j] = (r[j][i] + r[i][j]) * t;
    q[k] = (r[k][i] + r[i][k]) * t;
}

void eulerOf(const double (&q)[4], double (&euler)[3]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double t = 2.0 * (w * y - z * x);
    // t is the sine of the y angle. Beyond about 89.2 degrees the x and z turns act about nearly
    // the same axis, so y snaps to 90, z to 0 and x takes the whole remaining turn. This also
    // keeps asin within its range.
    if (t > 0.9999) {
        euler[0] = 2.0 * std::atan2(x, w) * kDegrees;
        euler[1] = 90.0;
        euler[2] = 0.0;
    } else if (t < -0.9999) {
        euler[0] = 2.0 * std::atan2(x, w) * kDegrees;
        euler[1] = -90.0;
        euler[2] = 0.0;
    } else {
        euler[1] = std::asin(t) * kDegrees;
        euler[0] = std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)) * kDegrees;
        euler[2] = std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z)) * kDegrees;
    }
}

} // namespace

void TransformParts::fromMatrix(TransformParts& parts, const mat4& matrix) {
    // m[column][row], as the matrix stores it.
    double m[4][4];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m[c][r] = matrix[c][r];
        }
    }
    // This return and the one for a vanishing determinant leave `parts` as it was.
    if (std::fabs(m[3][3]) < 1e-8) {
        return;
    }
    const double w = m[3][3];
    for (auto& column : m) {
        for (double& value : column) {
            value /= w;
        }
    }
    if (std::fabs(determinant3(m)) < 1e-8) {
        return;
    }
    // The perspective part (row 3 of columns 0-2) is not kept: the upper part and the translation do not depend
    // on it once it is cleared.
    for (int c = 0; c < 3; ++c) {
        m[c][3] = 0.0;
    }

    for (int r = 0; r < 3; ++r) {
        parts.translation[r] = m[3][r];
    }

    double3 column[3];
    for (int c = 0; c < 3; ++c) {
        column[c] = {m[c][0], m[c][1], m[c][2]};
    }
    double3 scale;
    scale.x = length(column[0]);
    column[0] /= scale.x;
    // Each column loses its share along the earlier ones before it is measured. After a first
    // column of (1, 0, 0), a second of (0.5, 2, 0) has shear 0.5, becomes (0, 2, 0) and gives
    // scale.y = 2.
    const double shearXY = dot(column[0], column[1]);
    column[1] -= column[0] * shearXY;
    scale.y = length(column[1]);
    column[1] /= scale.y;
    const double shearXZ = dot(column[0], column[2]);
    column[2] -= column[0] * shearXZ;
    const double shearYZ = dot(column[1], column[2]);
    column[2] -= column[1] * shearYZ;
    scale.z = length(column[2]);
    column[2] /= scale.z;

    // Lengths are positive, so a mirroring shows up only here, as left-handed columns that no
    // quaternion can express. Negating all three turns a mirror in x alone into scale (-1, -1, -1)
    // with a half turn about x.
    if (dot(column[0], cross(column[1], column[2])) < 0.0) {
        scale = -scale;
        for (double3& c : column) {
            c = -c;
        }
    }
    parts.scale[0] = scale.x;
    parts.scale[1] = scale.y;
    parts.scale[2] = scale.z;
    quaternionOf(column, parts.rotation);
    eulerOf(parts.rotation, parts.euler);
}

mat4 TransformParts::toMatrix(TransformParts& parts) {
    for (double& s : parts.scale) {
        // The clamp is written back into `parts`, and a tiny negative scale such as -1e-7 becomes
        // positive too. It keeps a column from collapsing to zero length.
        if (std::fabs(s) < 1e-6) {
            s = 1e-6;
        }
    }
    const double x = parts.rotation[0], y = parts.rotation[1], z = parts.rotation[2], w = parts.rotation[3];
    const double norm = x * x + y * y + z * z + w * w;
    // Dividing by the squared length allows quaternions that are not of unit length: (0, 0, 1, 1)
    // has norm 2, so s = 1, and gives a quarter turn about z. A zero quaternion gives no rotation.
    const double s = norm > 0.0 ? 2.0 / norm : 0.0;
    const double xs = x * s, ys = y * s, zs = z * s;
    const double wx = w * xs, wy = w * ys, wz = w * zs;
    const double xx = x * xs, xy = x * ys, xz = x * zs;
    const double yy = y * ys, yz = y * zs, zz = z * zs;
    mat4 result;
    result[0] = {(1.0 - (yy + zz)) * parts.scale[0], (xy + wz) * parts.scale[0], (xz - wy) * parts.scale[0], 0.0};
    result[1] = {(xy - wz) * parts.scale[1], (1.0 - (xx + zz)) * parts.scale[1], (yz + wx) * parts.scale[1], 0.0};
    result[2] = {(xz + wy) * parts.scale[2], (yz - wx) * parts.scale[2], (1.0 - (xx + yy)) * parts.scale[2], 0.0};
    result[3] = {parts.translation[0], parts.translation[1], parts.translation[2], 1.0};
    return result;
}

void TransformParts::updateQuaternion() {
    const double x = euler[0] / kDegrees;
    const double y = euler[1] / kDegrees;
    const double z = euler[2] / kDegrees;
    const double c1 = std::cos(x / 2), s1 = std::sin(x / 2);
    const double c2 = std::cos(y / 2), s2 = std::sin(y / 2);
    const double c3 = std::cos(z / 2), s3 = std::sin(z / 2);
    // The x turn applies first, then y, then z, the same order eulerOf assumes. Angles of (0, 0,
    // 90) give about (0, 0, 0.707, 0.707).
    rotation[0] = s1 * c2 * c3 - c1 * s2 * s3;
    rotation[1] = c1 * s2 * c3 + s1 * c2 * s3;
    rotation[2] = c1 * c2 * s3 - s1 * s2 * c3;
    rotation[3] = c1 * c2 * c3 + s1 * s2 * s3;
}

} // namespace Tulm::Studio::IntegrationUI
