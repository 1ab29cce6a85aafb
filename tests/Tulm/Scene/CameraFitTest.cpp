// Framing boxes and nodes with a camera and with an orbit rig, on the no-op back end.
#include "Tulm/Scene/Camera.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/OrbitManipulator.h"

#include "SharedContext.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace filament::math;

// A camera made on the shared context, with its Filament camera destroyed afterwards (the wrapper never does).
struct OwnCamera : Tulm::Camera {
    OwnCamera() : Camera(sharedContext()) {}
    ~OwnCamera() override {
        const utils::Entity e = getCamera()->getEntity();
        sharedContext()->getEngine()->destroyCameraComponent(e);
        utils::EntityManager::get().destroy(e);
    }
};

// P[0][0] = P[1][1] = 1: ninety degrees across both axes.
void ninetyDegrees(Tulm::Camera& camera) {
    camera.setCustomProjection(mat4::frustum(-1, 1, -1, 1, 1, 100), 1, 100);
}

struct Framed : Tulm::Node {
    using Node::Node;
    Bounds localBounds() const override { return {{1, 0, 0}, {1, 1, 1}}; }
};

TEST(Camera, FitBoundsPlacesTheBoxAtTheFramingDistance) {
    OwnCamera camera;
    ninetyDegrees(camera);
    struct Case {
        float fraction;
        double distance;
    };
    for (const Case& c : {Case{1.0f, 1.0}, Case{0.5f, 2.0}, Case{0.25f, 4.0}}) {
        camera.setModelMatrix(mat4());
        camera.fitBounds(nullptr, {3, 4, 5}, {1, 1, 1}, c.fraction);
        const mat4 M = camera.getModelMatrix();
        EXPECT_NEAR(M[3].x, 3.0, 1e-12) << c.fraction;
        EXPECT_NEAR(M[3].y, 4.0, 1e-12);
        EXPECT_NEAR(M[3].z, 5.0 + c.distance, 1e-12);
        EXPECT_EQ(M[2].xyz, double3(0, 0, 1)) << "no direction, no turn";
    }
    // Along the current backward axis: no turn either. A fraction of 0 changes nothing.
    const float back[3] = {0, 0, 1};
    camera.fitBounds(back, {0, 0, 0}, {1, 1, 1}, 1.0f);
    EXPECT_EQ(camera.getModelMatrix()[2].xyz, double3(0, 0, 1));
    const mat4 before = camera.getModelMatrix();
    camera.fitBounds(nullptr, {9, 9, 9}, {1, 1, 1}, 0.0f);
    EXPECT_EQ(camera.getModelMatrix(), before);
}

// An orthographic orbit zooms by scaling, which Filament folds into the projection it renders and culls with:
// the projection the picks, overlays and the map's footprint read must count it once, as the view draws.
TEST(Camera, AZoomingScaleCountsOnce) {
    OwnCamera camera;
    camera.setCustomProjection(mat4::ortho(-2, 2, -1, 1, 0.1, 100), 0.1, 100);
    camera.setScaling(0.05, 0.05);
    const mat4 rendered = camera.getCamera()->getProjectionMatrix();
    const mat4 P = camera.getProjection();
    EXPECT_NEAR(P[0][0], rendered[0][0], 1e-12);
    EXPECT_NEAR(P[1][1], rendered[1][1], 1e-12);
    EXPECT_NEAR(P[0][0], 0.5 * 0.05, 1e-12) << "a view 80 units wide";
    // Wrapping the Filament camera again keeps what it renders.
    Tulm::Camera again(camera.getCamera());
    EXPECT_NEAR(camera.getCamera()->getProjectionMatrix()[0][0], rendered[0][0], 1e-12);
    EXPECT_NEAR(again.getProjection()[1][1], rendered[1][1], 1e-12);
}

TEST(Camera, FitBoundsTurnsTowardAGivenDirection) {
    OwnCamera camera;
    ninetyDegrees(camera);
    for (const float3 d : {float3{1, 0, 0}, float3{0, 1, 1}, float3{0, 0, -1}}) {
        camera.setModelMatrix(mat4());
        const float direction[3] = {d.x, d.y, d.z};
        camera.fitBounds(direction, {1, 2, 3}, {0.5, 0.5, 0.5}, 1.0f);
        const mat4 M = camera.getModelMatrix();
        const double3 b = normalize(double3(d));
        EXPECT_NEAR(dot(normalize(M[2].xyz), b), 1.0, 1e-9) << d.x << d.y << d.z;
        // The box centre is straight ahead of the camera.
        const double3 toCentre = double3{1, 2, 3} - M[3].xyz;
        EXPECT_NEAR(dot(normalize(toCentre), -b), 1.0, 1e-9);
        EXPECT_NEAR(length(M[0].xyz), 1.0, 1e-9) << "a rotation";
    }
}

TEST(Camera, FitNodeFramesTheNodesWorldBox) {
    Tulm::Context* context = sharedContext();
    auto* node = new Framed(context);
    node->setTransform(mat4::translation(double3{10, 0, 0}) * mat4::rotation(M_PI / 2, double3{0, 1, 0}));
    OwnCamera camera;
    ninetyDegrees(camera);
    camera.fitNode(node, 1.0f);
    const mat4 M = camera.getModelMatrix();
    // The rotated centre (1, 0, 0) lands at (10, 0, -1); the box stays a unit cube.
    EXPECT_NEAR(M[3].x, 10.0, 1e-5);
    EXPECT_NEAR(M[3].y, 0.0, 1e-5);
    EXPECT_NEAR(M[3].z, -1.0 + 1.0, 1e-5);
    context->destroy(node);
}

TEST(OrbitManipulator, FitBoundsDropsTheCentreOntoTheGroundAndRederivesTheOrbit) {
    OwnCamera owner;
    Tulm::OrbitManipulatorY orbit(owner.getCamera());
    ninetyDegrees(orbit);
    orbit.setPitch(M_PI / 4);
    orbit.update();
    orbit.fitBounds(nullptr, {2, 7, -3}, {1, 1, 1}, 0.5f);
    const auto& p = orbit.parameters();
    EXPECT_NEAR(p.center.x, 2.0, 1e-6);
    EXPECT_NEAR(p.center.y, 0.0, 1e-6) << "the up coordinate of the target is 0";
    EXPECT_NEAR(p.center.z, -3.0, 1e-6);
    EXPECT_NEAR(p.pitch, M_PI / 4, 1e-6);
    EXPECT_GT(p.distance, 0.0);
    EXPECT_TRUE(orbit.isDirty()) << "marked changed";
    const double3 position = orbit.getModelMatrix()[3].xyz;
    EXPECT_NEAR(length(position - double3{2, 0, -3}), p.distance, 1e-6);
}

} // namespace

namespace {

// An orthographic orbit zooms by scaling: picks and projections must see that zoom once, as Filament renders it.
TEST(Camera, TheProjectionCarriesTheScalingOnce) {
    OwnCamera camera;
    camera.setCustomProjection(mat4::ortho(-2, 2, -1, 1, 1, 100), 1, 100);
    const mat4 plain = camera.getProjection();
    camera.setScaling(0.25, 0.5);
    const mat4 scaled = camera.getProjection();
    EXPECT_DOUBLE_EQ(scaled[0][0], 0.25 * plain[0][0]);
    EXPECT_DOUBLE_EQ(scaled[1][1], 0.5 * plain[1][1]);
    EXPECT_DOUBLE_EQ(scaled[2][2], plain[2][2]);
    EXPECT_TRUE(camera.isOrthographic());
    const mat4 inverse = camera.getInverseProjection();
    const double4 corner = scaled * double4(8.0, 2.0, -10.0, 1.0);
    EXPECT_NEAR((inverse * corner).x / (inverse * corner).w, 8.0, 1e-9);
}

} // namespace
