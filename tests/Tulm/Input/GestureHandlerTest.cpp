#include "Tulm/Input/GestureHandler.h"

#include "Tulm/Input/DragRecognizer.h"
#include "Tulm/Input/GestureReceiver.h"
#include "Tulm/Input/GestureScript.h"
#include "Tulm/Input/TapRecognizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace GestureScript;
using Tulm::Gesture;

TEST(GestureHandler, ClickGivesDragPhasesThenATapAfterTheInterval) {
    Script s;
    s.handler.addTapRecognizer(64.0f, 0.1f, 1.0f);
    s.handler.addDragRecognizer();
    // What the window's event handler sends for a button going down and up within one frame. The mask records
    // take no slot, so the button's bit is already cleared when the frame's state is read.
    auto first = s.frame(
        {Tulm::InputRecord::makeSetMask(0x1), down(0, 30, 40), Tulm::InputRecord::makeClearMask(0x1), up(0, 30, 40)});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].type, Gesture::DRAG);
    EXPECT_EQ(first[0].phase, Gesture::BEGAN);
    EXPECT_EQ(first[0].mask, 0);

    auto second = s.frame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].type, Gesture::DRAG);
    EXPECT_EQ(second[0].phase, Gesture::ENDED);

    // The release came with the press, in the first frame's events: 0.09 s after it, still waiting for a further
    // tap; 0.12 s: the tap.
    EXPECT_TRUE(s.idle(2).empty());
    auto tap = s.frame();
    ASSERT_EQ(tap.size(), 1u);
    EXPECT_EQ(tap[0].type, Gesture::TAP);
    EXPECT_EQ(tap[0].count, 1);
    EXPECT_EQ(tap[0].current[0].x, 30.0f);
    EXPECT_TRUE(s.idle(10).empty());
}

TEST(GestureHandler, WithoutCaptureEverythingResets) {
    Script s;
    s.handler.addDragRecognizer();
    s.frame({down(0, 1, 1)});
    s.screen.flags = 0;
    s.input.push(move(0, 5, 5));
    EXPECT_FALSE(s.handler.receive(s.screen, s.input.buildState(), s.dt));
    EXPECT_TRUE(s.handler.gestures.empty());
    EXPECT_FALSE(s.handler.current.pointers[0].inUse());
    EXPECT_EQ(s.handler.current.position.x, Tulm::InputState::NO_POSITION);
    // The pointer is still down, but the drag began before the capture came back: nothing follows it.
    s.screen.flags = Tulm::InputHandler::CAPTURE;
    EXPECT_TRUE(s.frame({move(0, 9, 9)}).empty());
}

namespace {

struct FakeReceiver : Tulm::GestureReceiver {
    FakeReceiver(std::string name, bool consumes, std::vector<std::string>& log)
        : name(std::move(name)), consumes(consumes), log(log) {}
    bool receive(Tulm::InputHandler&, Tulm::GestureHandler&, Gesture& g) override {
        log.push_back(name + ":" + std::to_string(g.type));
        if (consumes && g.type == Gesture::DRAG) {
            g.consumed = 1;
            return true;
        }
        return false;
    }
    std::string name;
    bool consumes;
    std::vector<std::string>& log;
};

} // namespace

TEST(GestureHandler, ConsumedGesturesSkipLaterReceivers) {
    std::vector<std::string> log;
    FakeReceiver taker("taker", true, log);
    FakeReceiver watcher("watcher", false, log);
    Script s;
    s.handler.addDragRecognizer();
    s.handler.addReceiver(&taker);
    s.handler.addReceiver(&watcher);
    s.frame({down(0, 0, 0)});
    // Two records this frame: the taker takes the drag, the watcher sees only the other one.
    s.handler.gestures.push_back(Gesture{Gesture::LONG_PRESS});
    EXPECT_TRUE(s.handler.deliver(s.screen));
    EXPECT_EQ(log, (std::vector<std::string>{"taker:1", "taker:4", "watcher:4"}));

    log.clear();
    s.handler.removeReceiver(&taker);
    s.frame({move(0, 3, 3)});
    EXPECT_FALSE(s.handler.deliver(s.screen));
    EXPECT_EQ(log, (std::vector<std::string>{"watcher:1"}));
}
