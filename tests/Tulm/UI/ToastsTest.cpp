/*
 * Drives the toast queue and its drawing through a headless UI: tests add toasts, run frames, then
 * check the queue and the ImGui windows that result. The queue is shared by the whole process, so
 * the fixture empties it before and after a test. Time moves only as frames run, so waiting for a
 * toast to expire means rendering frames or enlarging the frame's time step. Windows are looked up
 * by toast id, which ties a queue entry to what was drawn for it.
 */
#include "Tulm/UI/Toasts.h"

#include "Tulm/UI/HeadlessUI.h"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <string>

class ToastsTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Takes the front id afresh on each pass, because remove() changes the queue being walked. The
    // loop ends only because remove() takes out the entry with that id.
    static void clear() {
        while (!Tulm::Widgets::Toasts::queue().empty()) {
            Tulm::Widgets::Toasts::remove(Tulm::Widgets::Toasts::queue().front().id);
        }
    }
    void render(int frames = 1) {
        ui.frames(frames, [] { Tulm::Widgets::Toasts::render(); });
    }
    // Gives null when no window was ever created under that name, which is how a test tells that a
    // toast was never drawn.
    static ImGuiWindow* windowOf(int32_t id) {
        return ImGui::FindWindowByName(("##toast." + std::to_string(id)).c_str());
    }

    HeadlessUI ui;
};

using Toasts = ToastsTest;

TEST_F(Toasts, ShortToastsStayTheMinimumTime) {
    ui.frame([] {});
    Tulm::Widgets::Toasts::Toast toast;
    toast.level = 1;
    toast.message = "saved";
    int32_t id = Tulm::Widgets::Toasts::add(toast, 0.1);
    ASSERT_GT(id, 0);
    // A reference into the queue, read before any rendering, because expiry takes the entry out.
    const Tulm::Widgets::Toasts::Toast& queued = Tulm::Widgets::Toasts::queue().back();
    EXPECT_DOUBLE_EQ(queued.end - queued.start, Tulm::Widgets::Toasts::kMinimumDuration);

    // The requested 0.1 s would have run out after about 6 frames, so surviving 15 shows that the
    // minimum replaced it.
    render(15); // 0.25 s
    ASSERT_EQ(Tulm::Widgets::Toasts::queue().size(), 1u);
    render(6); // past 0.3 s
    EXPECT_TRUE(Tulm::Widgets::Toasts::queue().empty());
}

TEST_F(Toasts, FadesInAndOut) {
    Tulm::Widgets::Toasts::Toast toast;
    toast.start = 10.0;
    toast.end = 13.0;
    // Both ramps last 0.15 s: at 10.075 half of the first has passed, and at 12.925 half of the
    // last remains, so both give 0.5. Times at or past the end give 0 rather than a negative
    // value.
    const std::pair<double, float> cases[] = {
        {10.0, 0.0f},  {10.075, 0.5f}, {10.15, 1.0f}, {11.5, 1.0f},
        {12.85, 1.0f}, {12.925, 0.5f}, {13.0, 0.0f},  {13.5, 0.0f},
    };
    for (const auto& [now, expected] : cases) {
        EXPECT_NEAR(Tulm::Widgets::Toasts::fade(toast, now), expected, 1e-4) << now;
    }
}

TEST_F(Toasts, NewerToastsStackAbove) {
    ui.frame([] {});
    int32_t first = Tulm::Widgets::Toasts::addDefault(2, "First", "bottom");
    int32_t second = Tulm::Widgets::Toasts::addDefault(4, "Second", "above, with a longer message");
    EXPECT_EQ(second, first + 1);
    // Several frames, because ImGui needs more than one to measure and place windows that size
    // themselves to their contents.
    render(4);
    ImGuiWindow* bottom = windowOf(first);
    ImGuiWindow* top = windowOf(second);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(top, nullptr);
    const ImVec2 display = ui.io().DisplaySize;
    EXPECT_FLOAT_EQ(bottom->Pos.x + bottom->Size.x, display.x - 20.0f);
    EXPECT_FLOAT_EQ(bottom->Pos.y + bottom->Size.y, display.y - 20.0f);
    EXPECT_FLOAT_EQ(top->Pos.x + top->Size.x, display.x - 20.0f);
    // The upper toast's bottom edge lies 10 px above the lower one's top, so the stacking depends
    // on the lower one's measured height.
    EXPECT_FLOAT_EQ(top->Pos.y + top->Size.y, bottom->Pos.y - 10.0f);
    // Tulm::Widgets::Toasts never take the mouse or the focus.
    EXPECT_TRUE(bottom->Flags & ImGuiWindowFlags_NoMouseInputs);
    EXPECT_NE(GImGui->NavWindow, bottom);

    // Removing the lower one lets the other move down.
    EXPECT_TRUE(Tulm::Widgets::Toasts::remove(first));
    EXPECT_FALSE(Tulm::Widgets::Toasts::remove(first));
    render(2);
    // The window pointer from before still serves, since ImGui keeps a window between frames; the
    // toast now has the corner position that the removed one held.
    EXPECT_FLOAT_EQ(top->Pos.y + top->Size.y, display.y - 20.0f);
}

TEST_F(Toasts, ExpiredWithoutAFrameIsNeverShown) {
    ui.frame([] {});
    int32_t id = Tulm::Widgets::Toasts::addDefault(3, "Late", "");
    // The next frame starts 5 s later, so the toast expires between being added and its first
    // chance to be drawn.
    ui.io().DeltaTime = 5.0f;
    render();
    EXPECT_TRUE(Tulm::Widgets::Toasts::queue().empty());
    EXPECT_EQ(windowOf(id), nullptr);
}

TEST_F(Toasts, RefusesUnknownLevels) {
    // Levels run from 0 to 4. The values just outside both ends give -1 and leave the queue empty.
    Tulm::Widgets::Toasts::Toast toast;
    toast.level = 5;
    EXPECT_EQ(Tulm::Widgets::Toasts::add(toast, 1.0), -1);
    toast.level = -1;
    EXPECT_EQ(Tulm::Widgets::Toasts::add(toast, 1.0), -1);
    EXPECT_TRUE(Tulm::Widgets::Toasts::queue().empty());
    EXPECT_EQ(Tulm::Widgets::Toasts::style(5), nullptr);
    ASSERT_NE(Tulm::Widgets::Toasts::style(4), nullptr);
}

TEST_F(Toasts, EmptyToastShowsAPaddedWindow) {
    ui.frame([] {});
    // With the style name blank and no message set, the window's size has to come from something
    // other than text.
    Tulm::Widgets::Toasts::setStyleName(0, "");
    Tulm::Widgets::Toasts::Toast toast;
    toast.level = 0;
    int32_t id = Tulm::Widgets::Toasts::add(toast, 1.0);
    render(3);
    ImGuiWindow* window = windowOf(id);
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->Size.x, 40.0f);
    EXPECT_GE(window->Size.y, 40.0f);
    // Style names are not part of the queue that clear() empties, so level 0 gets a name again
    // here for later tests.
    Tulm::Widgets::Toasts::setStyleName(0, "Verbose");
}
