#include "Tulm/Input/TapRecognizer.h"

#include "Tulm/Input/GestureScript.h"

#include <gtest/gtest.h>

#include <string>

using namespace GestureScript;
using Tulm::Gesture;

namespace {

struct Taps : Script {
    Taps() { handler.add<Tulm::TapRecognizer>(64.0f, 0.1f, 1.0f); }
};

} // namespace

TEST(TapRecognizer, CreateKeepsTheToleranceSquared) {
    auto tap = Tulm::TapRecognizer::create(16.0f, 0.1f, 0.2f);
    EXPECT_EQ(tap->toleranceSquared, 256.0f);
    EXPECT_EQ(tap->interval, 0.1f);
    EXPECT_EQ(tap->pressLimit, 0.2f);
    EXPECT_EQ(tap->type(), Gesture::TAP);
}

TEST(TapRecognizer, DoubleClickIsOneMultipleTapOfCountTwo) {
    Taps s;
    auto all = s.frame({down(0, 100, 100), up(0, 100, 100)});
    for (auto g : s.frame())
        all.push_back(g); // release seen
    for (auto g : s.frame())
        all.push_back(g); // 0.03 s of the interval
    for (auto g : s.frame({down(0, 110, 95), up(0, 112, 96)}))
        all.push_back(g);
    for (auto g : s.idle(8))
        all.push_back(g);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, Gesture::MULTIPLE_TAP);
    EXPECT_EQ(all[0].count, 2);
    EXPECT_EQ(all[0].current[0].x, 112.0f); // the last release
    EXPECT_EQ(all[0].current[0].y, 96.0f);
}

TEST(TapRecognizer, PressesThatAreNoTaps) {
    struct Case {
        std::string name;
        std::vector<std::vector<Tulm::InputRecord>> frames;
    };
    const std::vector<Case> cases = {
        {"MovedBeyondTheTolerance", {{down(0, 0, 0)}, {move(0, 40, 0)}, {move(0, 70, 0)}, {up(0, 70, 0)}}},
        {"ReleasedBeyondTheToleranceInTheNextFrame", {{down(0, 0, 0)}, {move(0, 90, 0), up(0, 90, 0)}}},
        // 35 frames of 0.03 s exceed the one-second press limit.
        {"HeldLongerThanThePressLimit",
         [] {
             std::vector<std::vector<Tulm::InputRecord>> f{{down(0, 0, 0)}};
             f.resize(36);
             f.push_back({up(0, 0, 0)});
             return f;
         }()},
        {"SecondClickFarFromTheFirstPress", {{down(0, 0, 0), up(0, 0, 0)}, {}, {down(0, 100, 0), up(0, 100, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Taps s;
        std::vector<Gesture> all;
        for (const auto& f : c.frames) {
            for (auto g : s.frame(f))
                all.push_back(g);
        }
        for (auto g : s.idle(10))
            all.push_back(g);
        EXPECT_TRUE(all.empty()) << "type " << all.front().type;
    }
}

TEST(TapRecognizer, LosingTheCaptureForgetsThePendingTap) {
    Taps s;
    s.frame({down(0, 5, 5), up(0, 5, 5)});
    s.frame();
    s.screen.flags = 0;
    EXPECT_TRUE(s.frame().empty());
    s.screen.flags = Tulm::InputHandler::CAPTURE;
    EXPECT_TRUE(s.idle(10).empty());
}

// The editor's views take a tap of up to 0.2 s. Their frames come a quarter of a second apart while the editor
// idles, and a press is measured from the times of its events, not from the frames that show them.
TEST(TapRecognizer, PressesAreTimedByTheirEventsOverSlowFrames) {
    struct Case {
        const char* name;
        uint32_t pressAfter; // ms after the frame before
        uint32_t held;       // ms
        int taps;
    };
    const Case cases[] = {
        {"a 0.18 s press", 10, 180, 1},
        {"a 0.18 s press begun just before a frame", 240, 180, 1},
        {"a 0.05 s click", 100, 50, 1},
        {"a 0.25 s press, shown in the next frame", 10, 250, 0},
        {"a 0.25 s press begun just before a frame", 240, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.handler.add<Tulm::TapRecognizer>(16.0f, 0.1f, 0.2f);
        s.dt = 0.25f;
        s.frame();
        const uint32_t pressed = s.now + c.pressAfter;
        const auto all = s.play({down(0, 300, 200).at(pressed), up(0, 303, 198).at(pressed + c.held)}, 8);
        ASSERT_EQ(countOf(all, Gesture::TAP), c.taps);
        if (c.taps == 1) {
            EXPECT_EQ(all.front().count, 1);
            EXPECT_EQ(all.front().current[0].x, 303.0f) << "the release";
        }
    }
}

// Two clicks 0.08 s apart over slow frames are one double tap; 0.15 s apart they are not, and the first stays a
// single tap (the second press comes after its interval).
TEST(TapRecognizer, DoubleTapsAreTimedByTheirEvents) {
    struct Case {
        const char* name;
        uint32_t gap; // ms from the first release to the second press
        uint16_t type;
        uint16_t count;
    };
    const Case cases[] = {
        {"0.08 s apart", 80, Gesture::MULTIPLE_TAP, 2},
        {"0.15 s apart", 150, Gesture::TAP, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.handler.add<Tulm::TapRecognizer>(16.0f, 0.1f, 0.2f);
        s.dt = 0.25f;
        s.frame();
        const uint32_t t = s.now + 10;
        const uint32_t second = t + 60 + c.gap;
        const auto all = s.play({down(0, 50, 50).at(t), up(0, 50, 50).at(t + 60), down(0, 52, 51).at(second),
                                 up(0, 52, 51).at(second + 70)},
                                10);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front().type, c.type);
        EXPECT_EQ(all.front().count, c.count);
    }
}
