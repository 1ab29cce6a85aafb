// The gizmo's transform and geometry operations: decomposition, TRS upkeep, angles, view-alignment tests and
// ray projections onto a handle's line or plane.
#include "Tulm/Draw/Gizmo.h"

#include "Tulm/Draw/ClosestPoints.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// A segment counts as parallel to a plane below this bound. The dot product tested is not
// normalised, so the bound applies to how far the whole segment climbs along the normal, not to
// its angle.
constexpr double kMargin = 1.0 / 1024.0;

double4 quatOfRotation(const mat4& m) {
    // Standard conversion: from the trace when it is positive, else from the largest diagonal entry.
    const double m00 = m[0][0], m11 = m[1][1], m22 = m[2][2];
    // Each branch divides by s, four times the component it picks, so picking a large one keeps s
    // away from zero. A half turn about X has diagonal 1, -1, -1 and trace -1; the next branch
    // then gives s = 4 and q = (1, 0, 0, 0).
    const double trace = m00 + m11 + m22;
    double4 q;
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25 * s};
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        q = {0.25 * s, (m[1][0] + m[0][1]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        q = {(m[1][0] + m[0][1]) / s, 0.25 * s, (m[2][1] + m[1][2]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        q = {(m[2][0] + m[0][2]) / s, (m[2][1] + m[1][2]) / s, 0.25 * s, (m[0][1] - m[1][0]) / s};
    }
    return q;
}

} // namespace

bool Gizmo::decomposeMatrix(const mat4& input, Decomposition& out) {
    if (std::abs(input[3][3]) < 1e-8) {
        return false;
    }
    mat4 M = input;
    const double w = M[3][3];
    for (int c = 0; c < 4; ++c) {
        M[c] /= w;
    }
    // Q is the matrix without its perspective row. The determinant test refuses a uniform scale of
    // 0.002 (8e-9) but passes 0.01 (1e-6), and keeps the column lengths divided by below from
    // being zero. `out` is untouched on failure.
    mat4 Q = M;
    for (int c = 0; c < 3; ++c) {
        Q[c][3] = 0.0;
    }
    Q[3][3] = 1.0;
    if (std::abs(det(Q)) < 1e-8) {
        return false;
    }
    const double4 bottom{M[0][3], M[1][3], M[2][3], M[3][3]};
    Decomposition d;
    if (std::abs(bottom.x) < 1e-4 && std::abs(bottom.y) < 1e-4 && std::abs(bottom.z) < 1e-4) {
        d.perspective = {0.0, 0.0, 0.0, 1.0};
    } else {
        d.perspective = transpose(inverse(Q)) * bottom;
    }
    d.translation = M[3].xyz;
    double3 c0 = M[0].xyz, c1 = M[1].xyz, c2 = M[2].xyz;
    d.scale.x = length(c0);
    c0 /= d.scale.x;
    // Gram-Schmidt: each column must lose its part along the earlier ones before its length is
    // taken as scale. Columns (1, 0, 0) and (1, 2, 0) give shear.x = 1, then scale.y = 2, then
    // shear.x = 0.5.
    d.shear.x = dot(c0, c1);
    c1 -= c0 * d.shear.x;
    d.scale.y = length(c1);
    c1 /= d.scale.y;
    d.shear.x /= d.scale.y;
    d.shear.y = dot(c0, c2);
    c2 -= c0 * d.shear.y;
    d.shear.z = dot(c1, c2);
    c2 -= c1 * d.shear.z;
    d.scale.z = length(c2);
    c2 /= d.scale.z;
    d.shear.y /= d.scale.z;
    d.shear.z /= d.scale.z;
    // A mirrored basis cannot be a rotation, so the mirror moves into the scale. Scale (-1, 1, 1)
    // comes back as (-1, -1, -1) with a half turn about X, which multiplies out to the same
    // matrix.
    if (dot(c0, cross(c1, c2)) < 0.0) {
        d.scale = -d.scale;
        c0 = -c0;
        c1 = -c1;
        c2 = -c2;
    }
    d.rotation = mat4{};
    d.rotation[0] = double4(c0, 0.0);
    d.rotation[1] = double4(c1, 0.0);
    d.rotation[2] = double4(c2, 0.0);
    out = d;
    return true;
}

void Gizmo::setFromMatrix(Impl::TRS& trs, const mat4& M) {
    // An equal matrix returns before the Euler angles are recomputed, so the stored triple
    // survives.
    if (trs.matrix(true) == M) {
        return;
    }
    Decomposition d;
    if (!decomposeMatrix(M, d)) {
        return;
    }
    // Shear and perspective are not stored, so a sheared input is not reproduced exactly.
    trs.translation = d.translation;
    trs.scale = d.scale;
    const double4 q = quatOfRotation(d.rotation);
    trs.rotation = q;
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // c is the sine of the middle angle. Within about 0.8 degrees of a quarter turn the outer two
    // angles turn about the same line, so the first takes the whole turn and the third is 0. This
    // also keeps rounding past 1 away from asin.
    const double c = 2.0 * (w * y - z * x);
    constexpr double halfPi = 1.57079632679489661923;
    if (c > 0.9999) {
        trs.euler = {2.0 * std::atan2(x, w), halfPi, 0.0};
    } else if (c < -0.9999) {
        trs.euler = {2.0 * std::atan2(x, w), -halfPi, 0.0};
    } else {
        trs.euler = {std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)), std::asin(c),
                     std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z))};
    }
    trs.flags = Impl::TRS::QUATERNION_CURRENT | Impl::TRS::EULER_SOURCE | Impl::TRS::MATRIX_DIRTY;
}

// Unlike setFromMatrix, this does not set EULER_SOURCE, because no matching Euler triple is
// computed here. The comparison is exact, so -q counts as a change although it is the same
// rotation.
void Gizmo::setRotation(Impl::TRS& trs, const double4& q) {
    trs.updateRotation();
    if (any(notEqual(q, trs.rotation))) {
        trs.rotation = q;
        trs.flags = Impl::TRS::QUATERNION_CURRENT | Impl::TRS::MATRIX_DIRTY;
    }
}

mat3 Gizmo::rotationMatrix(Impl::TRS& trs) {
    trs.updateRotation();
    const double4& q = trs.rotation;
    const double n = dot(q, q);
    // Dividing by the squared length makes any non-zero quaternion usable without normalising it:
    // (0, 0, 2, 2) gives s = 0.25 and a quarter turn about Z. A zero quaternion gives the
    // identity.
    const double s = n > 0.0 ? 2.0 / n : 0.0;
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    mat3 r;
    r[0] = {1.0 - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y)};
    r[1] = {s * (x * y - w * z), 1.0 - s * (x * x + z * z), s * (y * z + w * x)};
    r[2] = {s * (x * z + w * y), s * (y * z - w * x), 1.0 - s * (x * x + y * y)};
    return r;
}

double Gizmo::signedAngle(const double3& a, const double3& b, const double3& n) {
    const double g = dot(a, a) * dot(b, b);
    // Vectors whose lengths multiply to less than 0.01 have no usable angle and give 0.
    if (std::abs(g) < 1e-4) {
        return 0.0;
    }
    const double x = dot(a, b) / (std::abs(g - 1.0) < 1e-4 ? g : std::sqrt(g));
    // Nearly parallel vectors snap to 0 or to an unsigned pi, which also keeps acos within its
    // domain. Otherwise n sets the sign: from X to Y is pi/2 about +Z and -pi/2 about -Z.
    if (std::abs(std::abs(x) - 1.0) < 1e-4) {
        return x > 0.0 ? 0.0 : 3.14159265358979323846;
    }
    const double theta = std::acos(x);
    return dot(cross(a, b), n) < 0.0 ? -theta : theta;
}

int Gizmo::axisFacesCamera(int i, const mat4& axes, const mat4& camera) {
    constexpr double threshold = double(0.9238795f);
    // For unit axes the threshold is the cosine of 22.5 degrees. The result is -1 when the axis
    // runs along the camera's third column and 1 when it runs against it.
    const double d = dot(axes[i].xyz, camera[2].xyz);
    return d > threshold ? -1 : (d < -threshold ? 1 : 0);
}

int Gizmo::ringEdgeOn(int i, const mat4& axes, const mat4& camera) {
    constexpr double threshold = double(0.15643449f);
    const double3 a = axes[i].xyz;
    const double3 z = camera[2].xyz;
    if (std::abs(dot(a, z)) > threshold) {
        return 0;
    }
    // The sign tells on which side of the camera's X the ring axis lies: with an identity camera,
    // +Y gives 1 and -Y gives -1. An axis exactly along camera X gives -1.
    return dot(z, cross(camera[0].xyz, a)) > 0.0 ? 1 : -1;
}

double3 Gizmo::projectOnAxis(int i, const PickRay& ray, const mat4& axes, const double3& origin) {
    const double3 c = ray.cameraPosition;
    // The ray's points are relative to the camera, so the axis is moved into that space and the
    // result moved back.
    const double3 p0 = origin - c;
    double3 onAxis = p0;
    Impl::closestPointsSegmentSegment(p0, p0 + axes[i].xyz, ray.relativeNear, ray.relativeFar, &onAxis, nullptr,
                                      nullptr, nullptr);
    return onAxis + c;
}

bool Gizmo::projectOnPlane(int i, const PickRay& ray, const mat4& axes, const double3& origin, double3& point) {
    const double3 a = axes[i].xyz;
    const double3 c = ray.cameraPosition;
    const double3 n0 = ray.relativeNear;
    const double3 n1 = ray.relativeFar;
    const double den = dot(n1 - n0, a);
    if (std::abs(den) < kMargin) {
        return false;
    }
    // t is not clamped, so the point may lie outside the near-far segment. With a = Z, origin 0,
    // the camera at z = 5 and relative points at z = -1 and -11, t is 0.4 and the point lands at z
    // = 0.
    const double t = dot(a, origin - c - n0) / den;
    point = c + n0 + (n1 - n0) * t;
    return true;
}

// The result is the reverse of projectOnPlane's: true means parallel, with `out` left alone, and
// false means a point was computed. That point may lie beyond a or b.
bool Gizmo::intersectSegmentPlane(const double3& m, const double3& q, const double3& a, const double3& b,
                                  double3* out) {
    const double den = dot(b - a, m);
    if (std::abs(den) < kMargin) {
        return true;
    }
    const double t = dot(q - a, m) / den;
    if (out) {
        *out = a + (b - a) * t;
    }
    return false;
}

mat4 Gizmo::ringFacing(int i, const mat4& G, const mat4& C) {
    double3 a = G[i].xyz;
    const double l = length(a);
    a = l > 0.0 ? a / l : a;
    const double3 o = G[3].xyz;
    const double3 e = C[3].xyz;
    double3 v = e - o;
    v -= a * dot(v, a);
    // This is where the half rings of buildGizmoMesh have their middle: +Z for the rings about X
    // and Y, -Y for the one about Z. Turning it onto v brings the visible half towards the eye. An
    // eye on the axis leaves v at zero, and signedAngle then gives 0.
    const double3 r = (i == 2) ? -G[1].xyz : G[2].xyz;
    const double angle = signedAngle(r, v, a);
    if (l == 0.0) {
        return mat4{};
    }
    return mat4::rotation(angle, a);
}

void Gizmo::alignFrame(float3& x, float3& d, float3& s, const float3& target) {
    constexpr float margin = 1.0f / 1024.0f;
    const float dd = dot(d, target);
    // `target` must be unit length, since dd is compared with 1 directly. Directions within about
    // 2.5 degrees of it are left as they are.
    if (std::abs(dd - 1.0f) < margin) {
        return;
    }
    // Opposite directions have a zero cross product, which gives no axis to normalise, so they are
    // handled before the general turn.
    if (std::abs(dd + 1.0f) < margin) {
        x = -x;
        s = -s;
        d = target;
        return;
    }
    float g = std::sqrt(dot(d, d) * dot(target, target));
    if (std::abs(g - 1.0f) < margin) {
        g = dot(d, d) * dot(target, target);
    }
    const float3 axis = cross(d, target) / g;
    const float angle = std::acos(std::clamp(dd / g, -1.0f, 1.0f));
    const quatf q = quatf::fromAxisAngle(normalize(axis), angle);
    x = q * x;
    d = q * d;
    s = q * s;
}

double4 Gizmo::quatFromAxisAngle(const double3& axis, double angle) {
    const double l = length(axis);
    // A zero axis leaves x, y and z at 0, which rotationMatrix turns into the identity.
    const double3 n = l > 0.0 ? axis / l : double3(0.0);
    return double4(n * std::sin(angle / 2.0), std::cos(angle / 2.0));
}

} // namespace Tulm
