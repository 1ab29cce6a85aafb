// The grid's parameters and camera folding, and the shadow plane's per-view quad, on the no-op back end.
#include "SharedContext.h"

#include "Tulm/Draw/Grid.h"
#include "Tulm/Draw/ShadowPlane.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Box.h>
#include <filament/RenderableManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace filament::math;

// The caller owns the screen and releases it with context->destroy(). `model` is the camera's pose
// in the world, not a view matrix, so the result of mat4::lookAt() goes in as it is.
Tulm::Screen* screenAt(const mat4& model, const mat4& projection) {
    auto* screen = new Tulm::Screen(sharedContext());
    screen->setViewport(0, 0, 64, 64);
    screen->getCamera()->setCustomProjection(projection, 0.1, 100.0);
    screen->getCamera()->setModelMatrix(model);
    return screen;
}

// 90 degrees across both axes, near 0.1, far 100.
mat4 wide() {
    return mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
}

TEST(Grid, CameraPositionsFoldIntoTenCells) {
    struct Case {
        double3 camera;
        float cell;
        float3 offset;
    };
    // Each axis is reduced by ten cells and keeps its sign, as a truncating remainder does: a cell
    // of 0.5 has a period of 5, so 12.3 gives 2.3 and -7.6 gives -2.6. A cell of 0 uses a period
    // of 1000, so 2500 gives 500. The last row needs the reduction done in double, because floats
    // near 5,000,000 are 0.5 apart and would lose the 0.75.
    const Case cases[] = {
        {{12.3, 4.0, -7.6}, 0.5f, {2.3f, 4.0f, -2.6f}},
        {{12.3, 4.0, -7.6}, 0.0f, {12.3f, 4.0f, -7.6f}},
        {{2500.0, -1001.0, 999.0}, 0.0f, {500.0f, -1.0f, 999.0f}},
        {{-25.0, 25.0, 0.0}, 1.0f, {-5.0f, 5.0f, 0.0f}},
        {{4000123.25, 0.0, -5000000.75}, 2.0f, {3.25f, 0.0f, -0.75f}},
    };
    for (const Case& c : cases) {
        const float3 got = Tulm::Grid::worldOffset(c.camera, c.cell);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], c.offset[i], 1e-4f) << c.cell << " axis " << i;
        }
    }
}

TEST(Grid, PushesChangedParametersOnceAndTheOffsetEveryVisit) {
    Tulm::Context* context = sharedContext();
    Tulm::Screen* screen = screenAt(mat4::translation(double3{12.3, 4.0, -7.6}), wide());
    Tulm::Grid* grid = Tulm::Grid::create(context, 0, 0.5f);
    ASSERT_NE(grid->getMaterialInstance(), nullptr);
    EXPECT_EQ(grid->dirtyFlags, Tulm::Grid::ALL);
    EXPECT_EQ(grid->renderableCount(), 1u);
    EXPECT_TRUE(context->getRenderableManager()->hasComponent(*grid->renderables()));
    grid->setParent(screen->getScene()->getRoot());
    int asked = 0;
    grid->setDistanceProvider([&asked] {
        ++asked;
        return 42.0f;
    });

    screen->prepare();
    EXPECT_EQ(grid->dirtyFlags, 0u);
    // Seven parameters and the offset; the distance waits for the view domain.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(grid->getMaterialInstance()), 8u);
    EXPECT_EQ(asked, 0);

    grid->endFrame();
    grid->setLineColor({1, 0, 0, 1});
    grid->setLineColor({1, 0, 0, 1});
    // Setting the same colour twice leaves a single bit, and no other parameter is marked with it.
    EXPECT_EQ(grid->dirtyFlags, Tulm::Grid::LINE_COLOR);
    grid->setUseViewDomain(true);
    screen->prepare();
    EXPECT_EQ(grid->dirtyFlags, 0u);
    EXPECT_EQ(asked, 1);
    // Only the distance is new. The line colour and the offset were recorded on the first visit,
    // so pushing them again does not raise the count.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(grid->getMaterialInstance()), 9u);

    // The grid hangs under the root of the screen's scene, so it goes before the screen.
    context->destroy(grid);
    context->destroy(screen);
}

TEST(ShadowPlane, CornersLookingDownLieOnThePlaneInsideTheView) {
    // The view runs along y, so y cannot also serve as the up vector; -z takes its place.
    const mat4 C = mat4::lookAt(double3{0, 10, 0}, double3{0, 0, 0}, double3{0, 0, -1});
    // C * inverse(projection) takes clip space to world space. The other arguments are the plane's
    // height and whether z is up.
    const auto corners = Tulm::ShadowPlane::corners(C * inverse(wide()), -0.05f, false);
    for (const double3& p : corners) {
        EXPECT_NEAR(p.y, -0.05, 1e-6);
        // 90 degrees at 10.05 below the camera: a square of half side 10.05.
        EXPECT_NEAR(std::abs(p.x), 10.05, 1e-6);
        EXPECT_NEAR(std::abs(p.z), 10.05, 1e-6);
    }
    // Z up: the same seen along -z.
    const mat4 Cz = mat4::lookAt(double3{0, 0, 10}, double3{0, 0, 0}, double3{0, 1, 0});
    // The camera is 10 up and the plane at 1, which leaves 9, and a 45 degree half angle makes the
    // half side 9 too.
    for (const double3& p : Tulm::ShadowPlane::corners(Cz * inverse(wide()), 1.0f, true)) {
        EXPECT_NEAR(p.z, 1.0, 1e-6);
        EXPECT_NEAR(std::abs(p.x), 9.0, 1e-6);
    }
}

TEST(ShadowPlane, CornersAtTheHorizonAndAlongThePlane) {
    // Looking level from one unit up: the lower corners reach the ground, the upper ones never do and stay at
    // their near points, dropped to 0.
    const mat4 C = mat4::lookAt(double3{0, 1, 0}, double3{0, 1, -1}, double3{0, 1, 0});
    const auto corners = Tulm::ShadowPlane::corners(C * inverse(wide()), -0.05f, false);
    // Corners 0 and 1 are the lower edge. Their rays fall as fast as they run forward, so the drop
    // of 1.05 puts them near z = -1.05, well past the near plane at -0.1.
    for (int i : {0, 1}) {
        EXPECT_NEAR(corners[i].y, -0.05, 1e-6) << i;
        EXPECT_LT(corners[i].z, -0.1) << i;
    }
    for (int i : {2, 3}) {
        EXPECT_NEAR(corners[i].y, 0.0, 1e-12) << i;
        EXPECT_NEAR(corners[i].z, -0.1, 1e-6) << i;
        EXPECT_NEAR(std::abs(corners[i].x), 0.1, 1e-6) << i;
    }
    // An orthographic view along the plane: every ray is parallel to it. The first corner drops its near point
    // onto the plane and the others repeat it.
    mat4 ortho;
    // A box of half width 2 (1 / 0.5) with near 0.1 and far 100: the depth terms are -2 / (100 -
    // 0.1) and -(100 + 0.1) / (100 - 0.1).
    ortho[0][0] = 0.5;
    ortho[1][1] = 0.5;
    ortho[2][2] = -2.0 / 99.9;
    ortho[3][2] = -100.1 / 99.9;
    const auto flat = Tulm::ShadowPlane::corners(C * inverse(ortho), -0.05f, false);
    EXPECT_NEAR(flat[0].y, -0.05, 1e-9);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(flat[i], flat[0]) << i;
    }
}

TEST(ShadowPlane, EachScreenPreparesItsOwnQuadAndTheLastOneStays) {
    Tulm::Context* context = sharedContext();
    Tulm::ShadowPlane* plane = Tulm::ShadowPlane::create(context);
    ASSERT_NE(plane->getMaterialInstance(), nullptr);
    EXPECT_NE(context->findMaterial("::shadow_plane"), nullptr);
    Tulm::Screen* high = screenAt(mat4::lookAt(double3{0, 10, 0}, double3{0, 0, 0}, double3{0, 0, -1}), wide());
    Tulm::Screen* low = screenAt(mat4::lookAt(double3{0, 2, 0}, double3{0, 0, 0}, double3{0, 0, -1}), wide());
    high->getScene()->setShadowPlane(plane);
    low->getScene()->setShadowPlane(plane);
    // Both scenes share one plane, and each prepare() overwrites its vertices and bounding box, so
    // the values for `high` must be read before `low` is prepared. The half side equals the
    // camera's height above the plane: 10 + 0.05, then 2 + 0.05.
    high->prepare();
    EXPECT_NEAR(plane->vertices()[3].position.x, 10.05f, 1e-4f);
    filament::RenderableManager& rm = *context->getRenderableManager();
    ASSERT_TRUE(rm.hasComponent(plane->entity()));
    const auto instance = rm.getInstance(plane->entity());
    EXPECT_NEAR(rm.getAxisAlignedBoundingBox(instance).halfExtent.x, 10.05f, 1e-4f);
    low->prepare();
    EXPECT_NEAR(plane->vertices()[3].position.x, 2.05f, 1e-4f);
    EXPECT_NEAR(rm.getAxisAlignedBoundingBox(instance).halfExtent.x, 2.05f, 1e-4f);
    EXPECT_EQ(plane->vertices()[0].uv, float2(0, 0));
    EXPECT_EQ(plane->vertices()[3].uv, float2(1, 1));
    context->destroy(high);
    context->destroy(low);
    context->destroy(plane);
}

} // namespace
