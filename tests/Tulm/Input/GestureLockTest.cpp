/*
 * Calls a gesture lock directly with hand-made gestures and checks both its answer and its locked
 * state. The screen and handler only fill the call's parameters. Each test keeps one lock
 * throughout, so every call starts from the state the last one left.
 */
#include "Tulm/Input/GestureLock.h"

#include "Tulm/Input/GestureScript.h"

#include <gtest/gtest.h>

using Tulm::Gesture;

TEST(GestureLock, LocksAndUnlocksOnConfiguredGestures) {
    GestureScript::Screen screen;
    Tulm::GestureHandler handler;
    Tulm::GestureLock lock;
    lock.mark(Gesture::LONG_PRESS, Tulm::GestureLock::LOCKS);
    lock.mark(Gesture::TAP, Tulm::GestureLock::UNLOCKS);

    struct Step {
        uint16_t type;
        bool taken;
        bool locked;
    };
    const Step steps[] = {
        {Gesture::TAP, false, false},                                      // unlocking while unlocked changes nothing
        {Gesture::LONG_PRESS, true, true},                                 // locks
        {Gesture::LONG_PRESS, false, true},                                // a further long press changes nothing
        {Gesture::DRAG, false, true},                                      // no entry
        {Gesture::MULTIPLE_TAP, false, true}, {Gesture::TAP, true, false}, // unlocks
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type);
        Gesture g;
        g.type = step.type;
        // In these steps the answer is true exactly when the call flips the lock: TAP gives false
        // while unlocked, but true once LONG_PRESS has locked it.
        EXPECT_EQ(lock.receive(screen, handler, g), step.taken);
        EXPECT_EQ(lock.isLocked(), step.locked);
    }
    // The marks outlast the locking and unlocking, and a type never marked reads as 0.
    EXPECT_EQ(lock.bits(Gesture::TAP), Tulm::GestureLock::UNLOCKS);
    EXPECT_EQ(lock.bits(Gesture::DRAG), 0);
}

TEST(GestureLock, GestureThatBothLocksAndUnlocksToggles) {
    GestureScript::Screen screen;
    Tulm::GestureHandler handler;
    Tulm::GestureLock lock;
    lock.mark(Gesture::LONG_PRESS, Tulm::GestureLock::LOCKS);
    // The second mark adds to the first. If it replaced LOCKS, the first call below could not
    // lock.
    lock.mark(Gesture::LONG_PRESS, Tulm::GestureLock::UNLOCKS);
    Gesture g;
    g.type = Gesture::LONG_PRESS;
    for (bool expected : {true, false, true}) {
        EXPECT_TRUE(lock.receive(screen, handler, g));
        EXPECT_EQ(lock.locked.load(), expected);
    }
}
