/*
 * Emits signals with chosen time steps and checks when the connected runnables fire. Each test
 * builds its own signal and passes one scratch vector to its emissions, which is empty again
 * afterwards wherever that is checked. Runnables come from a pool reached through a static call,
 * so slot counts are compared with a reading taken inside the test, not with fixed numbers.
 */
#include "Tulm/Core/Signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct IntervalCase {
    float interval;
    std::vector<float> dts;
    std::vector<int> firesAfterEach;
    float keptAtEnd;
};

} // namespace

TEST(Signal, IntervalsFireAtMostOncePerEmissionAndKeepTheRemainder) {
    // With interval 0.5, one step of 1.2 spans two intervals yet fires once and keeps 0.2. Steps
    // of 0.2 fire at 0.6, keep 0.1, and fire again at 0.5.
    const IntervalCase cases[] = {
        {0.5f, {1.2f}, {1}, 0.2f},
        {0.5f, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, {0, 0, 1, 1, 2}, 0.0f},
        {0.0f, {0.1f, 0.0f, 3.0f}, {1, 2, 3}, 0.0f},
        {-1.0f, {0.1f, 0.1f}, {1, 2}, 0.0f},
    };
    std::vector<Tulm::Runnable*> scratch;
    for (const auto& c : cases) {
        Tulm::Signal signal;
        int fires = 0;
        Tulm::Runnable* r = Tulm::Runnable::create([&fires] { ++fires; }, 0, c.interval);
        signal.connect(r);
        for (size_t i = 0; i < c.dts.size(); ++i) {
            signal.emit(scratch, c.dts[i]);
            EXPECT_EQ(fires, c.firesAfterEach[i]) << "interval " << c.interval << " step " << i;
            EXPECT_TRUE(scratch.empty());
        }
        if (c.interval > 0.0f) {
            EXPECT_NEAR(r->accumulated, c.keptAtEnd, 1e-5f) << "interval " << c.interval;
        }
    }
}

TEST(Signal, OneShotReturnsItsSlotAfterTheEmission) {
    auto& pool = Tulm::Runnable::Pool();
    Tulm::Signal signal;
    std::vector<Tulm::Runnable*> scratch;
    signal.emit(scratch, 0.016f);
    EXPECT_TRUE(scratch.empty());

    int fires = 0;
    size_t freeDuringCallback = 0;
    signal.connect(Tulm::Runnable::create(
        [&] {
            ++fires;
            freeDuringCallback = pool.freeCount();
        },
        Tulm::Runnable::ONCE));
    // Read after the connect, so the slot is already taken and must come back exactly once over
    // two emissions.
    const size_t freeBefore = pool.freeCount();
    signal.emit(scratch, 0.016f);
    signal.emit(scratch, 0.016f);
    EXPECT_EQ(fires, 1);
    EXPECT_EQ(freeDuringCallback, freeBefore);
    EXPECT_EQ(pool.freeCount(), freeBefore + 1);
    EXPECT_EQ(signal.connectedCount(), 0u);
}

TEST(Signal, CallbackConnectedDuringEmissionFiresFromTheNext) {
    Tulm::Signal signal;
    std::vector<Tulm::Runnable*> scratch;
    int outer = 0, inner = 0;
    signal.connect(Tulm::Runnable::create(
        [&] {
            ++outer;
            signal.connect(Tulm::Runnable::create([&inner] { ++inner; }));
        },
        Tulm::Runnable::ONCE));
    signal.emit(scratch, 0.0f);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 0);
    signal.emit(scratch, 0.0f);
    EXPECT_EQ(inner, 1);
}
