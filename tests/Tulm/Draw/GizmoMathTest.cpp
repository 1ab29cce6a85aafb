// The gizmo's transform and geometry operations.
#include "Tulm/Draw/Gizmo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filament::math;
using Tulm::Gizmo;

namespace {

void expectNear(const mat4& got, const mat4& want, double tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(got[c][r], want[c][r], tolerance) << "column " << c << " row " << r;
        }
    }
}

} // namespace

TEST(GizmoMath, DecomposeTranslationRotationScale) {
    const mat4 R = mat4::rotation(0.7, normalize(double3{1, 2, 3}));
    Gizmo::Decomposition d;
    ASSERT_TRUE(Gizmo::decomposeMatrix(mat4::translation(double3{1, 2, 3}) * R * mat4::scaling(double3{2, 3, 4}), d));
    EXPECT_NEAR(length(d.translation - double3{1, 2, 3}), 0, 1e-12);
    EXPECT_NEAR(length(d.scale - double3{2, 3, 4}), 0, 1e-12);
    EXPECT_NEAR(length(d.shear), 0, 1e-12);
    expectNear(d.rotation, R, 1e-12);
    EXPECT_EQ(d.perspective, double4(0, 0, 0, 1));

    // A mirror: the scale comes out negated on all three axes, the rotation proper.
    ASSERT_TRUE(Gizmo::decomposeMatrix(R * mat4::scaling(double3{-2, 3, 4}), d));
    EXPECT_NEAR(length(d.scale - double3{-2, -3, -4}), 0, 1e-12);
    EXPECT_NEAR(det(d.rotation), 1.0, 1e-12);
    expectNear(d.rotation * mat4::scaling(d.scale), R * mat4::scaling(double3{-2, 3, 4}), 1e-12);

    // Singular matrices leave the outputs alone.
    Gizmo::Decomposition untouched;
    untouched.scale = {7, 7, 7};
    EXPECT_FALSE(Gizmo::decomposeMatrix(mat4::scaling(double3{1, 0, 1}), untouched));
    mat4 noW;
    noW[3][3] = 0;
    EXPECT_FALSE(Gizmo::decomposeMatrix(noW, untouched));
    EXPECT_EQ(untouched.scale, double3(7, 7, 7));
}

TEST(GizmoMath, TRSFromAMatrix) {
    Tulm::Impl::TRS trs;
    trs.translation = {1, 2, 3};
    trs.rotation = {0, std::sin(0.3), 0, std::cos(0.3)};
    trs.flags = Tulm::Impl::TRS::QUATERNION_CURRENT | Tulm::Impl::TRS::MATRIX_DIRTY;
    const mat4 own = trs.matrix(true);
    const uint32_t flags = trs.flags;
    Gizmo::setFromMatrix(trs, own);
    EXPECT_EQ(trs.flags, flags); // its own matrix changes nothing
    EXPECT_EQ(trs.translation, double3(1, 2, 3));

    // 90 degrees about Y: the singular Euler branch.
    Tulm::Impl::TRS turned;
    Gizmo::setFromMatrix(turned, mat4::translation(double3{4, 5, 6}) * mat4::rotation(M_PI / 2, double3{0, 1, 0}));
    EXPECT_NEAR(turned.euler.x, 0, 1e-9);
    EXPECT_NEAR(turned.euler.y, M_PI / 2, 1e-9);
    EXPECT_NEAR(turned.euler.z, 0, 1e-9);
    EXPECT_EQ(turned.flags, 0x7u);
    EXPECT_NEAR(turned.rotation.y, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(turned.rotation.w, std::sqrt(0.5), 1e-12);
    // The rotation matrix of the quaternion is the one put in.
    const mat3 r = Gizmo::rotationMatrix(turned);
    EXPECT_NEAR(r[0].z, -1, 1e-12);
    EXPECT_NEAR(r[2].x, 1, 1e-12);

    // A general rotation: the Euler angles rebuild it (X, then Y, then Z).
    Tulm::Impl::TRS general;
    const mat4 R = mat4::rotation(0.4, double3{0, 0, 1}) * mat4::rotation(0.3, double3{0, 1, 0}) *
                   mat4::rotation(0.2, double3{1, 0, 0});
    Gizmo::setFromMatrix(general, R);
    EXPECT_NEAR(general.euler.x, 0.2, 1e-12);
    EXPECT_NEAR(general.euler.y, 0.3, 1e-12);
    EXPECT_NEAR(general.euler.z, 0.4, 1e-12);

    Gizmo::setRotation(general, general.rotation);
    EXPECT_EQ(general.flags, 0x7u); // the same quaternion: nothing changes
    Gizmo::setRotation(general, {0, 0, 0, 1});
    EXPECT_EQ(general.flags, 0x5u);
}

TEST(GizmoMath, SignedAnglesAndFacingTests) {
    EXPECT_NEAR(Gizmo::signedAngle({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), M_PI / 2, 1e-12);
    EXPECT_NEAR(Gizmo::signedAngle({1, 0, 0}, {0, 1, 0}, {0, 0, -1}), -M_PI / 2, 1e-12);
    EXPECT_DOUBLE_EQ(Gizmo::signedAngle({1, 0, 0}, {-3, 0, 0}, {0, 0, 1}), M_PI);
    EXPECT_DOUBLE_EQ(Gizmo::signedAngle({1, 0, 0}, {3, 0, 0}, {0, 0, 1}), 0.0);
    EXPECT_DOUBLE_EQ(Gizmo::signedAngle({0.001, 0, 0}, {0, 1, 0}, {0, 0, 1}), 0.0); // too short

    const mat4 axes;
    const mat4 camera; // looking down -Z, its Z axis +Z
    EXPECT_EQ(Gizmo::axisFacesCamera(2, axes, camera), -1);
    EXPECT_EQ(Gizmo::axisFacesCamera(2, mat4::rotation(M_PI, double3{1, 0, 0}), camera), 1);
    EXPECT_EQ(Gizmo::axisFacesCamera(0, axes, camera), 0);
    // 30 degrees off the view axis is no longer facing (the limit is 22.5).
    EXPECT_EQ(Gizmo::axisFacesCamera(2, mat4::rotation(M_PI / 6, double3{1, 0, 0}), camera), 0);
    // The ring about X is seen edge-on from a camera looking down -Z; the one about Z face-on.
    EXPECT_NE(Gizmo::ringEdgeOn(0, axes, camera), 0);
    EXPECT_EQ(Gizmo::ringEdgeOn(1, axes, camera), 1);
    EXPECT_EQ(Gizmo::ringEdgeOn(1, mat4::rotation(M_PI, double3{1, 0, 0}), camera), -1);
    EXPECT_EQ(Gizmo::ringEdgeOn(2, axes, camera), 0);

    const double4 q = Gizmo::quatFromAxisAngle({0, 0, 2}, M_PI / 2);
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-12);
}

TEST(GizmoMath, ProjectionsOntoHandles) {
    Tulm::PickRay ray;
    ray.cameraPosition = {0, 0, 10};
    ray.relativeNear = {1, 2, -1};
    ray.relativeFar = {1, 2, -20};
    const mat4 axes;
    const double3 o{0, 0, 0};
    // The X axis line meets the ray's nearest point at x = 1, whatever the segment's length.
    const double3 onAxis = Gizmo::projectOnAxis(0, ray, axes, o);
    EXPECT_NEAR(length(onAxis - double3{1, 0, 0}), 0, 1e-12);
    double3 onPlane{9, 9, 9};
    ASSERT_TRUE(Gizmo::projectOnPlane(2, ray, axes, o, onPlane));
    EXPECT_NEAR(length(onPlane - double3{1, 2, 0}), 0, 1e-12);
    onPlane = {9, 9, 9};
    EXPECT_FALSE(Gizmo::projectOnPlane(0, ray, axes, o, onPlane)); // the ray runs along the YZ plane
    EXPECT_EQ(onPlane, double3(9, 9, 9));

    double3 p{0.0};
    EXPECT_FALSE(Gizmo::intersectSegmentPlane({0, 1, 0}, {0, 2, 0}, {0, 0, 0}, {0, 4, 0}, &p));
    EXPECT_EQ(p, double3(0, 2, 0));
    EXPECT_TRUE(Gizmo::intersectSegmentPlane({0, 1, 0}, {0, 2, 0}, {0, 0, 0}, {4, 0, 0}, &p));

    // The ring about Y turns to the camera's side: its reference (+Z) onto the camera direction.
    const mat4 camera = mat4::translation(double3{10, 0, 0});
    const mat4 turn = Gizmo::ringFacing(1, mat4::scaling(double3{2}), camera);
    const double4 r = turn * double4(0, 0, 1, 0);
    EXPECT_NEAR(length(r.xyz - double3{1, 0, 0}), 0, 1e-12);
}

TEST(GizmoMath, AlignFrame) {
    for (const float3& target : {float3{0, 1, 0}, float3{0, -1, 0}, float3{1, 0, 0}, normalize(float3{1, 2, -3})}) {
        float3 x{1, 0, 0}, d{0, 1, 0}, s{0, 0, 1};
        Gizmo::alignFrame(x, d, s, target);
        EXPECT_NEAR(length(d - target), 0, 1e-5);
        EXPECT_NEAR(dot(x, d), 0, 1e-5);
        EXPECT_NEAR(dot(x, s), 0, 1e-5);
        // A turn keeps the frame right-handed; the half turn onto the opposite direction is a mirror.
        EXPECT_NEAR(length(cross(x, d) - (target.y < -0.5f ? -s : s)), 0, 1e-5);
    }
}
