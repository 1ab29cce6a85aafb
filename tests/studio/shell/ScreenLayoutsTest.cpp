/*
 * Checks how a layout mode, the screen area and the output size turn into viewports for four
 * views. A test changes one of these on the context and calls UpdateScreenLayouts, which places
 * the views, shows or hides them and clears the dirty flag. The views log each viewport they
 * receive, so a test can tell a view that was placed again from one that was left alone. The log
 * has to be cleared before the step under test, or earlier calls would count too.
 */
#include "studio/shell/ScreenLayouts.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Layout.h"
#include "studio/core/GlobalContext.h"

#include "studio/document/SharedContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace UI = Tulm::Studio::IntegrationUI;

// A view that records the viewports it is given.
class RecordingView : public Tulm::Screen {
public:
    RecordingView(Tulm::Context* context, Tulm::Screen* shareWith) : Screen(context, shareWith) {}
    // Logs the call and passes it on; without the base call, getViewport() would not return the
    // new rectangle.
    void setViewport(const Rect& rect, const Projection& projection) override {
        calls.push_back({rect, projection});
        Screen::setViewport(rect, projection);
    }
    struct Call {
        Rect rect;
        Projection projection;
    };
    std::vector<Call> calls;
};

class ScreenLayoutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first view shares with none; the other three are built on it, so it has to exist
        // before them.
        auto* root = new RecordingView(sharedContext(), nullptr);
        views.push_back(root);
        for (int i = 1; i < 4; ++i) {
            views.push_back(new RecordingView(sharedContext(), root));
        }
        global.mainScreen = root;
        global.application = Tulm::Application::instance();
        // The application is a single shared instance, and one test leaves its width at 1200, so
        // the size is set anew for each test before the layouts are built from it.
        global.application->width = 1000;
        global.application->height = 600;
        UI::InitializeScreenLayouts(global);
        // Drops the calls made while initializing.
        clear();
    }
    void TearDown() override { sharedContext()->destroy(views[0]); }
    void clear() {
        for (RecordingView* view : views) {
            view->calls.clear();
        }
    }
    // Setting the mode does not move the views by itself in these tests; the update that follows
    // applies it.
    void mode(int value) {
        global.SetLayoutMode(value);
        UI::UpdateScreenLayouts(global);
    }
    static std::vector<float> rect(const Tulm::Screen::Rect& r) { return {r.x, r.y, r.width, r.height}; }
    std::vector<float> viewport(int view) const {
        // Reads the view's current rectangle, not the log, so it also works for a view that got no
        // call since the last clear().
        float x = 0, y = 0, w = 0, h = 0;
        views[static_cast<size_t>(view)]->getViewport(x, y, w, h);
        return {x, y, w, h};
    }
    bool active(int view) const { return views[static_cast<size_t>(view)]->isActive(); }

    // A context of the test's own instead of the global instance, so mode and flags start fresh:
    // the mode is -1 until a test changes it.
    Tulm::Studio::GlobalContext global;
    std::vector<RecordingView*> views;
};

using ScreenLayouts = ScreenLayoutsTest;

TEST_F(ScreenLayouts, ModesPlaceAndProjectTheViews) {
    struct Shown {
        int view;
        std::vector<float> viewport;
        int projection;
    };
    // Rectangles are x, y, width and height, with one pixel left free on each side of a cell. In
    // mode 2 the width of 1000 splits into two cells of 500, so view 1 starts at 501 and is 498
    // wide. The cases run in order on the same views, and the closing mode 0 checks that views
    // shown by mode 6 are hidden again.
    struct Case {
        int mode;
        std::vector<Shown> shown;
    } cases[] = {
        {0, {{0, {1, 1, 998, 598}, 0}}},
        {1, {{1, {1, 1, 998, 598}, 1}}},
        {2, {{0, {1, 1, 498, 598}, 0}, {1, {501, 1, 498, 598}, 1}}},
        {3, {{0, {1, 301, 998, 298}, 0}, {1, {1, 1, 998, 298}, 1}}},
        {4, {{0, {1, 1, 498, 598}, 0}, {1, {501, 301, 498, 298}, 1}, {2, {501, 1, 498, 298}, 1}}},
        {5, {{0, {1, 301, 498, 298}, 0}, {1, {501, 1, 498, 598}, 1}, {2, {1, 1, 498, 298}, 1}}},
        {6,
         {{0, {1, 301, 498, 298}, 0},
          {1, {501, 301, 498, 298}, 1},
          {2, {1, 1, 498, 298}, 1},
          {3, {501, 1, 498, 298}, 1}}},
        {0, {{0, {1, 1, 998, 598}, 0}}},
    };
    for (const Case& c : cases) {
        mode(c.mode);
        for (int view = 0; view < 4; ++view) {
            // Stays null for a view the case does not list, and such a view must be inactive.
            const Shown* shown = nullptr;
            for (const Shown& s : c.shown) {
                shown = s.view == view ? &s : shown;
            }
            EXPECT_EQ(active(view), shown != nullptr) << "mode " << c.mode << " view " << view;
            if (shown) {
                EXPECT_EQ(viewport(view), shown->viewport) << "mode " << c.mode << " view " << view;
                // A mode change places every shown view again, even in the same rectangle: view 0
                // has equal ones in modes 5 and 6.
                ASSERT_FALSE(views[static_cast<size_t>(view)]->calls.empty());
                const auto& projection = views[static_cast<size_t>(view)]->calls.back().projection;
                EXPECT_EQ(projection.projection, shown->projection);
                EXPECT_EQ(projection.fovDirection, Tulm::Screen::ADAPTIVE);
                EXPECT_DOUBLE_EQ(projection.fov, 45.0);
            }
        }
        clear();
    }
}

TEST_F(ScreenLayouts, NothingMovesWithoutAChange) {
    mode(6);
    clear();
    mode(6);
    for (RecordingView* view : views) {
        EXPECT_TRUE(view->calls.empty());
    }
    // A mode outside -1 to 6 moves no view and keeps them shown.
    mode(7);
    // The nearest value below the range, as -1 is the sign-in mode.
    mode(-2);
    for (int view = 0; view < 4; ++view) {
        EXPECT_TRUE(views[static_cast<size_t>(view)]->calls.empty());
        EXPECT_TRUE(active(view));
    }
    EXPECT_EQ(viewport(3), (std::vector<float>{501, 1, 498, 298}));
}

TEST_F(ScreenLayouts, TheSignInModeHidesEveryView) {
    mode(6);
    mode(-1);
    for (int view = 0; view < 4; ++view) {
        EXPECT_FALSE(active(view)) << view;
    }
    // Mode 6 had it in a quarter of the output; here it gets the whole output although it is
    // hidden.
    EXPECT_EQ(viewport(0), (std::vector<float>{1, 1, 998, 598})) << "view 0 is still placed";
}

TEST_F(ScreenLayouts, ScreenAreaAndOutputSize) {
    // The first area switches the sign-in mode to the single perspective view.
    EXPECT_EQ(global.GetInt("screen.layout.mode", -1), -1);
    const float area[4] = {200, 100, 600, 400};
    UI::SetScreenArea(global, area);
    EXPECT_EQ(global.GetInt("screen.layout.mode", -1), 0);
    // The fallback is the opposite of the expected value, here and below, so a flag that was never
    // set fails the check.
    EXPECT_TRUE(global.GetFlag("screen.layout.dirty", false));
    UI::UpdateScreenLayouts(global);
    // The area's origin plus one pixel, and its size less two: 200 + 1 and 600 - 2.
    EXPECT_EQ(viewport(0), (std::vector<float>{201, 101, 598, 398}));
    EXPECT_FALSE(global.GetFlag("screen.layout.dirty", true));

    // Below 1e-4 pixel in every component is no move; 1e-4 or more is.
    const float tiny[4] = {200.00005f, 100, 600, 400};
    // Floats near 200 lie about 1.5e-5 apart, so this x really differs from 200, by less than
    // 1e-4.
    UI::SetScreenArea(global, tiny);
    EXPECT_FALSE(global.GetFlag("screen.layout.dirty", true));
    const float moved[4] = {200, 100, 600, 400.25f};
    UI::SetScreenArea(global, moved);
    EXPECT_TRUE(global.GetFlag("screen.layout.dirty", false));
    UI::UpdateScreenLayouts(global);

    // A resized output recomputes the tree without a mode change; the area stays in pixels.
    clear();
    mode(2);
    global.application->width = 1200;
    clear();
    UI::UpdateScreenLayouts(global);
    EXPECT_EQ(global.screenLayouts->root()->rect.w, 1200.0f);
    // The area still starts at 200 and is 600 wide, not scaled with the output. Its right half
    // begins at 500, which gives 501 and 298. The height is 400.25 since the last move, and the
    // viewport reads back as a whole 398.
    EXPECT_EQ(viewport(1), (std::vector<float>{501, 101, 298, 398}));
}

} // namespace
