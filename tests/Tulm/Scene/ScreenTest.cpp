// Screens on the no-op back end: share groups, viewports and projections, hit tests and pointer capture.
#include "Tulm/Scene/Screen.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"

#include "SharedContext.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using filament::math::mat4;

// Counts the calls that arrive through the root and then forwards them, so the screen still does
// its normal work.
class CountingScreen : public Tulm::Screen {
public:
    CountingScreen(Tulm::Context* context, Tulm::Screen* shareWith) : Screen(context, shareWith) {}
    void prepare() override {
        ++prepared;
        Screen::prepare();
    }
    void render() override {
        ++rendered;
        Screen::render();
    }
    int prepared = 0;
    int rendered = 0;
};

// Destroys the screens that make() registered. A screen that a test destroys itself must be
// created with new instead, or TearDown would destroy it a second time.
class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (Tulm::Screen* s : made) {
            sharedContext()->destroy(s);
        }
    }
    Tulm::Screen* make() {
        made.push_back(new Tulm::Screen(sharedContext()));
        return made.back();
    }
    std::vector<Tulm::Screen*> made;
};

using Screen = ScreenTest;

TEST_F(Screen, AShareGroupIsPreparedAndRenderedWithItsRoot) {
    Tulm::Screen* root = make();
    // Built through the constructor because the group member has to be the counting type; passing
    // root as the screen to share with puts it in root's group.
    auto* second = new CountingScreen(sharedContext(), root);
    EXPECT_EQ(second->contextIndex, root->contextIndex);
    EXPECT_EQ(second->groupIndex, 1);
    EXPECT_EQ(second->getScene()->getRoot(), root->getScene()->getRoot());
    EXPECT_EQ(root->getSubScreen(1), second);
    EXPECT_EQ(second->getSubScreen(0), root);
    EXPECT_THROW(root->getSubScreen(2), std::out_of_range);

    // A screen inherits one flags field from Base and another from InputHandler, so the name has
    // to be qualified.
    root->Base::flags &= ~Tulm::Base::ACTIVE;
    root->prepare();
    root->render();
    EXPECT_EQ(second->prepared, 1) << "even while the root is inactive";
    EXPECT_EQ(second->rendered, 1);
    EXPECT_EQ(root->changeSignature(), 0u);
    EXPECT_NE(second->changeSignature(), 0u);
    // A group screen deleted first leaves its root's list.
    sharedContext()->destroy(second);
    // The one left is the root, which is a member of its own group list.
    EXPECT_EQ(root->groupScreens().size(), 1u);

    // A root deleted first takes its group with it.
    auto* other = new Tulm::Screen(sharedContext());
    Tulm::Screen* member = other->createShared();
    sharedContext()->destroy(other);
    // Only the pointer's value is looked up; member is already destroyed and must not be
    // dereferenced.
    EXPECT_FALSE(sharedContext()->isLive(member));
}

TEST_F(Screen, ViewportRoundingAndProjection) {
    Tulm::Screen* s = make();
    s->getCamera()->getCamera()->setProjection(60.0, 1.0, 0.5, 100.0);
    // Fractions round to whole pixels: 10.5 to 11, 100.4 to 100 and 50.6 to 51.
    s->setViewport({10.5f, 0.0f, 100.4f, 50.6f}, {});
    EXPECT_EQ(s->viewport(), (filament::math::float4{11, 0, 100, 51}));

    const mat4 before = s->getCamera()->getProjection();
    // This rounds to the same 11, 0, 100, 51, so the call stops there and the 90 degrees are not
    // applied. The comparison is made on rounded values.
    s->setViewport({10.6f, 0.0f, 100.0f, 51.0f}, {0, Tulm::Screen::VERTICAL, 90.0});
    EXPECT_EQ(s->getCamera()->getProjection(), before) << "an unchanged rectangle changes nothing";

    struct Case {
        int32_t projection;
        int32_t direction;
        float w, h;
        double m00, m11;
    };
    // fov 90: the half extent at the near plane equals the near distance.
    const double d = std::sqrt(1.0 + 4.0);
    // In perspective m00 is n over the half width and m11 is n over the half height. At 200 x 100,
    // a vertical angle gives half extents 2n and n, so 0.5 and 1; a horizontal one gives n and n /
    // 2, so 1 and 2. ADAPTIVE applies the angle to the longer side.
    const Case cases[] = {
        {0, Tulm::Screen::VERTICAL, 200, 100, 0.5, 1.0},   {0, Tulm::Screen::HORIZONTAL, 200, 100, 1.0, 2.0},
        {0, Tulm::Screen::ADAPTIVE, 200, 100, 1.0, 2.0},   {0, Tulm::Screen::ADAPTIVE, 100, 200, 2.0, 1.0},
        {0, Tulm::Screen::DIAGONAL, 200, 100, d / 2.0, d}, {1, Tulm::Screen::VERTICAL, 202, 101, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        s->setViewport({0, 0, c.w, c.h}, {c.projection, c.direction, 90.0});
        const mat4 p = s->getCamera()->getProjection();
        EXPECT_NEAR(p[0][0], c.m00, 1e-6) << c.projection << "/" << c.direction;
        EXPECT_NEAR(p[1][1], c.m11, 1e-6) << c.projection << "/" << c.direction;
        EXPECT_EQ(s->getCamera()->isOrthographic(), c.projection == 1);
        // Several cases share 200 x 100, and an unchanged rectangle is skipped, so the next case
        // would see the previous projection without this reset.
        s->setViewport(1, 1, 1, 1);
    }

    // An empty rectangle sets the viewport and keeps a finite projection.
    const mat4 kept = s->getCamera()->getProjection();
    // A height of 0 has no usable aspect ratio.
    s->setViewport({0, 0, 300, 0}, {0, Tulm::Screen::VERTICAL, 60.0});
    EXPECT_EQ(s->viewport(), (filament::math::float4{0, 0, 300, 0}));
    EXPECT_EQ(s->getCamera()->getProjection(), kept);
}

TEST_F(Screen, ContainsIsInclusiveAndNeedsActiveAndInput) {
    Tulm::Screen* s = make();
    s->setViewport(10, 20, 100, 50);
    EXPECT_TRUE(s->contains(10, 20));
    // The far corner is 10 + 100 and 20 + 50, and still counts as inside.
    EXPECT_TRUE(s->contains(110, 70));
    EXPECT_FALSE(s->contains(110.5f, 70));
    EXPECT_FALSE(s->contains(9.9f, 30));
    s->Base::flags &= ~Tulm::Base::INPUT_ENABLED;
    EXPECT_FALSE(s->contains(50, 30));
    // Restored first, so that the last check fails on ACTIVE alone.
    s->Base::flags |= Tulm::Base::INPUT_ENABLED;
    s->Base::flags &= ~Tulm::Base::ACTIVE;
    EXPECT_FALSE(s->contains(50, 30));
}

TEST_F(Screen, CaptureFollowsThePressAndBlocksTheScreenBelow) {
    Tulm::Screen* top = make();
    Tulm::Screen* below = make();
    top->setViewport(0, 0, 100, 100);
    below->setViewport(0, 0, 200, 200);
    auto deliver = [&](float x, float y, bool firstDown) {
        Tulm::InputState s;
        s.position = {x, y};
        s.frameFlags = firstDown ? Tulm::InputState::FIRST_DOWN : 0;
        top->handleInput(s, 0, 0.016f);
        // The lower screen learns what the upper one did from these flags, so top has to handle
        // the input first.
        below->handleInput(s, static_cast<Tulm::InputHandler*>(top)->flags, 0.016f);
    };
    auto flagsOf = [](Tulm::Screen* s) { return static_cast<Tulm::InputHandler*>(s)->flags; };

    deliver(50, 50, true);
    EXPECT_TRUE(flagsOf(top) & Tulm::InputHandler::CAPTURE);
    EXPECT_TRUE(flagsOf(top) & Tulm::Screen::POINTER_OVER);
    EXPECT_TRUE(flagsOf(top) & Tulm::Screen::POINTER_INSIDE);
    EXPECT_FALSE(flagsOf(below) & Tulm::InputHandler::CAPTURE);
    EXPECT_FALSE(flagsOf(below) & Tulm::Screen::POINTER_OVER);
    // The pointer lies within this rectangle too, but the screen above has taken it: INSIDE is
    // pure geometry, OVER also needs the pointer to be free.
    EXPECT_TRUE(flagsOf(below) & Tulm::Screen::POINTER_INSIDE);

    deliver(150, 150, false);
    EXPECT_TRUE(flagsOf(top) & Tulm::InputHandler::CAPTURE) << "dragged out, still held";
    EXPECT_FALSE(flagsOf(top) & Tulm::Screen::POINTER_INSIDE);

    // One delivery moves the capture: top lets go because the press is outside its 100 x 100, and
    // below, which covers 200 x 200, then sees top's cleared flag and takes it.
    deliver(150, 150, true);
    EXPECT_FALSE(flagsOf(top) & Tulm::InputHandler::CAPTURE) << "a new press outside";
    EXPECT_TRUE(flagsOf(below) & Tulm::InputHandler::CAPTURE);
}

} // namespace
