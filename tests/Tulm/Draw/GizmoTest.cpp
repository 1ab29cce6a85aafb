// The transform gizmo on the no-op back end: lifecycle, attachment and liveness, pointer events and listeners,
// and the drag mathematics against a fixed camera.
#include "SharedContext.h"

#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Draw/GizmoMesh.h"
#include "Tulm/Draw/detail/GizmoState.h"
#include "Tulm/Input/GestureScript.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/OrbitManipulator.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <filament/RenderableManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace filament::math;
using Tulm::Gizmo;
using Tulm::PickEvent;

namespace {

bool finite(const mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

struct GizmoFixture : ::testing::Test {
    void SetUp() override {
        context = sharedContext();
        screen = new Tulm::Screen(context);
        setWidth(1280);
        look({0, 0, 10});
        target = new Tulm::Node(context);
        gizmo = Gizmo::create(context);
        visitor = std::make_unique<Tulm::SceneVisitor>(context);
    }
    void TearDown() override {
        context->destroy(gizmo);
        context->destroy(target);
        context->destroy(screen);
    }
    void setWidth(float width) {
        screen->setViewport(0, 0, width, 800);
        screen->getCamera()->getCamera()->setProjection(60.0, double(width) / 800.0, 0.1, 1000.0,
                                                        filament::Camera::Fov::VERTICAL);
    }
    void look(const double3& eye) {
        screen->getCamera()->setModelMatrix(mat4::lookAt(eye, double3{0, 0, 0}, double3{0, 1, 0}));
    }
    // One frame as the scene runs it: the visit, then the update.
    void frame() {
        visitor->begin(screen);
        gizmo->accept(*visitor, 0.0f);
        gizmo->update();
    }
    double2 window(const double3& world) {
        Tulm::PickRecord record;
        record.aim(screen, 0.0, 0.0);
        const Tulm::PickRecord at = record.aimAt(world);
        return {at.ray().x, at.ray().y};
    }
    bool event(uint32_t bits, const double2& at) {
        Tulm::PickVisitor::aim(pickContext, screen, float(at.x), float(at.y));
        return gizmo->handleEvent(bits, pickContext);
    }
    // A world point of the gizmo's unit frame as drawn this frame.
    double3 handlePoint(const double3& unit) { return (gizmo->gizmoMatrix() * double4(unit, 1.0)).xyz; }
    double scale() { return length(gizmo->gizmoMatrix()[0].xyz); }
    bool hasRenderable() { return context->getRenderableManager()->hasComponent(*gizmo->renderables()); }
    // Press at `from`, one move to `to`, release there, a frame after each.
    void dragOnce(const double2& from, const double2& to) {
        ASSERT_TRUE(event(PickEvent::PRESS, from));
        frame();
        ASSERT_TRUE(event(PickEvent::DRAG, to));
        frame();
        ASSERT_TRUE(event(PickEvent::RELEASE, to));
        frame();
    }

    Tulm::Context* context = nullptr;
    Tulm::Screen* screen = nullptr;
    Tulm::Node* target = nullptr;
    Gizmo* gizmo = nullptr;
    std::unique_ptr<Tulm::SceneVisitor> visitor;
    Tulm::PickContext pickContext;
};

using GizmoTest = GizmoFixture;

} // namespace

TEST_F(GizmoTest, AfterConstruction) {
    EXPECT_EQ(gizmo->getType(), Tulm::GIZMO);
    EXPECT_EQ(gizmo->getMode(), Gizmo::NONE);
    EXPECT_EQ(gizmo->getOrientation(), Gizmo::Orientation::World);
    EXPECT_EQ(gizmo->gizmoFlags, 0x207u);
    EXPECT_EQ(gizmo->flags & 0x7C000u, 0x7C000u);
    EXPECT_EQ(gizmo->renderableCount(), 1u);
    EXPECT_FALSE(hasRenderable());
    const Tulm::Node::Bounds b = gizmo->localBounds();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.center[i], 0.0);
        EXPECT_EQ(b.halfExtent[i], 0.0);
    }
    EXPECT_EQ(gizmo->getState().meshes.size(), 4u);
    EXPECT_TRUE(gizmo->getState().meshes[0].parts.empty());
    EXPECT_NE(gizmo->getState().material, nullptr);
    EXPECT_EQ(gizmo->hoverHandle(), -1);
    EXPECT_EQ(gizmo->activeHandle(), -1);
    // Shown only with a target and a mode.
    frame();
    EXPECT_FALSE(hasRenderable());
    gizmo->attach(target);
    frame();
    EXPECT_FALSE(hasRenderable());
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    EXPECT_TRUE(hasRenderable());
    const auto instance = context->getRenderableManager()->getInstance(*gizmo->renderables());
    // The depth clear first, then the handles: consecutive parts of one material make one primitive.
    EXPECT_EQ(context->getRenderableManager()->getPrimitiveCount(instance), 2u);
}

TEST_F(GizmoTest, AttachAndLiveness) {
    gizmo->attach(gizmo); // itself: nothing
    EXPECT_EQ(gizmo->getTarget(), nullptr);
    gizmo->attach(target);
    EXPECT_EQ(gizmo->getTarget(), static_cast<Tulm::Base*>(target));
    EXPECT_TRUE(gizmo->gizmoFlags & Gizmo::TARGET_CHECKED);
    gizmo->setMode(Gizmo::ROTATE);
    frame();
    EXPECT_TRUE(hasRenderable());
    // The same target again: only the functions change.
    const uint32_t before = gizmo->gizmoFlags;
    gizmo->attach(target);
    EXPECT_EQ(gizmo->gizmoFlags, before);
    // A plain record that is no engine object is never checked.
    mat4 plain;
    gizmo->attach(
        &plain, [](void* t, mat4& out) { out = *static_cast<mat4*>(t); },
        [](void* t, const mat4& in) { *static_cast<mat4*>(t) = in; },
        [](void* t, mat4& out) { out = *static_cast<mat4*>(t); });
    EXPECT_FALSE(gizmo->gizmoFlags & Gizmo::TARGET_CHECKED);
    frame();
    EXPECT_TRUE(hasRenderable());

    // A node destroyed while attached: the next update detaches.
    Tulm::Node* doomed = new Tulm::Node(context);
    gizmo->attach(doomed);
    frame();
    EXPECT_TRUE(hasRenderable());
    context->destroy(doomed);
    frame();
    EXPECT_EQ(gizmo->getTarget(), nullptr);
    EXPECT_FALSE(gizmo->gizmoFlags & Gizmo::TARGET_CHECKED);
    EXPECT_FALSE(hasRenderable());
    // Detached, it shows nothing and takes no pointer.
    EXPECT_FALSE(event(PickEvent::PRESS, {640, 400}));
}

TEST_F(GizmoTest, ModesAndTheirRenderable) {
    gizmo->attach(target);
    gizmo->setMode(Gizmo::SCALE);
    EXPECT_TRUE(gizmo->gizmoFlags & Gizmo::MODE_CHANGED);
    frame();
    EXPECT_FALSE(gizmo->gizmoFlags & Gizmo::MODE_CHANGED);
    gizmo->setMode(Gizmo::SCALE);
    EXPECT_FALSE(gizmo->gizmoFlags & Gizmo::MODE_CHANGED);
    EXPECT_TRUE(hasRenderable());
    const uint32_t scaleSum = gizmo->contentChecksum(0);
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    EXPECT_NE(gizmo->contentChecksum(0), scaleSum);
    const uint32_t translateSum = gizmo->contentChecksum(0);
    // Hovering is noted (not taken); the highlight changes the vertex bytes, so the checksum.
    EXPECT_FALSE(event(PickEvent::HOVER_ENTER, window(handlePoint({0.6, 0, 0}))));
    EXPECT_EQ(gizmo->hoverHandle(), 0);
    frame();
    EXPECT_NE(gizmo->contentChecksum(0), translateSum);
    EXPECT_EQ(gizmo->getState().drawMesh.vertices[0].color[1], 255); // yellow
    EXPECT_FALSE(event(PickEvent::HOVER_LEAVE, {5, 5}));
    EXPECT_EQ(gizmo->hoverHandle(), -1);
    gizmo->setMode(Gizmo::NONE);
    frame();
    EXPECT_FALSE(hasRenderable());
    EXPECT_EQ(gizmo->localBounds().halfExtent[0], 0.0);
}

TEST_F(GizmoTest, EventsItTakesAndRefuses) {
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    const double2 onX = window(handlePoint({0.6, 0, 0}));
    EXPECT_FALSE(event(PickEvent::TAP, onX));
    EXPECT_FALSE(event(PickEvent::FOCUS, onX));
    EXPECT_FALSE(event(PickEvent::DRAG, onX)); // no drag began
    EXPECT_FALSE(event(PickEvent::RELEASE, onX));
    EXPECT_FALSE(event(PickEvent::PRESS, {5, 5})); // no handle there
    EXPECT_FALSE(gizmo->isDragging());
    EXPECT_EQ(gizmo->activeHandle(), -1);
    // The pick: conclusive on a handle, nothing off the handles or for a tap.
    Tulm::PickVisitor::aim(pickContext, screen, float(onX.x), float(onX.y));
    Tulm::PickQuery query;
    query.context = &pickContext;
    query.eventBits = PickEvent::HOVER_MOVE;
    const mat4 box = gizmo->boundsMatrix(mat4{});
    float distance = 0;
    EXPECT_TRUE(gizmo->pick(query, &box, &distance));
    EXPECT_TRUE(query.stop);
    query.stop = false;
    query.eventBits = PickEvent::TAP;
    EXPECT_FALSE(gizmo->pick(query, &box, &distance));
    query.eventBits = PickEvent::PRESS;
    Tulm::PickVisitor::aim(pickContext, screen, 5.0f, 5.0f);
    EXPECT_FALSE(gizmo->pick(query, &box, &distance));
    EXPECT_FALSE(query.stop);
}

TEST_F(GizmoTest, ListenersOverAFourFrameDrag) {
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    std::string calls;
    auto record = [&](char c) {
        return [&calls, c, this](Gizmo* g, void* t, const mat4&, const mat4&, const Tulm::Impl::TRS&) {
            EXPECT_EQ(g, gizmo);
            EXPECT_EQ(t, static_cast<Tulm::Base*>(target));
            calls += c;
        };
    };
    gizmo->onBegin = record('b');
    gizmo->onChange = record('c');
    gizmo->onEnd = record('e');
    const double2 start = window(handlePoint({0.6, 0, 0}));
    ASSERT_TRUE(event(PickEvent::PRESS, start));
    EXPECT_EQ(gizmo->activeHandle(), 0);
    frame();
    ASSERT_TRUE(event(PickEvent::DRAG, start + double2{20, 0}));
    frame();
    ASSERT_TRUE(event(PickEvent::DRAG, start + double2{40, 0}));
    frame();
    ASSERT_TRUE(event(PickEvent::RELEASE, start + double2{40, 0}));
    frame();
    EXPECT_EQ(calls, "bcce");
    EXPECT_FALSE(gizmo->isDragging());
    EXPECT_EQ(gizmo->activeHandle(), -1);
    EXPECT_EQ(gizmo->hoverHandle(), -1);
    EXPECT_GT(target->getTransform()[3].x, 0.1);
    // Begin and end within one frame still tell both, in order.
    calls.clear();
    const double2 again = window(handlePoint({0.6, 0, 0}));
    ASSERT_TRUE(event(PickEvent::PRESS, again));
    ASSERT_TRUE(event(PickEvent::RELEASE, again));
    frame();
    EXPECT_EQ(calls, "be");
    EXPECT_FALSE(gizmo->isDragging());
}

TEST_F(GizmoTest, HandlesKeepTheirSizeOnScreen) {
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    struct Case {
        float width;
        double3 eye;
        double pixels;
    };
    for (const Case& c : {Case{1280, {0, 0, 10}, 160}, Case{1280, {0, 0, 40}, 160}, Case{2560, {0, 0, 10}, 256},
                          Case{2048, {0, 3, 25}, 256}}) {
        setWidth(c.width);
        look(c.eye);
        frame();
        const double2 o = window(handlePoint({0, 0, 0}));
        const double2 tip = window(handlePoint({1, 0, 0}));
        EXPECT_NEAR(length(tip - o), c.pixels, 1.0) << c.width << " " << c.eye.z;
    }
}

TEST_F(GizmoTest, TranslateAxisFollowsThePointer) {
    target->setTransform(mat4::translation(double3{1, 0.5, 0}));
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    const double3 grab = handlePoint({0.6, 0, 0});
    // The pointer moves to a point 1.5 further along X.
    dragOnce(window(grab), window(grab + double3{1.5, 0, 0}));
    const double3 moved = target->getTransform()[3].xyz;
    EXPECT_NEAR(moved.x, 2.5, 1e-5);
    EXPECT_NEAR(moved.y, 0.5, 1e-9);
    EXPECT_NEAR(moved.z, 0.0, 1e-9);
}

TEST_F(GizmoTest, AnAxisFacingTheCameraFollowsVerticalMotion) {
    // 15 degrees off the Z axis: Z points nearly at the camera.
    look({0, 10 * std::sin(M_PI / 12), 10 * std::cos(M_PI / 12)});
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    const double2 grab = window(handlePoint({0, 0, 0.7}));
    ASSERT_TRUE(event(PickEvent::PRESS, grab));
    EXPECT_EQ(gizmo->activeHandle(), 2);
    frame();
    ASSERT_TRUE(event(PickEvent::DRAG, grab + double2{25, 40}));
    frame();
    const double k = gizmo->getState().unitsPerNdc;
    // The axis points at the camera (sign -1): upward motion moves the target away along -Z.
    EXPECT_NEAR(target->getTransform()[3].z, -40.0 / 1280.0 * k, 1e-6);
    EXPECT_NEAR(target->getTransform()[3].x, 0.0, 1e-12);
    ASSERT_TRUE(event(PickEvent::RELEASE, grab + double2{25, 40}));
    frame();
}

TEST_F(GizmoTest, ScaleStaysPositiveAndFinite) {
    target->setTransform(mat4::rotation(0.5, double3{0, 0, 1}) * mat4::scaling(double3{2, 1, 1}));
    gizmo->attach(target);
    gizmo->setMode(Gizmo::SCALE);
    frame();
    // Uniform: the centre handle never shrinks the target, whichever way the pointer goes.
    const double2 centre = window(handlePoint({0, 0, 0}));
    dragOnce(centre, centre + double2{-30, -20});
    Gizmo::Decomposition d;
    ASSERT_TRUE(Gizmo::decomposeMatrix(target->getTransform(), d));
    EXPECT_GT(d.scale.x, 2.0);
    EXPECT_NEAR(d.scale.x / d.scale.y, 2.0, 1e-9);
    EXPECT_NEAR(d.scale.y, d.scale.z, 1e-9);

    // Dragging the X handle far back through the centre: the factor stops above 0, nothing turns to NaN.
    target->setTransform(mat4{});
    frame();
    const double3 grab = handlePoint({0.9, 0, 0});
    dragOnce(window(grab), window(grab - double3{5 * scale(), 0, 0}));
    const mat4 squeezed = target->getTransform();
    ASSERT_TRUE(finite(squeezed));
    EXPECT_GT(squeezed[0].x, 0.0);
    EXPECT_LT(squeezed[0].x, 1e-3);
    EXPECT_DOUBLE_EQ(squeezed[1].y, 1.0);
    // The next frames still place the gizmo from a usable transform.
    frame();
    EXPECT_TRUE(finite(gizmo->gizmoMatrix()));
}

TEST_F(GizmoTest, AShearedTargetKeepsItsShape) {
    // A rotated child of a non-uniformly scaled parent: its world transform has a shear.
    auto* parent = new Tulm::Node(context);
    parent->setTransform(mat4::scaling(double3{1, 3, 1}));
    target->setParent(parent);
    target->setTransform(mat4::translation(double3{0.5, 0, 0}) * mat4::rotation(M_PI / 4, double3{0, 0, 1}));
    const mat4 local = target->getTransform();
    const mat4 world = target->getWorldTransform();
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    frame();
    // A click without motion changes nothing.
    const double3 grab = handlePoint({0.6, 0, 0});
    ASSERT_TRUE(event(PickEvent::PRESS, window(grab)));
    frame();
    ASSERT_TRUE(event(PickEvent::RELEASE, window(grab)));
    frame();
    EXPECT_EQ(target->getTransform(), local);
    // A real move translates the world transform and keeps its linear part.
    dragOnce(window(grab), window(grab + double3{1, 0, 0}));
    const mat4 moved = target->getWorldTransform();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(moved[c][r], world[c][r], 1e-9) << c << " " << r;
        }
    }
    EXPECT_NEAR(moved[3].x - world[3].x, 1.0, 1e-5);
    EXPECT_NEAR(moved[3].y - world[3].y, 0.0, 1e-9);
    target->setParent(nullptr);
    context->destroy(parent);
}

TEST_F(GizmoTest, TheViewRingTurnsAboutTheViewAxis) {
    gizmo->attach(target);
    gizmo->setMode(Gizmo::ROTATE);
    frame();
    const double r = 0.9 * scale();
    const double2 from = window({r, 0, 0});
    ASSERT_TRUE(event(PickEvent::PRESS, from));
    EXPECT_EQ(gizmo->activeHandle(), 3);
    frame();
    ASSERT_TRUE(event(PickEvent::DRAG, window({0, r, 0})));
    frame();
    ASSERT_TRUE(event(PickEvent::RELEASE, window({0, r, 0})));
    frame();
    const mat4 turned = target->getTransform();
    EXPECT_NEAR(turned[0].x, 0.0, 1e-6);
    EXPECT_NEAR(turned[0].y, 1.0, 1e-6);
    EXPECT_NEAR(turned[2].z, 1.0, 1e-9);
    EXPECT_NEAR(length(turned[3].xyz), 0.0, 1e-9);
}

TEST_F(GizmoTest, OrientationsChooseTheAxes) {
    target->setTransform(mat4::rotation(0.6, double3{0, 1, 0}));
    look({3, 4, 10});
    gizmo->attach(target);
    gizmo->setMode(Gizmo::TRANSLATE);
    const mat4 camera = screen->getCamera()->getModelMatrix();
    const mat4 rotated = mat4::rotation(0.6, double3{0, 1, 0});
    struct Case {
        Gizmo::Orientation orientation;
        mat4 axes;
    };
    for (const Case& c : {Case{Gizmo::Orientation::World, mat4{}}, Case{Gizmo::Orientation::View, camera},
                          Case{Gizmo::Orientation::Local, rotated}}) {
        gizmo->setOrientation(c.orientation);
        EXPECT_EQ(gizmo->getOrientation(), c.orientation);
        frame();
        const double s = scale();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(length(gizmo->gizmoMatrix()[i].xyz / s - c.axes[i].xyz), 0.0, 1e-9) << i;
        }
    }
}

TEST_F(GizmoTest, ARingSeenEdgeOnTurnsWithMotionAcrossIt) {
    gizmo->attach(target);
    gizmo->setMode(Gizmo::ROTATE);
    frame();
    // The ring about X (handle 2) is a vertical line from a camera looking down -Z.
    const double2 grab = window(handlePoint({0, 0.3, 0}));
    ASSERT_TRUE(event(PickEvent::PRESS, grab));
    ASSERT_EQ(gizmo->activeHandle(), 2);
    frame();
    EXPECT_NE(gizmo->getState().sign, 0);
    auto angleAboutX = [&] {
        const mat4 m = target->getTransform();
        return std::atan2(m[1].z, m[1].y);
    };
    // A tenth of a normalised-device unit down the line (40 of 800 pixels): a tenth of a turn.
    ASSERT_TRUE(event(PickEvent::DRAG, grab + double2{0, -40}));
    frame();
    EXPECT_NEAR(angleAboutX(), -0.2 * M_PI, 1e-4);
    // Motion along the screen's other axis does not count.
    ASSERT_TRUE(event(PickEvent::DRAG, grab + double2{30, -40}));
    frame();
    EXPECT_NEAR(angleAboutX(), -0.2 * M_PI, 1e-4);
    // One and a quarter units: wrapped to a quarter turn.
    ASSERT_TRUE(event(PickEvent::DRAG, grab + double2{0, -500}));
    frame();
    EXPECT_NEAR(angleAboutX(), -0.5 * M_PI, 1e-4);
    ASSERT_TRUE(event(PickEvent::RELEASE, grab + double2{0, -500}));
    frame();
    EXPECT_NEAR(length(target->getTransform()[3].xyz), 0.0, 1e-9);
}

// A press on a handle through the screen's own input path (pick handler first, the orbit camera after it) moves
// the target and leaves the camera alone, also after the camera or the target moved since the gizmo was last
// picked: the handles the pick walk keeps must follow the gizmo.
TEST_F(GizmoTest, APressOnAHandleDragsTheTargetNotTheCamera) {
    struct Case {
        const char* what;
        double distance; // the camera's distance before the press
        double3 targetAt;
    };
    const Case cases[] = {
        {"nothing moved", 10.0, {0, 0, 0}},
        {"the camera zoomed out", 25.0, {0, 0, 0}},
        {"the target moved", 10.0, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        Tulm::Screen* view = new Tulm::Screen(context);
        view->setViewport(0, 0, 1280, 800);
        auto* camera = new Tulm::OrbitManipulatorY(view->getFilamentCamera());
        view->setCameraManipulator(camera);
        camera->setCustomProjection(mat4::frustum(-0.4, 0.4, -0.25, 0.25, 1.0, 1000.0), 1.0, 1000.0);
        camera->setPitch(M_PI / 2.0);
        camera->setDistance(10.0);
        camera->update();
        Tulm::PickHandler* picks = view->getPickHandler();
        picks->flags |= Tulm::PickHandler::ENABLED | Tulm::PickHandler::HOVER_PICKING;
        picks->addGesture(Tulm::Gesture::DRAG);
        view->getGestureHandler()->addDragRecognizer();
        auto* model = new Tulm::Node(context);
        model->setParent(view->getScene()->getRoot());
        Gizmo* handles = Gizmo::create(context);
        handles->setParent(view->getScene()->getRoot());
        handles->attach(model);
        handles->setMode(Gizmo::TRANSLATE);

        Tulm::InputManager input;
        auto step = [&](std::initializer_list<Tulm::InputRecord> records) {
            for (const auto& r : records) {
                input.push(r);
            }
            view->handleInput(input.buildState(), 0, 0.03f);
            visitor->begin(view);
            handles->accept(*visitor, 0.0f);
            handles->update();
        };
        auto onScreen = [&](const double3& world) {
            Tulm::PickRecord record;
            record.aim(view, 0.0, 0.0);
            const Tulm::PickRecord at = record.aimAt(world);
            return double2{at.ray().x, at.ray().y};
        };
        step({Tulm::InputRecord::makePosition(640, 400)});
        step({Tulm::InputRecord::makePosition(641, 400)}); // hovered once: the walk keeps the handles' box
        camera->setDistance(c.distance);
        camera->update();
        model->setTransform(mat4::translation(c.targetAt));
        step({Tulm::InputRecord::makePosition(640, 400)});
        step({Tulm::InputRecord::makePosition(641, 400)});

        const double3 grab = (handles->gizmoMatrix() * double4(0.6, 0.0, 0.0, 1.0)).xyz;
        const double2 from = onScreen(grab);
        const double2 to = onScreen(grab + double3{1.0, 0, 0});
        const auto before = camera->parameters();
        const auto x = [](const double2& p) { return float(p.x); };
        const auto y = [](const double2& p) { return float(p.y); };
        step({Tulm::InputRecord::makePosition(x(from), y(from))});
        step({Tulm::InputRecord::makeSetMask(Tulm::InputState::LEFT_BUTTON), GestureScript::down(0, x(from), y(from))});
        EXPECT_TRUE(handles->isDragging()) << c.what;
        step({GestureScript::move(0, x(to), y(to)), Tulm::InputRecord::makePosition(x(to), y(to))});
        step({GestureScript::up(0, x(to), y(to)), Tulm::InputRecord::makeClearMask(Tulm::InputState::LEFT_BUTTON)});
        step({});

        EXPECT_NEAR(model->getTransform()[3].x, c.targetAt.x + 1.0, 1e-3) << c.what << ": the target follows";
        EXPECT_EQ(camera->parameters().center, before.center) << c.what << ": the camera does not pan";
        EXPECT_EQ(camera->parameters().distance, before.distance) << c.what;
        context->destroy(handles);
        context->destroy(model);
        context->destroy(view);
    }
}
