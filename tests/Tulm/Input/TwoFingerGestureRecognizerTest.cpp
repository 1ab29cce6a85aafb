#include "Tulm/Input/TwoFingerGestureRecognizer.h"

#include "Tulm/Input/DragRecognizer.h"
#include "Tulm/Input/GestureScript.h"
#include "Tulm/Input/LongPressRecognizer.h"
#include "Tulm/Input/TapRecognizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace GestureScript;
using Tulm::Gesture;

namespace {

struct Motion {
    std::string name;
    float dx1, dx2; // per frame along x
    float jitter;   // alternating y offset
    uint16_t expected;
};

// Moves two pointers for `frames` frames and returns every record.
std::vector<Gesture> run(Script& s, const Motion& m, int frames) {
    float x1 = 300, x2 = 400;
    s.frame({down(0, x1, 100), down(1, x2, 100)});
    std::vector<Gesture> all;
    for (int i = 0; i < frames; ++i) {
        x1 += m.dx1;
        x2 += m.dx2;
        const float j = (i % 2 ? 1.0f : -1.0f) * m.jitter;
        for (auto g : s.frame({move(0, x1, 100 + j), move(1, x2, 100 - j)}))
            all.push_back(g);
    }
    return all;
}

} // namespace

TEST(TwoFingerGestureRecognizer, MotionVotesPanOrPinch) {
    const std::vector<Motion> motions = {
        {"ParallelLeftWithJitter", -10, -10, 2, Gesture::PAN},
        {"ParallelRightWithJitter", 10, 10, 2, Gesture::PAN},
        {"Apart", -10, 10, 0, Gesture::PINCH},
        {"OneStill", 0, 10, 0, Gesture::PINCH},
    };
    for (const Motion& m : motions) {
        SCOPED_TRACE(m.name);
        Script s;
        s.handler.add<Tulm::TwoFingerGestureRecognizer>();
        auto all = run(s, m, 8);
        ASSERT_FALSE(all.empty());
        for (const auto& g : all) {
            EXPECT_EQ(g.type, m.expected);
        }
        // Reported every frame once classified, with both pointers' motion.
        EXPECT_EQ(all.back().current[0].x - all.back().previous[0].x, m.dx1);
        EXPECT_EQ(all.back().current[1].x - all.back().previous[1].x, m.dx2);
        EXPECT_TRUE(s.frame({up(1, 0, 0)}).empty());
    }
}

TEST(TwoFingerGestureRecognizer, ClaimingBlocksTheOtherRecognizers) {
    // Counts its updates.
    struct Probe : Tulm::GestureRecognizer {
        uint16_t type() const override { return 99; }
        bool update(Tulm::InputHandler&, const Tulm::InputState&, const Tulm::InputState&, float) override {
            ++updates;
            return false;
        }
        int updates = 0;
    };
    Script s;
    auto* twoFinger = s.handler.add<Tulm::TwoFingerGestureRecognizer>();
    auto* probe = s.handler.add<Probe>();
    s.handler.add<Tulm::TapRecognizer>(64.0f, 0.1f, 1.0f);
    s.handler.add<Tulm::DragRecognizer>();
    s.handler.add<Tulm::LongPressRecognizer>(8.0f, 1.0f);

    auto all = run(s, {"", -5, -5, 0, Gesture::PAN}, 6);
    ASSERT_EQ(s.handler.active, twoFinger);
    const int before = probe->updates;
    // Held still for two seconds: a long press and a tap would be due, were they updated.
    for (auto g : s.idle(66))
        all.push_back(g);
    // The frame that lifts both still belongs to the claim: the ended slots are in use.
    for (auto g : s.frame({up(0, 0, 0), up(1, 0, 0)}))
        all.push_back(g);
    EXPECT_EQ(probe->updates, before);
    for (const auto& g : all) {
        EXPECT_EQ(g.type, Gesture::PAN);
    }
    // Once no pointer is in use, the others run again.
    EXPECT_TRUE(s.idle(10).empty());
    EXPECT_EQ(s.handler.active, nullptr);
    EXPECT_EQ(probe->updates, before + 10);
}
