#pragma once

#include "Tulm/Input/GestureReceiver.h"

#include <tsl/robin_map.h>

#include <atomic>
#include <cstdint>

namespace Tulm {

// Decides whether a screen's gestures are locked: configured gesture types set the lock, others clear it. While
// locked, the screen passes its input to nothing but the lock. The table is filled at setup on the main thread;
// `locked` may be read, set and cleared from any thread.
class GestureLock : public GestureReceiver {
public:
    // Table bits.
    static constexpr uint8_t LOCKS = 0x1;
    static constexpr uint8_t UNLOCKS = 0x2;

    GestureLock();

    // ORs bits into the entry of a gesture type, creating it when missing.
    void mark(uint16_t gestureType, uint8_t bits);
    uint8_t bits(uint16_t gestureType) const;

    // True when the gesture flipped the lock.
    bool receive(InputHandler& from, GestureHandler& handler, Gesture& gesture) override;

    bool isLocked() const { return locked.load(std::memory_order_acquire); }

    std::atomic<bool> locked{false};

private:
    tsl::robin_map<uint16_t, uint8_t> table;
};

} // namespace Tulm
