// The gizmo drawn by OpenGL (llvmpipe under Xvfb): its arrows and plane squares land where its matrix puts them,
// in their colours, and the hovered handle turns yellow.
#include "SharedContext.h"

#include "Tulm/Draw/Gizmo.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Scene.h>
#include <filament/View.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace filament::math;

namespace {

// Draws the gizmo offscreen and checks the colours of single pixels found by projecting points of
// its unit frame. One context serves the whole suite, while each test builds its own screen,
// camera, target, gizmo and render target. render() visits and updates the gizmo before drawing,
// and at() maps a unit point to a pixel through the matrix that this update leaves, so a render
// must come first.
constexpr uint32_t W = 512, H = 512;

class GizmoGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (context->getEngine()) {
            installDrawServices(*context);
        }
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }

    void SetUp() override {
        engine = context->getEngine();
        // Without an engine the test body is skipped, but TearDown still runs, which is why it
        // tests the engine too.
        if (!engine) {
            GTEST_SKIP() << "no OpenGL display";
        }
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, W, H);
        // The aspect of 1.0 matches W = H; changing one size alone would stretch the picture.
        screen->getCamera()->getCamera()->setProjection(60.0, 1.0, 0.1, 100.0, filament::Camera::Fov::VERTICAL);
        screen->getCamera()->setModelMatrix(mat4::lookAt(double3{0, 0, 10}, double3{0, 0, 0}, double3{0, 1, 0}));
        target = new Tulm::Node(context);
        gizmo = Tulm::Gizmo::create(context);
        gizmo->attach(target);
        gizmo->setMode(Tulm::Gizmo::TRANSLATE);
        shot = std::make_unique<OrthoRender>(engine, W, H);
        shot->view->setCamera(screen->getCamera()->getCamera());
    }

    void TearDown() override {
        if (!engine) {
            return;
        }
        // The view uses the screen's camera and the scene holds the gizmo's entity, so both go
        // before their owners are destroyed.
        shot.reset();
        context->destroy(gizmo);
        context->destroy(target);
        context->destroy(screen);
        engine->flushAndWait();
    }

    // One frame of the gizmo, rendered; pixels bottom row first.
    std::vector<uint8_t> render() {
        Tulm::SceneVisitor visitor(context);
        visitor.begin(screen);
        gizmo->accept(visitor, 0.0f);
        gizmo->update();
        // Removing before adding keeps the entity in the scene once, however often render() runs.
        shot->scene->remove(*gizmo->renderables());
        shot->scene->addEntity(*gizmo->renderables());
        return shot->render();
    }
    // The pixel under a point of the gizmo's unit frame.
    const uint8_t* at(const std::vector<uint8_t>& pixels, const double3& unit) {
        const double3 world = (gizmo->gizmoMatrix() * double4(unit, 1.0)).xyz;
        Tulm::PickRecord record;
        record.aim(screen, 0.0, 0.0);
        const Tulm::PickRecord aimed = record.aimAt(world);
        const uint32_t x = uint32_t(aimed.ray().x), y = uint32_t(aimed.ray().y);
        // Four bytes per pixel, rows counted from the bottom: pixel (256, 256) starts at byte (256
        // * 512 + 256) * 4 = 525312. The point must project inside the window, and the pointer
        // lives only as long as the vector.
        return &pixels[(size_t(y) * W + x) * 4];
    }

    static inline Tulm::Context* context = nullptr;
    filament::Engine* engine = nullptr;
    Tulm::Screen* screen = nullptr;
    Tulm::Node* target = nullptr;
    Tulm::Gizmo* gizmo = nullptr;
    std::unique_ptr<OrthoRender> shot;
};

} // namespace

TEST_F(GizmoGL, HandlesInTheirColours) {
    render(); // places the gizmo
    const std::vector<uint8_t> pixels = render();
    const uint8_t* xTip = at(pixels, {0.95, 0, 0});
    EXPECT_GT(xTip[0], 80) << int(xTip[0]) << " " << int(xTip[1]) << " " << int(xTip[2]);
    EXPECT_LT(xTip[1], 30);
    EXPECT_LT(xTip[2], 30);
    const uint8_t* yTip = at(pixels, {0, 0.95, 0});
    EXPECT_GT(yTip[1], 80);
    EXPECT_LT(yTip[0], 30);
    // The square in the XY plane is blue, the colour of the axis it is perpendicular to.
    const uint8_t* xy = at(pixels, {0.5, 0.5, 0});
    EXPECT_GT(xy[2], 80);
    EXPECT_LT(xy[0], 30);
    const uint8_t* empty = at(pixels, {0.5, -0.5, 0});
    EXPECT_LT(empty[0] + empty[1] + empty[2], 10);

    // Hovering the X arrow highlights it in yellow.
    Tulm::PickContext ctx;
    const double3 world = (gizmo->gizmoMatrix() * double4(0.6, 0, 0, 1)).xyz;
    Tulm::PickRecord record;
    record.aim(screen, 0.0, 0.0);
    const Tulm::PickRecord aimed = record.aimAt(world);
    Tulm::PickVisitor::aim(ctx, screen, float(aimed.ray().x), float(aimed.ray().y));
    gizmo->handleEvent(Tulm::PickEvent::HOVER_ENTER, ctx);
    ASSERT_EQ(gizmo->hoverHandle(), 0);
    const std::vector<uint8_t> lit = render();
    // The pointer is at 0.6 and the sample at 0.95, so the highlight must cover the arrow up to
    // its tip.
    const uint8_t* yellow = at(lit, {0.95, 0, 0});
    EXPECT_GT(yellow[0], 150);
    EXPECT_GT(yellow[1], 150);
    EXPECT_LT(yellow[2], 30);
}
