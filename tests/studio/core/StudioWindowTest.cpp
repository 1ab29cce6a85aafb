// The studio window's pacing arithmetic and title, without a window.
#include "studio/core/StudioWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(StudioWindow, FramePeriodAndSleep) {
    EXPECT_EQ(Tulm::Studio::Window::framePeriodMicros(60.0f), 16666);
    EXPECT_EQ(Tulm::Studio::Window::framePeriodMicros(30.0f), 33333);
    const int64_t ms = 1000000;
    // A 5 ms frame sleeps the rest of the period; a 20 ms frame is followed at once, with no debt carried.
    EXPECT_EQ(Tulm::Studio::Window::sleepNanos(16666, 100 * ms, 105 * ms), 16666000 - 5 * ms);
    EXPECT_EQ(Tulm::Studio::Window::sleepNanos(16666, 100 * ms, 120 * ms), 0);
}

TEST(StudioWindow, TitleIsFormattedOnlyWhenDirty) {
    Tulm::Studio::Window window;
    window.title = "Velmora";
    ASSERT_NE(window.formatTitle(), nullptr);
    EXPECT_STREQ(window.titleBuffer.data(), "Velmora");
    EXPECT_EQ(window.formatTitle(), nullptr);
    window.titleSuffix = " - plan.velmora";
    window.titleDirty = true;
    EXPECT_STREQ(window.formatTitle(), "Velmora - plan.velmora");
    // A file name is text, never a format.
    window.titlePrefix = "%n%s ";
    window.titleSuffix = " - 100%d %s%s%s.velmora";
    window.titleDirty = true;
    EXPECT_STREQ(window.formatTitle(), "%n%s Velmora - 100%d %s%s%s.velmora");
    EXPECT_EQ(window.fps, 30.0f);
    EXPECT_EQ(window.cursors.size(), Tulm::Studio::Window::CURSOR_SLOTS);
}

} // namespace
