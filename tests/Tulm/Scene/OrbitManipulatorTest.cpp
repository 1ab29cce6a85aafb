// Orbit rigs on the no-op back end: composed poses, setters and ranges, wheel and gestures, taking poses apart.
#include "Tulm/Scene/OrbitManipulator.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Event/Event.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Input/Gesture.h"
#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Screen.h"

#include "SharedContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using namespace filament::math;
using Tulm::OrbitManipulatorX;
using Tulm::OrbitManipulatorY;
using Tulm::OrbitManipulatorZ;

constexpr double kPi = 3.14159265358979323846;

// The tolerance is absolute and applied per component. The default of 1e-5 suits expected values
// written with five decimals; tests that compare against computed values pass a tighter one such
// as 1e-9.
void expectNear(const double3& a, const double3& b, double tolerance = 1e-5) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A screen of 800 by 800 pixels whose camera object is an orbit rig with a 90-degree frustum.
template <typename M>
class Rig {
public:
    // The rig is built on the screen's own camera, so the screen has to exist first. The frustum
    // has its near plane at 1 and reaches 1 up and down, which gives 45 degrees either side of the
    // axis. Only the horizontal extent is multiplied by the aspect, so pixels stay square in a
    // 1200 by 800 viewport too.
    Rig(float width = 800.0f, float height = 800.0f) {
        screen = new Tulm::Screen(sharedContext());
        screen->setViewport(0.0f, 0.0f, width, height);
        orbit = new M(screen->getFilamentCamera());
        screen->setCameraManipulator(orbit);
        const double aspect = double(width) / double(height);
        orbit->setCustomProjection(mat4::frustum(-aspect, aspect, -1.0, 1.0, 1.0, 100.0), 1.0, 100.0);
    }
    // Only the screen is destroyed here. The manipulator was handed to it in the constructor and
    // is not deleted separately, so neither pointer may be used after the Rig is gone.
    ~Rig() { sharedContext()->destroy(screen); }

    // Hands a finished gesture straight to the manipulator, without going through gesture
    // recognition. Positions are in viewport pixels, and the return value is the manipulator's own
    // answer on whether it took the gesture.
    bool drag(uint16_t mask, float2 from, float2 to) {
        Tulm::Gesture g;
        g.type = Tulm::Gesture::DRAG;
        g.mask = mask;
        g.previous[0].x = from.x;
        g.previous[0].y = from.y;
        g.current[0].x = to.x;
        g.current[0].y = to.y;
        return orbit->receive(*screen, *screen->getGestureHandler(), g);
    }
    // The a points are the two fingers before the move and the b points the same fingers after it.
    // Index 0 and index 1 must stay the same finger in both pairs, or the move would also read as
    // a half turn.
    bool twoFingers(uint16_t type, float2 a1, float2 a2, float2 b1, float2 b2) {
        Tulm::Gesture g;
        g.type = type;
        g.previous[0].x = a1.x, g.previous[0].y = a1.y;
        g.previous[1].x = a2.x, g.previous[1].y = a2.y;
        g.current[0].x = b1.x, g.current[0].y = b1.y;
        g.current[1].x = b2.x, g.current[1].y = b2.y;
        return orbit->receive(*screen, *screen->getGestureHandler(), g);
    }

    Tulm::Screen* screen;
    M* orbit;
};

TEST(OrbitManipulator, DefaultPosesPerUpAxis) {
    // The matrix is read by columns: 0 to 2 are the camera's right, up and backward axes, and 3 is
    // its position. The camera looks along the negative of column 2.
    auto check = [](const mat4& m, double3 position, double3 right, double3 up, double3 backward) {
        expectNear(m[3].xyz, position);
        expectNear(m[0].xyz, right);
        expectNear(m[1].xyz, up);
        expectNear(m[2].xyz, backward);
    };
    {
        Rig<OrbitManipulatorY> r;
        // With the centre at the origin and a default distance of 8, the position is 8 times the
        // backward axis: 8 * (0, 0, 1) here, and 8 * (0, -1, 0) for the two rigs below.
        check(r.orbit->getModelMatrix(), {0, 0, 8}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    }
    {
        Rig<OrbitManipulatorZ> r;
        check(r.orbit->getModelMatrix(), {0, -8, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    }
    {
        Rig<OrbitManipulatorX> r;
        check(r.orbit->getModelMatrix(), {0, -8, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0});
    }
}

TEST(OrbitManipulator, NamedParametersComposeThePose) {
    Rig<OrbitManipulatorY> r;
    EXPECT_TRUE(r.orbit->setParameter("pitch", 0.3));
    EXPECT_TRUE(r.orbit->setParameter("yaw", 0.7));
    EXPECT_TRUE(r.orbit->setParameter("elevation", 2.0));
    EXPECT_TRUE(r.orbit->setParameter("distance", 5.0));
    EXPECT_TRUE(r.orbit->setParameter("center", double3{1, 2, 3}));
    EXPECT_TRUE(r.orbit->isDirty());
    // Reading the matrix composes the pending parameters, which is why the rig is dirty before
    // this call and no longer dirty after it.
    const mat4 m = r.orbit->getModelMatrix();
    // Backward is (sin pitch * sin yaw, cos pitch, sin pitch * cos yaw). For 0.3 and 0.7 that is
    // 0.29552 * 0.64422 = 0.19038, then 0.95534, then 0.29552 * 0.76484 = 0.22603.
    expectNear(m[2].xyz, {0.19038, 0.95534, 0.22603});
    expectNear(m[0].xyz, {0.76484, 0.0, -0.64422});
    // Position is centre plus elevation along the up axis plus distance times backward. For y: 2 +
    // 2 + 5 * 0.95534 = 8.77668.
    expectNear(m[3].xyz, {1.95190, 8.77668, 4.13013});
    EXPECT_FALSE(r.orbit->isDirty());
    EXPECT_FALSE(r.orbit->setParameter("no such name", 1.0));
    double value = 0.0;
    EXPECT_TRUE(r.orbit->getParameter("distance", value));
    EXPECT_EQ(value, 5.0);
}

TEST(OrbitManipulator, WrappingAndRanges) {
    struct Case {
        const char* what;
        void (*apply)(OrbitManipulatorY&);
        double pitch, yaw, distance;
        double2 pitchRange;
    };
    // A quarter turn is the default pitch, so it is the expected value in rows that leave pitch
    // alone.
    const double half = kPi / 2.0;
    // Each row makes one call and lists the complete expected state, so a side effect on another
    // parameter fails too. Yaw wraps by a full turn, 7 - 2 * pi = 0.71681, while pitch and
    // distance clamp to their range: a distance of 8 becomes 10 under the range 10 to 20.
    const Case cases[] = {
        {"pitch 4 clamps to pi", [](OrbitManipulatorY& o) { o.setPitch(4.0); }, kPi, 0.0, 8.0, {0, kPi}},
        {"yaw 7 wraps", [](OrbitManipulatorY& o) { o.setYaw(7.0); }, half, 0.7168146928204138, 8.0, {0, kPi}},
        {"yaw -7 wraps", [](OrbitManipulatorY& o) { o.setYaw(-7.0); }, half, -0.7168146928204138, 8.0, {0, kPi}},
        {"pitch range limited to [0, pi]",
         [](OrbitManipulatorY& o) { o.setParameter("pitchRangeInDegrees", double2{-10, 200}); }, half, 0.0, 8.0,
         {0, kPi}},
        {"inverted range ignored", [](OrbitManipulatorY& o) { o.setParameter("distanceRange", double2{5, 2}); },
         half, 0.0, 8.0, {0, kPi}},
        {"range moves the value", [](OrbitManipulatorY& o) { o.setParameter("distanceRange", double2{10, 20}); },
         half, 0.0, 10.0, {0, kPi}},
        {"narrow pitch range clamps", [](OrbitManipulatorY& o) { o.setPitchRange(0.1, 0.2); }, 0.2, 0.0, 8.0,
         {0.1, 0.2}},
        {"NaN is refused", [](OrbitManipulatorY& o) { o.setParameter("distance", std::nan("")); }, half, 0.0, 8.0,
         {0, kPi}},
        {"delta names add", [](OrbitManipulatorY& o) { o.setParameter("deltaYawInDegrees", 90.0); }, half, half, 8.0,
         {0, kPi}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig<OrbitManipulatorY> r;
        c.apply(*r.orbit);
        const auto& p = r.orbit->parameters();
        EXPECT_NEAR(p.pitch, c.pitch, 1e-12);
        EXPECT_NEAR(p.yaw, c.yaw, 1e-12);
        EXPECT_EQ(p.distance, c.distance);
        EXPECT_EQ(p.pitchRange.x, c.pitchRange.x);
        EXPECT_EQ(p.pitchRange.y, c.pitchRange.y);
    }
}

TEST(OrbitManipulator, WheelZoom) {
    struct Case {
        float wheel;
        uint16_t mask;
        bool over;
        bool result;
        double distance;
    };
    // Starting from 8, a wheel step of 10 divides the distance by 1.15 and -100 doubles it. The
    // same step of 10 with mask bit 0x20 halves it. Zero and NaN leave the distance alone but
    // still count as handled; with the pointer elsewhere the input is refused.
    const Case cases[] = {
        {10.0f, 0, true, true, 6.956521739130435},
        {-100.0f, 0, true, true, 16.0},
        {10.0f, 0x20, true, true, 4.0},
        {0.0f, 0, true, true, 8.0},
        {std::nanf(""), 0, true, true, 8.0},
        {10.0f, 0, false, false, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wheel);
        Rig<OrbitManipulatorY> r;
        Tulm::InputState state;
        state.wheel.dy = c.wheel;
        state.mask = c.mask;
        // The hover flag is set by hand because no pointer events are sent. The qualified name
        // selects the flags member of the InputHandler base.
        r.screen->Tulm::InputHandler::flags = c.over ? Tulm::Screen::POINTER_OVER : 0;
        EXPECT_EQ(r.orbit->receive(*r.screen, state, 0.016f), c.result);
        EXPECT_NEAR(r.orbit->parameters().distance, c.distance, 1e-12);
    }
}

TEST(OrbitManipulator, DragRotatesWithMiddleOrCtrlAndPansWithLeft) {
    for (uint16_t mask : {uint16_t(0x4), uint16_t(0x8)}) {
        Rig<OrbitManipulatorY> r(1200.0f, 800.0f);
        EXPECT_TRUE(r.drag(mask, {500, 400}, {560, 400}));
        // One viewport width is a full turn: -2 * pi * 60 / 1200 = -0.31416. The viewport is not
        // square, so dividing by the height instead would give -0.47124 and fail.
        EXPECT_DOUBLE_EQ(r.orbit->parameters().yaw, -0.3141592653589793);
        EXPECT_DOUBLE_EQ(r.orbit->parameters().pitch, kPi / 2.0);
    }
    // From above, a left drag keeps the ground point under the pointer: the centre moves against the drag.
    Rig<OrbitManipulatorY> r;
    // Pitch 0 puts the eye 8 units straight above the centre. The view then spans 16 units over
    // 800 pixels, so the 50-pixel drag below is 1 unit.
    r.orbit->setPitch(0.0);
    EXPECT_TRUE(r.drag(0x1, {400, 400}, {450, 400}));
    EXPECT_EQ(r.orbit->parameters().yaw, 0.0);
    expectNear(r.orbit->parameters().center, {-1.0, 0.0, 0.0});
    // Gestures from something that is not a screen are refused.
    struct NotAScreen : Tulm::InputHandler {
        bool contains(float, float) const override { return true; }
        bool handleInput(const Tulm::InputState&, uint32_t, float) override { return true; }
    } other;
    Tulm::GestureHandler handler;
    Tulm::Gesture g;
    g.type = Tulm::Gesture::DRAG;
    // This mask rotated the rig above, so the refusal comes from the handler's type and not from
    // the button.
    g.mask = 0x4;
    EXPECT_FALSE(r.orbit->receive(other, handler, g));
    EXPECT_EQ(r.orbit->parameters().yaw, 0.0);
}

TEST(OrbitManipulator, PinchScalesAboutTheFingers) {
    // Looking straight down from 8 units with a 90-degree view: 50 pixels off centre is 1 unit on the ground.
    Rig<OrbitManipulatorY> r;
    r.orbit->setPitch(0.0);
    // The finger span grows from 100 to 150 pixels, a scale of 1.5 that divides the distance. The
    // midpoint stays at (400, 400) and the fingers keep their direction, so centre and yaw must
    // not move.
    EXPECT_TRUE(r.twoFingers(Tulm::Gesture::PINCH, {350, 400}, {450, 400}, {325, 400}, {475, 400}));
    EXPECT_NEAR(r.orbit->parameters().distance, 8.0 / 1.5, 1e-9);
    expectNear(r.orbit->parameters().center, {0, 0, 0});
    EXPECT_NEAR(r.orbit->parameters().yaw, 0.0, 1e-12);
    // Coincident fingers have no scale: nothing changes.
    EXPECT_TRUE(r.twoFingers(Tulm::Gesture::PINCH, {400, 400}, {400, 400}, {325, 400}, {475, 400}));
    EXPECT_NEAR(r.orbit->parameters().distance, 8.0 / 1.5, 1e-9);
}

TEST(OrbitManipulator, ComposeAndDecomposeRoundTrip) {
    struct Case {
        double pitch, yaw, elevation, distance;
        double3 center;
    };
    // A pose holds only the sum of centre height and elevation, so the centres here have height 0.
    // In the last row the view is level and never crosses a horizontal plane, so the pose alone
    // cannot tell the distance; the expected 8 is what the rig already had.
    const Case cases[] = {
        {0.3, 0.7, 2.0, 5.0, {1, 0, 3}},
        {1.2, -2.5, 0.0, 30.0, {-4, 0, 9}},
        {2.9, 3.0, -1.5, 2.0, {0, 0, 0}},
        {kPi / 2.0, 1.0, 0.0, 8.0, {5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        Rig<OrbitManipulatorY> a;
        a.orbit->setPitch(c.pitch);
        a.orbit->setYaw(c.yaw);
        a.orbit->setElevation(c.elevation);
        a.orbit->setDistance(c.distance);
        a.orbit->setCenter(c.center);
        const mat4 pose = a.orbit->getModelMatrix();
        a.orbit->setModelMatrix(pose);
        const mat4 back = a.orbit->getModelMatrix();
        for (int i = 0; i < 4; ++i) {
            expectNear(back[i].xyz, pose[i].xyz, 1e-9);
        }
        const auto& p = a.orbit->parameters();
        EXPECT_NEAR(p.pitch, c.pitch, 1e-9);
        EXPECT_NEAR(p.yaw, c.yaw, 1e-9);
        EXPECT_NEAR(p.distance, c.distance, 1e-9);
        expectNear(p.center, c.center, 1e-9);
    }
}

TEST(OrbitManipulator, PoseLookingAwayIsTurnedAround) {
    Rig<OrbitManipulatorY> r;
    // At (0, -5, 0) looking straight down, away from the ground above it.
    mat4 m;
    // Backward is +y, so the view direction is -y while the ground lies above the eye. No point in
    // front of the camera could serve as an orbit centre.
    m[0] = double4(1, 0, 0, 0);
    m[1] = double4(0, 0, -1, 0);
    m[2] = double4(0, 1, 0, 0);
    m[3] = double4(0, -5, 0, 1);
    r.orbit->setModelMatrix(m);
    double pitch = 0.0;
    // Setting a matrix only stores it. Reading a parameter does not trigger the decomposition, so
    // the default pitch is still seen until update() runs.
    r.orbit->getParameter("pitch", pitch);
    EXPECT_DOUBLE_EQ(pitch, kPi / 2.0); // not taken apart yet
    r.orbit->update();
    const auto& p = r.orbit->parameters();
    // Pitch pi makes backward (0, -1, 0), and 5 times that from the origin gives the original
    // position (0, -5, 0). The eye stays put and the view makes a half turn about its own up axis.
    EXPECT_NEAR(p.pitch, kPi, 1e-9);
    // Yaw of pi and of -pi are the same heading, so either sign is accepted.
    EXPECT_NEAR(std::abs(p.yaw), kPi, 1e-9);
    EXPECT_NEAR(p.distance, 5.0, 1e-9);
    expectNear(p.center, {0, 0, 0}, 1e-9);
    expectNear(r.orbit->getModelMatrix()[3].xyz, {0, -5, 0}, 1e-9);
}

TEST(OrbitManipulator, TapsPostTheGroundPoint) {
    Rig<OrbitManipulatorY> r;
    Tulm::EventManager* events = sharedContext()->getEventManager();
    // Removals queued by earlier tests' screens take effect first.
    events->dispatch();
    std::vector<std::pair<uint16_t, double3>> seen;
    for (uint16_t type : {uint16_t(21001), uint16_t(21002)}) {
        auto* h = Tulm::EventManager::EventHandlerPool::acquire();
        h->target = r.screen;
        h->type = type;
        // The callback keeps a reference to the local vector, so the handlers must be gone before
        // the test returns. A failed ASSERT leaves just this callback; the size checks after each
        // dispatch then catch the missing entry. Kind is checked before the cast to double3.
        h->setCallable([&seen](Tulm::Base*, Tulm::Event* e) {
            Tulm::Parcel* parcel = e->parcel();
            ASSERT_NE(parcel, nullptr);
            ASSERT_EQ(parcel->kind(), 16);
            seen.emplace_back(e->type, *static_cast<double3*>(parcel->data()));
        });
        events->addHandler(h, 0, r.screen, type);
    }
    // Only the current position of the first finger is filled in. Events raised by a tap reach the
    // handlers at the next dispatch(), not during this call.
    auto tap = [&](uint16_t type, uint16_t mask, float x, float y) {
        Tulm::Gesture g;
        g.type = type;
        g.mask = mask;
        g.current[0].x = x;
        g.current[0].y = y;
        return r.orbit->receive(*r.screen, *r.screen->getGestureHandler(), g);
    };
    EXPECT_TRUE(tap(Tulm::Gesture::MULTIPLE_TAP, 0x1, 400, 400));
    EXPECT_TRUE(tap(Tulm::Gesture::TAP, 0x1, 400, 400));
    // The gesture is still accepted but posts nothing, which is why three taps yield two entries.
    EXPECT_TRUE(tap(Tulm::Gesture::TAP, 0x4, 400, 400)); // no pick with the middle button
    events->dispatch();
    // Delivered in type order.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 21001);
    EXPECT_EQ(seen[1].first, 21002);
    // At the default pitch the eye is at (0, 0, 8) and the middle ray runs inside the ground
    // plane, so it has no single crossing. The expected point is the orbit centre.
    expectNear(seen[1].second, {0, 0, 0}, 1e-6);

    // Double tap to centre: the centre moves to the tapped ground point.
    seen.clear();
    r.orbit->setParameter("useDoubleTapToCenter", true);
    // Tilting the view down gives the ray a real crossing with the ground, and tapping off the
    // middle makes the new centre differ from the old one.
    r.orbit->setPitch(0.5);
    EXPECT_TRUE(tap(Tulm::Gesture::MULTIPLE_TAP, 0x1, 500, 300));
    events->dispatch();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].second.y, 0.0, 1e-9);
    expectNear(r.orbit->parameters().center, seen[0].second, 1e-9);
    // The event manager is shared with other tests and removal is queued, so a further dispatch is
    // needed to drop the handlers while the vector and the screen still exist.
    events->removeTarget(r.screen);
    events->dispatch();
}

} // namespace
