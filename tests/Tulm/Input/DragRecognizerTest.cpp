/*
 * Feeds scripted pointer records to a drag recognizer, one frame at a time, and checks the
 * gestures each frame yields. One script lives through a whole test, so a frame's result depends
 * on the frames before it and their order matters.
 */
#include "Tulm/Input/DragRecognizer.h"

#include "Tulm/Input/GestureScript.h"

#include <gtest/gtest.h>

using namespace GestureScript;
using Tulm::Gesture;

TEST(DragRecognizer, PhasesFollowThePointerWithPreviousAndCurrentPositions) {
    Script s;
    s.handler.add<Tulm::DragRecognizer>();
    struct Step {
        std::vector<Tulm::InputRecord> records;
        uint8_t phase;
        float previousX, currentX;
    };
    // Each row's previous x is the current x of the row before. Two moves in one frame give one
    // gesture: from 10 via 20 to 25 reports 10 and 25. A frame without records still reports the
    // drag, as HELD with both at 25.
    const std::vector<Step> steps = {
        {{Tulm::InputRecord::makeSetMask(0x2), down(0, 10, 0)}, Gesture::BEGAN, 10, 10},
        {{move(0, 20, 0), move(0, 25, 0)}, Gesture::MOVED, 10, 25},
        {{}, Gesture::HELD, 25, 25},
        {{move(0, 30, 0)}, Gesture::MOVED, 25, 30},
        {{up(0, 31, 0)}, Gesture::ENDED, 30, 31},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        auto g = s.frame(steps[i].records);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].type, Gesture::DRAG);
        EXPECT_EQ(g[0].phase, steps[i].phase);
        EXPECT_EQ(g[0].previous[0].x, steps[i].previousX);
        EXPECT_EQ(g[0].current[0].x, steps[i].currentX);
        EXPECT_EQ(g[0].mask, 0x2);
    }
    EXPECT_TRUE(s.idle(3).empty());
}

TEST(DragRecognizer, SecondPointerEndsTheDragAndNoNewDragStartsWithoutAPress) {
    Script s;
    s.handler.add<Tulm::DragRecognizer>();
    s.frame({down(0, 0, 0)});
    s.frame({move(0, 5, 0)});
    auto g = s.frame({down(1, 50, 50)});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].phase, Gesture::ENDED);
    // The drag ends at pointer 0's last place, 5, not at 50 where the second pointer went down.
    EXPECT_EQ(g[0].current[0].x, 5.0f);
    // Back to one pointer, but it did not begin now.
    EXPECT_TRUE(s.frame({up(1, 50, 50)}).empty());
    EXPECT_TRUE(s.frame({move(0, 9, 0)}).empty());
}
