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
