#include "Tulm/Input/LongPressRecognizer.h"

namespace Tulm {

LongPressRecognizer::LongPressRecognizer(float tolerance, float duration)
    : toleranceSquared(tolerance * tolerance), duration(duration) {}

bool LongPressRecognizer::update(InputHandler& from, const InputState&, const InputState& current, float dt) {
    if (!captured(from)) {
        return false;
    }
    if (!(flags & TRACKING)) {
        const PointerSlot* p = lowestBegan(current);
        if (!p) {
            return false;
        }
        start = *p;
        gesture.mask = current.mask;
        flags |= TRACKING;
        elapsed = 0.0f;
        return false;
    }
    const PointerSlot* p = findPointer(current, start.id);
    if (!p || p->phase() == PointerSlot::ENDED || distanceSquared(*p, start) >= toleranceSquared) {
        flags |= FINISHED;
        return false;
    }
    elapsed += dt;
    if (elapsed > duration) {
        gesture.type = Gesture::LONG_PRESS;
        gesture.current[0] = start;
        gesture.previous[0] = start;
        flags |= READY | FINISHED;
    }
    return false;
}

} // namespace Tulm
