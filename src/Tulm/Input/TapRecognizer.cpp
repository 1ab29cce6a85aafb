#include "Tulm/Input/TapRecognizer.h"

namespace Tulm {

TapRecognizer::TapRecognizer(float tolerance, float interval, float pressLimit)
    : toleranceSquared(tolerance * tolerance), interval(interval), pressLimit(pressLimit) {}

std::unique_ptr<TapRecognizer> TapRecognizer::create(float tolerance, float interval, float pressLimit) {
    return std::make_unique<TapRecognizer>(tolerance, interval, pressLimit);
}

bool TapRecognizer::update(InputHandler& from, const InputState&, const InputState& current, float) {
    if (flags & WAITING) {
        // A further press within the interval continues the taps, however late the frame that shows it comes.
        const PointerSlot* next = lowestBegan(current);
        const bool further = next && captured(from) && secondsBetween(since, next->time) <= interval;
        elapsed = secondsBetween(since, current.time);
        if (!further && elapsed > interval) {
            flags |= READY | FINISHED;
            return false;
        }
    }
    if (!captured(from)) {
        return false;
    }
    if (flags & TRACKING) {
        const PointerSlot* p = findPointer(current, start.id);
        if (!p) {
            flags |= FINISHED;
        } else if (p->phase() == PointerSlot::ENDED && distanceSquared(*p, start) >= toleranceSquared) {
            // A press and release a frame apart are never seen in between: measure the release too.
            flags |= FINISHED;
        } else if (p->phase() == PointerSlot::ENDED && secondsBetween(since, p->time) > pressLimit) {
            flags |= FINISHED;
        } else if (p->phase() == PointerSlot::ENDED) {
            gesture.type = gesture.count == 0 ? Gesture::TAP : Gesture::MULTIPLE_TAP;
            ++gesture.count;
            gesture.current[0] = *p;
            flags = static_cast<uint8_t>((flags & ~TRACKING) | WAITING);
            since = p->time;
            elapsed = 0.0f;
        } else if (distanceSquared(*p, start) >= toleranceSquared) {
            flags |= FINISHED;
        } else {
            elapsed = secondsBetween(since, current.time);
            if (elapsed > pressLimit) {
                flags |= FINISHED;
            }
        }
        return false;
    }
    const PointerSlot* p = lowestBegan(current);
    if (!p) {
        return false;
    }
    if (flags & WAITING) {
        // A further tap: the tolerance is still measured from where the first press began.
        start.id = p->id;
    } else {
        start = *p;
        gesture.mask = current.mask;
    }
    flags = static_cast<uint8_t>((flags & ~WAITING) | TRACKING);
    since = p->time;
    elapsed = 0.0f;
    return false;
}

} // namespace Tulm
