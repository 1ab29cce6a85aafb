#include "Tulm/Input/LongPressRecognizer.h"

#include "Tulm/Input/GestureScript.h"

#include <gtest/gtest.h>

using namespace GestureScript;
using Tulm::Gesture;

TEST(LongPressRecognizer, StillHoldGivesExactlyOneUntilPressedAnew) {
    Script s;
    s.handler.add<Tulm::LongPressRecognizer>(8.0f, 1.0f);
    s.frame({down(0, 40, 60)});
    // Small jitter within 8 pixels; 2 seconds in all.
    auto all = s.frame({move(0, 43, 62)});
    for (auto g : s.idle(66))
        all.push_back(g);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, Gesture::LONG_PRESS);
    EXPECT_EQ(all[0].current[0].x, 40.0f);
    EXPECT_EQ(all[0].previous[0].y, 60.0f);

    s.frame({up(0, 43, 62)});
    s.frame({down(0, 43, 62)});
    EXPECT_EQ(countOf(s.idle(40), Gesture::LONG_PRESS), 1);
}

TEST(LongPressRecognizer, MovingOrLiftingCancels) {
    for (bool lift : {false, true}) {
        SCOPED_TRACE(lift);
        Script s;
        s.handler.add<Tulm::LongPressRecognizer>(8.0f, 1.0f);
        s.frame({down(0, 0, 0)});
        s.idle(20);
        s.frame({lift ? up(0, 0, 0) : move(0, 8, 0)});
        EXPECT_TRUE(s.idle(40).empty());
    }
}

// Frames half a second apart: a press held 1.2 s is one long press, even when it ends before a frame sees it held
// beyond the second; one of 0.9 s is none.
TEST(LongPressRecognizer, HeldTimeIsTheEventsOwn) {
    struct Case {
        uint32_t held;
        int presses;
    };
    for (const Case& c : {Case{1200, 1}, Case{900, 0}}) {
        SCOPED_TRACE(c.held);
        Script s;
        s.handler.add<Tulm::LongPressRecognizer>(8.0f, 1.0f);
        s.dt = 0.5f;
        s.frame();
        const uint32_t t = s.now + 20;
        const auto all = s.play({down(0, 10, 10).at(t), up(0, 11, 10).at(t + c.held)}, 8);
        EXPECT_EQ(countOf(all, Gesture::LONG_PRESS), c.presses);
    }
}
