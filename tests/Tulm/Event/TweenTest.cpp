/*
 * Checks tweens from the clock up to the manager that runs them. A bare tween records the values
 * its clock gives it, so delay, repeat modes and pause requests can be tested without easing or
 * targets. Components then map the clock to a window and call back with the result, timelines pass
 * their own time on to child components, and the manager starts, stops and releases tweens by id.
 * Components and timelines come from process-wide pools, so each must be released by the test or
 * by its owner, a timeline or the manager.
 */
#include "Tulm/Event/Easing.h"
#include "Tulm/Event/Tween.h"
#include "Tulm/Event/TweenManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A plain tween that records what it is given.
class RecordingTween final : public Tulm::Tween {
public:
    RecordingTween() : Tween(PLAIN) {}
    // Settles the timing only while it is marked dirty and returns whether it did so.
    bool preUpdate() override {
        if (!(flags & TIMING_DIRTY)) {
            return false;
        }
        // One second long, so an applied value can be read directly as the seconds since the delay
        // ended.
        duration = 1.0f;
        flags &= static_cast<uint16_t>(~TIMING_DIRTY);
        return true;
    }
    void apply(bool, float value) override { values.push_back(value); }
    std::vector<float> values;
};

// One run of the clock: each step in dts is fed to update in turn, then the last applied value and
// the flags are checked. All of setBits must be set and all of clearBits clear.
struct ClockCase {
    const char* name;
    uint8_t repeatMode;
    float delay;
    std::vector<float> dts;
    float lastValue;
    uint16_t setBits;
    uint16_t clearBits;
};

Tulm::Base* fakeTarget(uintptr_t n) {
    return reinterpret_cast<Tulm::Base*>(n * 64);
}

} // namespace

TEST(Tween, ClockTable) {
    using T = Tulm::Tween;
    // Values follow from the summed steps minus the delay. "after delay" gives 0.75 - 0.5 = 0.25,
    // and "once" reaches 1.2 and is held at 1. Ping-pong at 1.25 is a quarter into the way back, 1
    // - 0.25 = 0.75, and at 2.25 a quarter into the next way forward.
    const ClockCase cases[] = {
        {"in delay", T::ONCE, 0.5f, {0.25f}, 0.0f, T::IN_DELAY | T::RUNNING, T::REVERSE},
        {"after delay", T::ONCE, 0.5f, {0.25f, 0.5f}, 0.25f, T::RUNNING, T::IN_DELAY},
        {"once reaches one", T::ONCE, 0.5f, {0.5f, 0.5f, 0.7f}, 1.0f, T::FINISHED, T::RUNNING | T::IN_DELAY},
        {"ping-pong backward leg", T::PING_PONG, 0.0f, {1.25f}, 0.75f, T::REVERSE | T::RUNNING, 0},
        {"ping-pong forward leg", T::PING_PONG, 0.0f, {2.25f}, 0.25f, T::RUNNING, T::REVERSE},
        {"loop wraps", T::LOOP, 0.0f, {1.0f, 1.0f}, 0.0f, T::RUNNING, T::FINISHED},
        {"unknown mode finishes", 9, 0.0f, {0.1f}, 0.0f, T::FINISHED, T::RUNNING},
    };
    for (const auto& c : cases) {
        RecordingTween tween;
        tween.setRepeatMode(c.repeatMode);
        tween.setDelay(c.delay);
        tween.play();
        for (float dt : c.dts) {
            tween.update(dt);
        }
        // A value is applied even during the delay, so an empty list is a failure; stopping here
        // also keeps back() off an empty vector.
        ASSERT_FALSE(tween.values.empty()) << c.name;
        EXPECT_NEAR(tween.values.back(), c.lastValue, 1e-5f) << c.name;
        // Comparing with the mask itself demands every bit in it, where a plain test for non-zero
        // would accept just one.
        EXPECT_EQ(tween.flags & c.setBits, c.setBits) << c.name;
        EXPECT_EQ(tween.flags & c.clearBits, 0) << c.name;
    }
}

TEST(Tween, RequestsAndPausedClock) {
    RecordingTween tween;
    tween.play();
    tween.update(0.5f);
    // Only the last request before an update counts: pause then play restarts from 0.
    tween.pause();
    // Had the clock gone on from the earlier 0.5, the next value would be 0.75 instead of 0.25.
    tween.play();
    tween.update(0.25f);
    EXPECT_NEAR(tween.values.back(), 0.25f, 1e-6f);

    // The clock runs on while paused, so resume continues further on.
    tween.pause();
    // This update carries out the pause, so the count of applied values is taken after it; the
    // next update must add none.
    tween.update(0.25f);
    const size_t applied = tween.values.size();
    tween.update(0.25f);
    EXPECT_EQ(tween.values.size(), applied);
    tween.resume();
    // A step of 0 carries out the resume without moving time: 0.25 from the restart plus two
    // paused steps of 0.25 give 0.75.
    tween.update(0.0f);
    EXPECT_NEAR(tween.values.back(), 0.75f, 1e-6f);

    // A finished ONCE tween that is resumed finishes again with 1.0.
    tween.update(1.0f);
    EXPECT_TRUE(tween.flags & Tulm::Tween::FINISHED);
    tween.resume();
    tween.update(0.0f);
    EXPECT_EQ(tween.values.back(), 1.0f);
    EXPECT_TRUE(tween.flags & Tulm::Tween::FINISHED);
}

TEST(Tween, EasingValues) {
    struct Case {
        uint8_t easing;
        float t;
        float expected;
    };
    using E = Tulm::Easing;
    // Some values can be worked out by hand: QUART_IN at 0.5 is 0.5^4 = 0.0625, and QUAD_IN_OUT at
    // 0.75 is 1 - 2 * 0.25^2 = 0.875. BACK_IN is negative at 0.5 because that curve first dips
    // below its start.
    const Case cases[] = {
        {E::LINEAR, 0.3f, 0.3f},       {E::QUART_IN, 0.5f, 0.0625f},  {E::BACK_IN, 0.5f, -0.0876975f},
        {E::EXPO_OUT, 1.0f, 1.0f},     {E::EXPO_IN_OUT, 1.0f, 1.0f},  {E::EXPO_IN, 0.0f, 0.0f},
        {E::QUAD_IN_OUT, 0.75f, 0.875f}, {E::BOUNCE_OUT, 1.0f, 1.0f}, {E::SINE_IN_OUT, 0.5f, 0.5f},
        {E::CIRC_OUT, 1.0f, 1.0f},     {E::ELASTIC_OUT, 1.0f, 1.0f},  {E::CUBIC_IN_OUT, 0.5f, 0.5f},
        {28, 0.4f, 0.4f},              {255, 0.7f, 0.7f}, // past the table: linear
    };
    for (const auto& c : cases) {
        // The cast makes the failure message show a number; a uint8_t would be printed as a
        // character.
        EXPECT_NEAR(E::evaluate(c.easing, c.t), c.expected, 1e-3f) << int(c.easing);
    }
    // Every curve starts near 0 and ends near 1.
    for (uint8_t i = 0; i < E::COUNT; ++i) {
        EXPECT_NEAR(E::evaluate(i, 0.0f), 0.0f, 2e-3f) << int(i);
        EXPECT_NEAR(E::evaluate(i, 1.0f), 1.0f, 2e-3f) << int(i);
    }
}

TEST(TweenComponent, WindowDurationAndSafeDegenerateTimings) {
    std::vector<float> got;
    Tulm::TweenComponent* c = Tulm::TweenComponent::Pool().acquire();
    c->setWindow(0.2f, 1.0f);
    c->setCallback([&got](Tulm::Base*, float v) { got.push_back(v); });
    // The duration is the end of the window, 1.0, not its length of 0.8, so the time before the
    // window counts too.
    EXPECT_FLOAT_EQ(c->getDuration(), 1.0f);
    c->play();
    c->update(0.1f);
    EXPECT_EQ(got.back(), 0.0f); // before the window starts
    c->update(0.5f);
    // At 0.6 the value is (0.6 - 0.2) / (1.0 - 0.2) = 0.5.
    EXPECT_NEAR(got.back(), 0.5f, 1e-5f);

    // Zero duration: finished at once with the final value.
    got.clear();
    // A window of no length would mean dividing by zero, so the clock must finish without ever
    // producing a NaN or an infinity.
    c->setWindow(0.0f, 0.0f);
    c->play();
    c->update(0.016f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.back(), 1.0f);
    EXPECT_TRUE(c->flags & Tulm::Tween::FINISHED);
    EXPECT_TRUE(std::isfinite(c->elapsed));
    // No manager or timeline owns this component, so the test gives it back itself.
    Tulm::TweenComponent::Pool().release(c);
}

TEST(TweenTimeline, ChildrenGetTheirLocalWindow) {
    std::vector<float> first, second;
    Tulm::TweenTimeline* timeline = Tulm::TweenTimeline::Pool().acquire();
    auto* a = Tulm::TweenComponent::Pool().acquire();
    a->setWindow(0.0f, 1.0f);
    a->setCallback([&first](Tulm::Base*, float v) { first.push_back(v); });
    auto* b = Tulm::TweenComponent::Pool().acquire();
    b->setWindow(1.0f, 2.0f);
    b->setCallback([&second](Tulm::Base*, float v) { second.push_back(v); });
    // The later child is added first, so finding a at the front shows that children are ordered by
    // time and not by when they were added.
    timeline->addChild(b);
    timeline->addChild(a);
    EXPECT_FLOAT_EQ(timeline->getDuration(), 2.0f);
    EXPECT_EQ(timeline->getChildren().front(), a);
    timeline->play();
    timeline->update(0.5f);
    EXPECT_NEAR(first.back(), 0.5f, 1e-5f);
    // A child whose window has not opened is not called at all, unlike a component played alone,
    // which reports 0 before its window.
    EXPECT_TRUE(second.empty());
    timeline->update(1.0f);
    // The timeline is at 1.5, halfway through the window from 1 to 2.
    EXPECT_NEAR(second.back(), 0.5f, 1e-5f);
    // Removing a child releases it, hence one more free component; releasing the timeline releases
    // the child it still holds, hence two.
    const size_t componentsFree = Tulm::TweenComponent::Pool().freeCount();
    timeline->removeChild(b);
    EXPECT_EQ(Tulm::TweenComponent::Pool().freeCount(), componentsFree + 1);
    Tulm::TweenTimeline::Pool().release(timeline);
    EXPECT_EQ(Tulm::TweenComponent::Pool().freeCount(), componentsFree + 2);
}

TEST(TweenManager, LifecycleStopTargetAndIds) {
    Tulm::TweenManager manager;
    Tulm::Base* target = fakeTarget(3);
    std::vector<float> values;
    // Starts a component the way its users do: take an id, register under it, then play. Release
    // on finish is set so that the manager gives it back without further calls.
    auto start = [&](float end, Tulm::Base* t) {
        uint32_t id = manager.createId();
        auto* c = Tulm::TweenComponent::Pool().acquire();
        c->target = t;
        c->setWindow(0.0f, end);
        c->setCallback([&values](Tulm::Base*, float v) { values.push_back(v); });
        c->id = id;
        manager.add(c, id, 0, t);
        c->setReleaseWhenFinished(true);
        c->play();
        return id;
    };
    const uint32_t a = start(1.0f, target);
    const uint32_t b = start(1.0f, target);
    const uint32_t c = start(0.5f, nullptr);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(manager.get(a), nullptr); // live from the next update
    manager.update(0.25f);
    ASSERT_NE(manager.get(a), nullptr);
    EXPECT_EQ(values.size(), 3u);

    // c finishes and is released at the start of the following update.
    manager.update(0.5f);
    EXPECT_NE(manager.get(c), nullptr);
    manager.stopTarget(target);
    // A step of 0 carries out the waiting work without moving time. The finished c is freed before
    // a and b, which is why b and then a are the first ids to come back.
    manager.update(0.0f);
    EXPECT_EQ(manager.get(a), nullptr);
    EXPECT_EQ(manager.get(b), nullptr);
    EXPECT_EQ(manager.get(c), nullptr);
    // Ids come back newest freed first.
    EXPECT_EQ(manager.createId(), b);
    EXPECT_EQ(manager.createId(), a);
}

TEST(TweenManager, TweenAddedDuringACallbackIsFirstUpdatedNextFrame) {
    Tulm::TweenManager manager;
    int outerCalls = 0, innerCalls = 0;
    uint32_t id = manager.createId();
    auto* outer = Tulm::TweenComponent::Pool().acquire();
    outer->setWindow(0.0f, 10.0f);
    outer->setCallback([&](Tulm::Base*, float) {
        // Only the first call adds the inner tween; otherwise each frame would add another and the
        // counts would mean nothing.
        if (outerCalls++ == 0) {
            uint32_t innerId = manager.createId();
            auto* inner = Tulm::TweenComponent::Pool().acquire();
            inner->setWindow(0.0f, 10.0f);
            inner->setCallback([&innerCalls](Tulm::Base*, float) { ++innerCalls; });
            manager.add(inner, innerId, 0, nullptr);
            inner->play();
        }
    });
    manager.add(outer, id, 0, nullptr);
    outer->play();
    manager.update(0.1f);
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(innerCalls, 0);
    manager.update(0.1f);
    EXPECT_EQ(innerCalls, 1);
}

TEST(TweenManagerDeathTest, ProcessExitsCleanlyWithLiveTweensAndTimelines) {
    // In this style the test program is run afresh for the child, so the exit is checked in a
    // process with no leftovers from other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Tulm::TweenManager* manager = new Tulm::TweenManager();
            auto owned = std::make_shared<int>(7);
            for (int i = 0; i < 3; ++i) {
                // The manager is never deleted, so looping timelines with their children are still
                // live when std::exit runs. The shared pointer in each callback gives the teardown
                // something real to destroy.
                auto* timeline = Tulm::TweenTimeline::Pool().acquire();
                for (int k = 0; k < 3; ++k) {
                    auto* child = Tulm::TweenComponent::Pool().acquire();
                    child->setWindow(0.0f, 1.0f);
                    child->setCallback([owned](Tulm::Base*, float) {});
                    timeline->addChild(child);
                }
                uint32_t id = manager->createId();
                manager->add(timeline, id, 0, nullptr);
                timeline->setRepeatMode(Tulm::Tween::LOOP);
                timeline->play();
                // Neither given to the manager nor released: a component that is still out of its
                // pool with no owner at exit.
                auto* loose = Tulm::TweenComponent::Pool().acquire();
                loose->setWindow(0.0f, 2.0f);
                loose->setCallback([owned](Tulm::Base*, float) {});
            }
            manager->update(0.1f);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
