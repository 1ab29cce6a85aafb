// Camera matrix sets and pick rays through a screen with a perspective camera and with an orthographic one that
// zooms by scaling, and the node's default pick.
#include "SharedContext.h"

#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/IntersectRayOBB.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

using namespace filament::math;

namespace {

void expectNear(const double3& got, const double3& want, double tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " axis " << i;
    }
}

struct PickRayFixture : ::testing::Test {
    void SetUp() override {
        screen = new Tulm::Screen(sharedContext());
        screen->setViewport(10, 20, 200, 100);
        screen->getCamera()->getCamera()->setProjection(60.0, 2.0, 0.5, 500.0, filament::Camera::Fov::VERTICAL);
    }
    void TearDown() override { sharedContext()->destroy(screen); }
    Tulm::Screen* screen = nullptr;
};

using PickRay = PickRayFixture;

} // namespace

TEST_F(PickRay, TheViewportCentreLooksAlongTheViewDirection) {
    const mat4 poses[] = {
        mat4{},
        mat4::translation(double3{500000.25, 4000000.5, 35}) * mat4::rotation(0.7, double3{0, 1, 0}) *
            mat4::rotation(-0.4, double3{1, 0, 0}),
    };
    for (const mat4& pose : poses) {
        screen->getCamera()->setModelMatrix(pose);
        Tulm::PickRecord record;
        record.aim(screen, 110.0, 70.0);
        const Tulm::PickRay& ray = record.ray();
        EXPECT_NEAR(ray.ndc.x, 0, 1e-12);
        EXPECT_NEAR(ray.ndc.y, 0, 1e-12);
        expectNear(ray.viewDirection, {0, 0, -1}, 1e-12, "view direction");
        expectNear(ray.worldDirection, -pose[2].xyz, 1e-9, "world direction");
        EXPECT_NEAR(ray.viewNear.z, -0.5, 1e-9);
        EXPECT_NEAR(ray.viewLength, 499.5, 1e-6);
        EXPECT_NEAR(ray.nearPlane, 0.5, 1e-6);
        EXPECT_NEAR(ray.farPlane, 500, 1e-3);
        // The relative ends are the world ends less the camera position, without its large numbers.
        expectNear(ray.relativeNear, ray.worldNear - pose[3].xyz, 1e-7, "relative near");
        expectNear(ray.relativeFar, ray.worldFar - pose[3].xyz, 1e-7, "relative far");
        expectNear(ray.cameraPosition, pose[3].xyz, 0, "camera position");
        // The matrix set agrees with itself: world to window and back.
        const double4 w = ray.windowFromWorld * double4(ray.worldFar, 1);
        EXPECT_NEAR(w.x / w.w, 110, 1e-3);
        EXPECT_NEAR(w.y / w.w, 70, 1e-3);
        EXPECT_NEAR(record.rayF.worldDirection.z, float(ray.worldDirection.z), 1e-6);
        EXPECT_EQ(record.rayF.screen, screen);
    }
}

TEST_F(PickRay, AimingAtTheAimedPointGivesTheSamePosition) {
    screen->getCamera()->setModelMatrix(mat4::translation(double3{500000.25, 12, 4000000.5}) *
                                        mat4::rotation(-0.3, double3{0, 1, 0}));
    Tulm::PickRecord record;
    record.aim(screen, 37.0f, 101.0f);
    const Tulm::PickRay& ray = record.ray();
    const double3 point = ray.worldNear + 42.0 * ray.worldDirection;
    const Tulm::PickRecord again = record.aimAt(point);
    EXPECT_NEAR(again.ray().x, 37.0, 1e-6);
    EXPECT_NEAR(again.ray().y, 101.0, 1e-6);
    expectNear(again.ray().worldDirection, ray.worldDirection, 1e-9, "direction");
    EXPECT_EQ(record.ray().x, 37.0) << "the record itself is unchanged";

    // moveTo keeps the matrices of the last aim even when the camera has moved since.
    screen->getCamera()->setModelMatrix(mat4::translation(double3{0, 100, 0}));
    record.moveTo(110.0, 70.0);
    expectNear(record.ray().cameraPosition, {500000.25, 12, 4000000.5}, 0, "old camera");
    EXPECT_NEAR(record.ray().ndc.x, 0, 1e-12);
    EXPECT_NEAR(record.rayF.x, 110.0f, 0);
}

TEST_F(PickRay, NodesPickTheirBoxAlongTheRay) {
    const double3 eye{500000.25, 10, 4000000.5};
    screen->getCamera()->setModelMatrix(mat4::translation(eye));
    Tulm::PickContext context;
    context.record.aim(screen, 110.0, 70.0);
    Tulm::PickQuery pick;
    pick.context = &context;
    Tulm::Node node(sharedContext());
    // A box of half size 1, 20 m in front of the camera.
    mat4 box;
    box[3] = double4(eye + double3{0, 0, -20}, 1);
    float distance = 0;
    EXPECT_TRUE(node.pick(pick, &box, &distance));
    EXPECT_NEAR(distance, 19.0 - 0.5, 1e-3) << "from the ray's near point";
    EXPECT_FALSE(node.pick(pick, nullptr, &distance));
    box[3] = double4(eye + double3{5, 0, -20}, 1);
    EXPECT_FALSE(node.pick(pick, &box, &distance));
    EXPECT_FALSE(node.handleEvent(1, context));

    // From inside a box the exit counts; a box behind the ray is missed.
    mat4 around;
    around[3] = double4(0, 0, 0, 1);
    EXPECT_TRUE(Tulm::Impl::intersectRayOBB(around, {0, 0, 0}, {0, 0, -1}, &distance, nullptr));
    EXPECT_FLOAT_EQ(distance, 1.0f);
    around[3] = double4(0, 0, 5, 1);
    EXPECT_FALSE(Tulm::Impl::intersectRayOBB(around, {0, 0, 0}, {0, 0, -1}, &distance, nullptr));
    // Parallel to a pair of faces: inside the slab hits, outside misses.
    around[3] = double4(0.5, 0, -5, 1);
    EXPECT_TRUE(Tulm::Impl::intersectRayOBB(around, {0, 0, 0}, {0, 0, -1}, &distance, nullptr));
    around[3] = double4(3, 0, -5, 1);
    EXPECT_FALSE(Tulm::Impl::intersectRayOBB(around, {0, 0, 0}, {0, 0, -1}, &distance, nullptr));
}

// An orthographic view zooms by scaling its projection (as the top and side views do): the ray through a window
// position meets the world where the view draws that position, with the scaling counted once.
TEST_F(PickRay, AZoomedOrthographicViewAimsWhereItDraws) {
    filament::Camera* camera = screen->getCamera()->getCamera();
    camera->setProjection(filament::Camera::Projection::ORTHO, -2.0, 2.0, -1.0, 1.0, 1.0, 100.0);
    screen->getCamera()->setModelMatrix(mat4{});
    screen->getCamera()->setScaling(0.25, 0.25);
    EXPECT_EQ(screen->getCamera()->getProjection(), camera->getCullingProjectionMatrix());
    // Scaled by a quarter, the view spans 16 by 8 units; the window's right edge (x 210) is 8 units right.
    Tulm::PickRecord record;
    record.aim(screen, 210.0, 70.0);
    expectNear(record.ray().worldNear, {8.0, 0.0, -1.0}, 1e-9, "right edge");
    const double4 drawn = camera->getProjectionMatrix() * double4(8.0, 0.0, -1.0, 1.0);
    EXPECT_NEAR(drawn.x / drawn.w, 1.0, 1e-9) << "where the renderer puts that point";
}
