// Draw lists attached to a screen, on the no-op back end: what attaching pushes and detaching takes off, the
// camera-relative, billboard and clip transforms, the screen anchor's modes and label scopes.
#include "SharedContext.h"

#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>

#include <gtest/gtest.h>

#include <string>

using namespace filament::math;
using Tulm::DrawList;
using Tulm::DrawListStyle;

namespace {

constexpr float W = 64, H = 48;

class DrawListScreen : public ::testing::Test {
protected:
    void SetUp() override {
        context = sharedContext();
        list = DrawList::create(context);
        screen = new Tulm::Screen(context);
        screen->setViewport(10, 20, W, H);
        screen->getFilamentCamera()->setProjection(60.0, double(W) / double(H), 0.1, 100.0);
        eye = double3(3.0, 2.0, 10.0);
        screen->getCamera()->setModelMatrix(mat4::lookAt(eye, double3(3.0, 2.0, 0.0), double3(0.0, 1.0, 0.0)));
    }
    void TearDown() override {
        context->destroy(list);
        context->destroy(screen);
    }

    // The scene walk's visit: the list learns the screen.
    void visit() {
        Tulm::SceneVisitor* visitor = screen->getScene()->getVisitor();
        visitor->begin(screen);
        list->accept(*visitor, 0.0f);
    }
    DrawList::Impl& impl() { return *list->impl(); }
    size_t depths() {
        return impl().styleStack.size() + impl().transformStack.size() + impl().clipStack.size() +
               impl().savedStates.size();
    }
    // Window pixels of a world point through the visited camera.
    double2 window(const double3& p) {
        const double4 h = impl().view.matrices.windowFromWorld * double4(p, 1.0);
        return h.xy / h.w;
    }
    // A point through the current transform.
    double3 through(const double3& p) {
        const double4 h = *impl().transform() * double4(p, 1.0);
        return h.xyz / h.w;
    }

    Tulm::Context* context = nullptr;
    DrawList* list = nullptr;
    Tulm::Screen* screen = nullptr;
    double3 eye;
};

TEST_F(DrawListScreen, WithoutAScreenNothingIsPushedOrPopped) {
    EXPECT_EQ(list->attachedScreen(), nullptr);
    EXPECT_EQ(list->screenAnchor(), nullptr);
    EXPECT_FALSE(list->attachScreen());
    EXPECT_EQ(list->pushCameraTransform(), 0);
    EXPECT_EQ(list->pushBillboard(double3(0.0), 32.0), 0);
    EXPECT_EQ(list->pushClipFromWorld(), 0);
    EXPECT_EQ(list->pushWorldFromClip(), 0);
    EXPECT_EQ(depths(), 0u);
    // A detach without an attach leaves the caller's own entries alone.
    list->pushStyleFloat(DrawListStyle::LINE_WIDTH, 3.0f);
    list->pushTransform(mat4::scaling(double3(2.0)), false);
    list->detachScreen();
    EXPECT_EQ(impl().styleStack.size(), 1u);
    EXPECT_EQ(impl().transformStack.size(), 1u);
}

TEST_F(DrawListScreen, AttachingDrawsCameraRelativeAndDetachingUndoesExactlyThat) {
    visit();
    EXPECT_EQ(list->attachedScreen(), screen);
    ASSERT_EQ(impl().styleStack.size(), 1u) << "the visit pushes the screen's pixel scale";
    list->setSpaceDomain(DrawList::PIXELS);
    list->setTextMode(2);
    const size_t before = depths();

    ASSERT_TRUE(list->attachScreen());
    EXPECT_EQ(depths(), before + 4) << "one style, one transform, one clip, one saved state";
    EXPECT_EQ(list->spaceDomain(), DrawList::WORLD);
    EXPECT_EQ(list->textMode(), 1);
    const double3 p(4.0, -1.0, -30.0);
    const double3 relative = through(p);
    EXPECT_NEAR(length(relative - (p - eye)), 0.0, 1e-12);
    // The clip volume is the camera's frustum around the camera-relative position.
    ASSERT_NE(impl().clip(), nullptr);
    const double4 c = impl().clip()->matrix * double4(relative, 1.0);
    const double4 expected = impl().view.matrices.projectionView * double4(p, 1.0);
    EXPECT_NEAR(length(c - expected), 0.0, 1e-9);

    // Nested: the same screen again, by name.
    ASSERT_TRUE(list->attachScreen(screen));
    list->detachScreen();
    list->detachScreen();
    EXPECT_EQ(depths(), before);
    EXPECT_EQ(list->spaceDomain(), DrawList::PIXELS);
    EXPECT_EQ(list->textMode(), 2);
    EXPECT_FALSE(impl().transform());
    EXPECT_FALSE(impl().clip());
    list->detachScreen();
    EXPECT_EQ(depths(), before) << "a third detach has nothing to undo";
}

TEST_F(DrawListScreen, CameraAndClipTransforms) {
    visit();
    const double3 p(1.0, 2.0, 3.0);
    ASSERT_EQ(list->pushCameraTransform(), 1);
    EXPECT_NEAR(length(through(p) - (p - eye)), 0.0, 1e-12);
    ASSERT_EQ(list->pushClipFromWorld(), 1);
    EXPECT_EQ(*impl().transform(), impl().view.matrices.projectionView) << "replaces, not multiplies";
    ASSERT_EQ(list->pushWorldFromClip(), 1);
    EXPECT_EQ(*impl().transform(), impl().view.matrices.worldFromClip);
    EXPECT_EQ(list->popTransform(3), 3u);
}

TEST_F(DrawListScreen, BillboardsKeepTheirPixelSizeAtAnyDistance) {
    visit();
    for (double depth : {-2.0, -20.0, -80.0}) {
        const double3 p(3.5, 2.5, depth);
        ASSERT_EQ(list->pushBillboard(p, 32.0), 1);
        // The unit circle's rim, a half unit right of p, lands 16 pixels right of p on screen.
        const double2 centre = window(through(p));
        const double2 rim = window(through(p + double3(0.5, 0.0, 0.0)));
        EXPECT_NEAR(rim.x - centre.x, 16.0, 1e-6) << depth;
        EXPECT_NEAR(rim.y - centre.y, 0.0, 1e-6) << depth;
        EXPECT_NEAR(length(through(p) - p), 0.0, 1e-9) << "scaled about p";
        list->popTransform(1);
    }
    // At the camera itself there is no pixel size: nothing is pushed.
    EXPECT_EQ(list->pushBillboard(eye, 32.0), 0);
    EXPECT_FALSE(impl().transform());
}

TEST_F(DrawListScreen, TheScreenAnchorResolvesPerModeOnlyAfterAMove) {
    visit();
    DrawList::ScreenAnchor* anchor = list->screenAnchor();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->viewportOrigin, double2(10.0, 20.0));
    EXPECT_EQ(anchor->viewportSize, double2(W, H));

    anchor->setPosition(anchor->viewportOrigin);
    EXPECT_EQ(*anchor->resolve(3), double4(0.0, 0.0, 0.9999, 1.0));
    anchor->setPosition(anchor->viewportOrigin);
    const double4 clip = *anchor->resolve(2);
    EXPECT_NEAR(length(clip - double4(-1.0, -1.0, -0.9999, 1.0)), 0.0, 1e-12);
    EXPECT_EQ(*anchor->resolve(3), clip) << "unmoved, the last result comes back";

    // World: the point under the viewport's centre, just beyond the near plane, on the camera's axis.
    anchor->setPosition(anchor->viewportOrigin + anchor->viewportSize * 0.5);
    const double4 world = *anchor->resolve(0);
    EXPECT_NEAR(world.x, eye.x, 1e-6);
    EXPECT_NEAR(world.y, eye.y, 1e-6);
    EXPECT_LT(world.z, eye.z - 0.1 + 1e-6);
    EXPECT_GT(world.z, eye.z - 0.2);
    const double2 back = window(world.xyz);
    EXPECT_NEAR(back.x, 10.0 + W / 2, 1e-6);
    EXPECT_NEAR(back.y, 20.0 + H / 2, 1e-6);
}

TEST_F(DrawListScreen, LabelScopesAdvanceAndPutEverythingBack) {
    visit();
    list->setBatch(2);
    list->setTextMode(3);
    {
        DrawList::LabelScope scope = list->labelScope();
        EXPECT_EQ(scope.textMode, 3);
        EXPECT_EQ(scope.batch, 2);
        scope.bounds = &scope.textBounds;
        scope.advancing = 1;
        DrawList::ScreenAnchor* anchor = list->screenAnchor();
        anchor->setPosition(double2(15.0, 30.0));
        for (double width : {40.0, 60.0}) {
            scope.textBounds.halfWidth = width / 2;
            scope.advance();
        }
        EXPECT_EQ(scope.anchor, anchor);
        EXPECT_EQ(anchor->position, double2(115.0, 30.0));
        EXPECT_EQ(anchor->moved, 1);

        // A text into the scope's bounds moves the next one along by its own width.
        scope.styles += list->pushStyleInt(DrawListStyle::TEXT_ANCHOR, 3);
        scope.fonts += list->pushFont(impl().defaultFont);
        scope.transforms += list->pushTransform(mat4::translation(double3(1.0)), false);
        list->setBatch(0);
        list->setTextMode(0);
        const std::string text = "AB";
        list->addText(text.data(), text.size(), anchor->resolve(3)->xyz, scope.bounds);
        scope.advance();
        EXPECT_NEAR(anchor->position.x, 115.0 + 2.0 * scope.textBounds.halfWidth, 1e-4);
        EXPECT_GT(scope.textBounds.halfWidth, 0.0);

        // A moved scope keeps its bounds on its own record.
        DrawList::LabelScope moved(std::move(scope));
        EXPECT_EQ(moved.bounds, &moved.textBounds);
    }
    EXPECT_EQ(list->batch(), 2);
    EXPECT_EQ(list->textMode(), 3);
    EXPECT_EQ(impl().styleStack.size(), 1u) << "only the visit's pixel scale is left";
    EXPECT_TRUE(impl().fontStack.empty());
    EXPECT_FALSE(impl().transform());

    // Without the advance flag, or without bounds, nothing moves.
    DrawList::LabelScope idle = list->labelScope();
    idle.textBounds.halfWidth = 50;
    idle.advance();
    idle.bounds = &idle.textBounds;
    idle.advance();
    EXPECT_EQ(idle.anchor, nullptr);
}

} // namespace
