/*
 * Tests how the studio carries UI windows from one host window to another, from the bare rules up
 * to drawn frames. The state machine is run on scripted inputs without a UI, and the geometry
 * helpers, the object pool and the placement requests are checked by value. The last tests
 * register windows with the one shared migrator and let it render into a headless ImGui frame,
 * moving the mouse through ImGui's IO. As that migrator outlives each test, the fixture resets it
 * before and after.
 */
#include "studio/core/GlobalContext.h"
#include "studio/shell/GrowingPool.h"
#include "studio/shell/MigrationMachine.h"
#include "studio/shell/WindowMigrator.h"

#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tulm::Studio::GlobalContext;
using Tulm::Studio::GrowingPool;
using Tulm::Studio::IntegrationUI::MigrationMachine;
using Tulm::Studio::IntegrationUI::WindowMigrator;

// One machine runs through the whole script, so each row starts in the state the row before it
// left; rows cannot be reordered or taken out on their own. run() returns the work to do as a bit
// mask, 0 for none.
TEST(MigrationMachine, StatesFollowTheScriptedMouse) {
    using M = MigrationMachine;
    struct Step {
        const char* what;
        M::Input input;
        const char* state;
        uint32_t steps;
    };
    M::Input moving;
    moving.movingListed = true;
    // The same input as `moving`: a window a little past the edge does not set farOutside, so the
    // machine cannot tell the two apart.
    M::Input near = moving;
    M::Input far = moving;
    far.farOutside = true;
    M::Input farOverHost = far;
    farOverHost.overHost = true;
    M::Input released;
    released.dragEnded = true;
    released.buttonUp = true;
    M::Input sole = moving;
    sole.soleWindowOfTemporary = true;
    // No flag is set, as in `idle`; the outcome differs only through the state, which stays
    // OutOut0 here and None there.
    M::Input dragging;
    M::Input overTarget;
    overTarget.dropTarget = true;
    M::Input idle;

    // A window that is alone in its temporary host starts in InOut0 and is torn off by the very
    // next input, although farOutside is not set; one in an ordinary host has to get far outside
    // first.
    const Step script[] = {
        {"nothing moves", idle, "None", 0},
        {"a window is held", moving, "Moving", M::StartMoving},
        {"10 units past the edge", near, "Moving", 0},
        {"released there", released, "None", M::EndMoving},
        {"held again", near, "Moving", M::StartMoving},
        {"16 units past the edge", far, "OutOut0", M::TearOff},
        {"dragged natively", dragging, "OutOut0", 0},
        {"released in empty space", released, "None", M::DropFinished | M::StopCapture},
        {"the only window of a temporary one", sole, "InOut0", M::StartMoving},
        {"torn off at once", moving, "OutOut0", M::TearOff},
        {"over a host window", overTarget, "None", M::DropOnHost},
        {"held in the host", moving, "Moving", M::StartMoving},
        {"out over another host", farOverHost, "None", M::MoveToHost},
    };
    M machine;
    for (const Step& step : script) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(machine.run(step.input), step.steps);
        EXPECT_STREQ(M::stateName(machine.state()), step.state);
    }
    EXPECT_TRUE(machine.capturing()) << "a drop onto a host hands the drag on";
    machine.setState(M::Moving);
    // In the fourth row the same release gave EndMoving alone, because nothing was captured then.
    EXPECT_EQ(machine.run(released), M::StopCapture | M::EndMoving);
    EXPECT_FALSE(machine.capturing());
}

TEST(MigrationMachine, NamesTheSixStatesAndNothingElse) {
    const char* names[] = {"None", "Moving", "InIn0", "InOut0", "OutOut0", "OutIn0"};
    for (int state = 0; state < 6; ++state) {
        EXPECT_STREQ(WindowMigrator::stateName(state), names[state]);
    }
    // -1 and 6 lie directly outside the valid range 0 to 5.
    for (int state : {-1, 6, 1000}) {
        EXPECT_STREQ(WindowMigrator::stateName(state), "Unknown") << state;
    }
}

TEST(WindowMigrator, OnlyMoreThanFifteenUnitsOutsideTearsOff) {
    // A window at (100, 50), 400 by 300.
    struct Case {
        float x, y;
        bool far;
    };
    // The limit itself is not far: x = 85 is 15 units left of the edge at 100 and stays, x = 84 is
    // 16 and tears off. The right edge is at 500 and the bottom at 350, so 516 and 366 are 16
    // units out as well.
    const Case cases[] = {
        {300, 200, false}, {90, 200, false},  {85, 200, false}, {84, 200, true},   {510, 200, false},
        {516, 200, true},  {300, 40, false},  {300, 34, true},  {300, 360, false}, {300, 366, true},
        {84, 34, true},    {500, 350, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowMigrator::isMouseFarOutside(c.x, c.y, 100, 50, 400, 300), c.far) << c.x << ", " << c.y;
    }
}

TEST(WindowMigrator, ResizingScalesByTheSizeRatioAndTheScaleChange) {
    struct Case {
        float oldSize[2], newSize[2], oldScale, newScale, factors[2];
    };
    // The factor is new size / old size * old scale / new scale: 800 / 400 * 1 / 2 = 1 in the
    // third row. An old scale of 0 counts as no change of scale, and an old size of 0 gives the
    // factor 1 instead of a division by zero.
    const Case cases[] = {
        {{400, 300}, {800, 300}, 0.0f, 1.0f, {2.0f, 1.0f}},
        {{400, 300}, {200, 600}, 1.0f, 1.0f, {0.5f, 2.0f}},
        // Moved to a screen of twice the density: the same window pixels are half the units.
        {{400, 300}, {800, 600}, 1.0f, 2.0f, {1.0f, 1.0f}},
        {{0, 300}, {800, 600}, 0.0f, 1.0f, {1.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        float factors[2];
        WindowMigrator::resizeFactors(c.oldSize, c.newSize, c.oldScale, c.newScale, factors);
        EXPECT_FLOAT_EQ(factors[0], c.factors[0]);
        EXPECT_FLOAT_EQ(factors[1], c.factors[1]);
    }
}

TEST(GrowingPool, DoublesWhenEmptyAndReusesTheLastReleasedFirst) {
    int made = 0;
    std::vector<int*> taken;
    // Each object holds its creation number, so its value tells which batch it came from. The
    // second callback sees every acquire().
    GrowingPool<int> pool(
        WindowMigrator::kInitialPoolSize, [&made] { return std::make_unique<int>(made++); },
        [&taken](int* object) { taken.push_back(object); });
    EXPECT_EQ(pool.capacity(), 16u);
    EXPECT_EQ(made, 16);
    std::vector<int*> open;
    for (int i = 0; i < 16; ++i) {
        open.push_back(pool.acquire());
    }
    EXPECT_EQ(pool.capacity(), 16u);
    int* seventeenth = pool.acquire();
    ASSERT_NE(seventeenth, nullptr);
    EXPECT_EQ(pool.capacity(), 32u);
    EXPECT_EQ(*seventeenth, 16) << "the first of the new objects comes first";
    pool.release(open[3]);
    pool.release(open[7]);
    EXPECT_EQ(pool.acquire(), open[7]);
    EXPECT_EQ(pool.acquire(), open[3]);
    // Of the 16 objects added by growing, 15 are still free after the seventeenth was taken; this
    // one makes 16, and releasing it twice must not make 17.
    pool.release(open[5]);
    pool.release(open[5]);
    EXPECT_EQ(pool.freeCount(), 15u + 1u) << "a second release of the same object changes nothing";
    EXPECT_EQ(made, 32) << "released objects are never made again";
    // 16 acquires, the seventeenth and the two reused objects: 16 + 1 + 2 = 19.
    EXPECT_EQ(taken.size(), 19u);
}

// Without `replace`, a request of kind 1 holds against a later one of kind 2, and the first dock
// id against a second; with it, the last caller wins.
TEST(WindowMigratorDescriptor, AnExplicitRequestStaysUnlessForcePlacementIsSet) {
    WindowMigrator::Descriptor window;
    window.requestPosition(1, 10, 20);
    window.requestPosition(2, 2, 2);
    window.requestSize(1, 300, 200);
    window.requestSize(2, 2, 2);
    window.setDockId(7);
    window.setDockId(9);
    EXPECT_EQ(window.positionKind, 1);
    EXPECT_FLOAT_EQ(window.position[0], 10);
    EXPECT_EQ(window.sizeKind, 1);
    EXPECT_FLOAT_EQ(window.size[1], 200);
    EXPECT_EQ(window.dockId, 7u);
    window.replace = true;
    window.requestPosition(2, 2, 3);
    window.requestSize(2, 0.5f, 0.25f);
    window.setDockId(9);
    EXPECT_EQ(window.positionKind, 2);
    EXPECT_FLOAT_EQ(window.position[1], 3);
    EXPECT_EQ(window.sizeKind, 2);
    EXPECT_FLOAT_EQ(window.size[0], 0.5f);
    EXPECT_EQ(window.dockId, 9u);
}

class WindowMigratorUI : public ::testing::Test {
protected:
    void SetUp() override {
        migrator.reset();
        global->uiScreen = reinterpret_cast<Tulm::UI::ScreenUI*>(this); // only compared, never used
        migrator.init(nullptr);
        migrator.addHostScreen(global->uiScreen);
    }
    void TearDown() override {
        migrator.reset();
        // The pointer stood for this fixture, which is about to go.
        global->uiScreen = nullptr;
    }
    WindowMigrator::Descriptor* add(const char* label, ImVec2 at) {
        WindowMigrator::Descriptor* window = migrator.registerWindow(
            [label](Tulm::UI::ScreenUI*, int64_t) {
                ImGui::Begin(label);
                ImGui::End();
            },
            label, nullptr, nullptr);
        window->requestPosition(1, at.x, at.y);
        window->requestSize(1, 200, 100);
        return window;
    }
    void frame() {
        ui.frame([this] { migrator.render(global->uiScreen); });
    }
    const ImGuiWindow* shown(const char* label) const { return ImGui::FindWindowByName(label); }

    WindowMigrator& migrator = WindowMigrator::instance();
    GlobalContext* global = GlobalContext::Instance();
    HeadlessUI ui;
};

TEST_F(WindowMigratorUI, AWindowHeldByItsTitleIsMovingUntilReleased) {
    add("Tools###window.a", ImVec2(100, 100));
    add("Other###window.b", ImVec2(400, 300));
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(150, 108);
    // A frame with the mouse resting on the title bar, so that the window is already hovered when
    // the button goes down.
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MousePos = ImVec2(170, 120);
    frame();
    EXPECT_STREQ(WindowMigrator::stateName(migrator.migrationState()), "Moving");
    io.MouseDown[0] = false;
    frame();
    EXPECT_STREQ(WindowMigrator::stateName(migrator.migrationState()), "None");
    // Dragged from x = 150 to 170, so the window goes from 100 to 120.
    EXPECT_FLOAT_EQ(shown("Tools###window.a")->Pos.x, 120.0f) << "moving inside its window changes nothing else";
}

TEST_F(WindowMigratorUI, RelativeRequestsScaleAFloatingWindowOnce) {
    WindowMigrator::Descriptor* window = add("Tools###window.a", ImVec2(100, 50));
    frame();
    frame();
    // Accepted without `replace` because the frames before it used up the explicit request. Kind 2
    // multiplies: 200 x 100 becomes 400 x 50, and x = 100 becomes 200. The second frame afterwards
    // would double the width again to 800 if the request were not cleared.
    window->requestSize(2, 2.0f, 0.5f);
    window->requestPosition(2, 2.0f, 1.0f);
    frame();
    frame();
    const ImGuiWindow* drawn = shown("Tools###window.a");
    ASSERT_NE(drawn, nullptr);
    EXPECT_NEAR(drawn->Size.x, 400.0f, 0.5f);
    EXPECT_NEAR(drawn->Size.y, 50.0f, 0.5f);
    EXPECT_NEAR(drawn->Pos.x, 200.0f, 0.5f);
    EXPECT_NEAR(drawn->Pos.y, 50.0f, 0.5f);
    EXPECT_EQ(window->sizeKind, 0);
    EXPECT_EQ(window->positionKind, 0);
}
