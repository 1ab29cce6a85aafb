/*
 * Follows one pointer from its press to its release and writes a drag record for the handler to
 * collect. The number of pointers down and the TRACKING flag select the branch: start, continue or
 * end. `update` always returns false, so a drag never claims the pointers and other recognizers
 * keep running beside it.
 */
#include "Tulm/Input/DragRecognizer.h"

namespace Tulm {

bool DragRecognizer::update(InputHandler& from, const InputState&, const InputState& current, float) {
    if (!captured(from)) {
        return false;
    }
    const int n = countDown(current);
    const bool tracking = (flags & TRACKING) != 0;
    if (n == 1 && !tracking) {
        // Only a fresh press starts a drag; a finger left over from a two-pointer gesture does
        // not.
        const PointerSlot* p = lowestBegan(current);
        if (!p) {
            return false;
        }
        start = *p;
        gesture.previous[0] = *p;
        gesture.current[0] = *p;
        gesture.type = Gesture::DRAG;
        gesture.phase = Gesture::BEGAN;
        gesture.mask = current.mask;
        flags |= TRACKING | READY;
    } else if (n == 1) {
        const PointerSlot* p = findPointer(current, start.id);
        if (!p) {
            flags |= FINISHED;
            return false;
        }
        switch (p->phase()) {
        case PointerSlot::BEGAN:
            return false;
        case PointerSlot::DOWN:
            gesture.phase = gesture.phase == 0 ? Gesture::BEGAN : Gesture::HELD;
            break;
        case PointerSlot::MOVED:
            gesture.phase = gesture.phase == 0 ? Gesture::BEGAN : Gesture::MOVED;
            break;
        default:
            gesture.phase = Gesture::ENDED;
            flags |= FINISHED;
        }
        // `start` moves along with the pointer, so each record spans one step: x at 10, 14, 20
        // gives 10 to 10, 10 to 14, 14 to 20.
        gesture.previous[0] = start;
        start = *p;
        gesture.current[0] = *p;
        gesture.type = Gesture::DRAG;
        flags |= READY;
    } else if (tracking) {
        // A second pointer came, or the pointer ended.
        if (gesture.phase != 0) {
            gesture.phase = Gesture::ENDED;
            gesture.previous[0] = start;
            const PointerSlot* p = findPointer(current, start.id);
            gesture.current[0] = p ? *p : start;
            flags |= READY;
        }
        flags |= FINISHED;
    }
    return false;
}

} // namespace Tulm
