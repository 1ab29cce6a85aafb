/*
 * Flips an atomic lock according to the bits configured for a gesture's type, and reports whether
 * this gesture did the flipping.
 */
#include "Tulm/Input/GestureLock.h"

#include "Tulm/Input/Gesture.h"

namespace Tulm {

GestureLock::GestureLock() : table(16) {
    table.max_load_factor(0.5f);
}

void GestureLock::mark(uint16_t gestureType, uint8_t bits) {
    table[gestureType] |= bits;
}

uint8_t GestureLock::bits(uint16_t gestureType) const {
    auto it = table.find(gestureType);
    return it == table.end() ? 0 : it->second;
}

bool GestureLock::receive(InputHandler&, GestureHandler&, Gesture& gesture) {
    const uint8_t entry = bits(gesture.type);
    // A type with both bits toggles: when locked it unlocks and returns here, before the LOCKS
    // test could lock again; when unlocked the exchange fails and the test below locks.
    if (entry & UNLOCKS) {
        bool expected = true;
        if (locked.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) {
            return true;
        }
    }
    if (entry & LOCKS) {
        bool expected = false;
        if (locked.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

} // namespace Tulm
