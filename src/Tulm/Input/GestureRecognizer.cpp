/*
 * Shared state reset and stateless helpers with which recognizers query pointer slots and event
 * times. Returned slot pointers refer into the given state, so a slot needed in a later frame has
 * to be copied.
 */
#include "Tulm/Input/GestureRecognizer.h"

#include "Tulm/Input/InputHandler.h"

namespace Tulm {

void GestureRecognizer::reset() {
    gesture = Gesture{};
    elapsed = 0.0f;
    since = 0;
    flags = 0;
    start = PointerSlot{};
}

bool GestureRecognizer::captured(const InputHandler& from) {
    return (from.flags & InputHandler::CAPTURE) != 0;
}

const PointerSlot* GestureRecognizer::findPointer(const InputState& state, int8_t id) {
    for (const PointerSlot& p : state.pointers) {
        // Free slots are ruled out first, so an id left in one cannot match.
        if (p.inUse() && p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

const PointerSlot* GestureRecognizer::lowestBegan(const InputState& state) {
    const PointerSlot* best = nullptr;
    for (const PointerSlot& p : state.pointers) {
        if (p.phase() == PointerSlot::BEGAN && (!best || p.id < best->id)) {
            best = &p;
        }
    }
    return best;
}

int GestureRecognizer::countDown(const InputState& state) {
    int n = 0;
    for (const PointerSlot& p : state.pointers) {
        n += p.down() ? 1 : 0;
    }
    return n;
}

float GestureRecognizer::distanceSquared(const PointerSlot& a, const PointerSlot& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float GestureRecognizer::secondsBetween(uint32_t from, uint32_t to) {
    // Differences on SDL's wrapping millisecond clock.
    const int32_t ms = static_cast<int32_t>(to - from);
    return ms > 0 ? static_cast<float>(ms) / 1000.0f : 0.0f;
}

} // namespace Tulm
