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
