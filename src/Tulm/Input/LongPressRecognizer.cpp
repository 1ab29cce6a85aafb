/*
 * Reports a press held longer than `duration` within a tolerance of its start. One update records
 * the start; later ones measure against it until the press fails or is reported, and every path
 * returns false.
 */
#include "Tulm/Input/LongPressRecognizer.h"

namespace Tulm {

LongPressRecognizer::LongPressRecognizer(float tolerance, float duration)
    : toleranceSquared(tolerance * tolerance), duration(duration) {}

bool LongPressRecognizer::update(InputHandler& from, const InputState&, const InputState& current, float) {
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
        since = p->time;
        elapsed = 0.0f;
        return false;
    }
    const PointerSlot* p = findPointer(current, start.id);
    // Measured from the start, so slow drift adds up; too much movement fails even once the
    // duration has passed.
    if (!p || distanceSquared(*p, start) >= toleranceSquared) {
        flags |= FINISHED;
        return false;
    }
    // A release counts from its own time: a press held long enough is one even when no frame came meanwhile.
    const bool released = p->phase() == PointerSlot::ENDED;
    elapsed = secondsBetween(since, released ? p->time : current.time);
    // With a duration of 0.5, a press at 1000 ms released at 1300 fails, even if the frame's time
    // is 1600.
    if (released && elapsed <= duration) {
        flags |= FINISHED;
        return false;
    }
    if (elapsed > duration) {
        gesture.type = Gesture::LONG_PRESS;
        gesture.current[0] = start;
        gesture.previous[0] = start;
        flags |= READY | FINISHED;
    }
    return false;
}

} // namespace Tulm
