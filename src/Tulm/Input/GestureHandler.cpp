/*
 * Feeds each input state to the recognizers, gathers the records they mark READY, and offers these
 * to the receivers. `receive` has to run before `deliver` in a frame, as it clears and refills
 * `gestures`. Both lists are kept twice: a registration changes the locked list and sets a flag,
 * and the main thread copies that list before walking it, so callbacks run with no lock held.
 */
#include "Tulm/Input/GestureHandler.h"

#include "Tulm/Input/DragRecognizer.h"
#include "Tulm/Input/GestureReceiver.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Input/TapRecognizer.h"

#include <algorithm>

namespace Tulm {

GestureHandler::GestureHandler() {
    // One record per recognizer and frame at most: a few recognizers is the usual case.
    gestures.reserve(8);
}

GestureHandler::~GestureHandler() = default;

TapRecognizer* GestureHandler::addTapRecognizer(float tolerance, float interval, float pressLimit) {
    return add<TapRecognizer>(tolerance, interval, pressLimit);
}

DragRecognizer* GestureHandler::addDragRecognizer() {
    return add<DragRecognizer>();
}

void GestureHandler::append(std::unique_ptr<GestureRecognizer> recognizer) {
    std::lock_guard lock(recognizerMutex);
    recognizers.push_back(std::move(recognizer));
    recognizersChanged = true;
}

// The raw pointers stay valid while the owning list grows, since the recognizers live on the heap
// and are only ever appended.
void GestureHandler::refreshRecognizers() {
    std::lock_guard lock(recognizerMutex);
    if (recognizersChanged) {
        workingRecognizers.clear();
        for (const auto& r : recognizers) {
            workingRecognizers.push_back(r.get());
        }
        recognizersChanged = false;
    }
}

void GestureHandler::addReceiver(GestureReceiver* receiver) {
    std::lock_guard lock(receiverMutex);
    receivers.push_back(receiver);
    receiversChanged = true;
}

void GestureHandler::removeReceiver(GestureReceiver* receiver) {
    std::lock_guard lock(receiverMutex);
    auto it = std::find(receivers.begin(), receivers.end(), receiver);
    if (it != receivers.end()) {
        receivers.erase(it);
        receiversChanged = true;
    }
}

bool GestureHandler::receive(InputHandler& from, const InputState& state, float dt) {
    if (!(from.flags & InputHandler::CAPTURE)) {
        reset();
        return false;
    }
    previous = current;
    current = state;
    gestures.clear();
    // A released pointer still occupies its slot in the frame of its release, so a claim lasts
    // long enough for its owner to see the end.
    if (std::none_of(current.pointers.begin(), current.pointers.end(),
                     [](const PointerSlot& p) { return p.inUse(); })) {
        active = nullptr;
    }
    refreshRecognizers();
    for (GestureRecognizer* r : workingRecognizers) {
        if (!active || active == r) {
            // The first claim takes effect at once: recognizers later in the order are skipped in
            // this same frame, while earlier ones have already run.
            if (r->update(from, previous, current, dt) && !active) {
                active = r;
            }
        }
        // Collection comes before the reset below, which would wipe the record and its READY flag.
        if (r->flags & GestureRecognizer::READY) {
            r->flags &= static_cast<uint8_t>(~GestureRecognizer::READY);
            gestures.push_back(r->gesture);
        }
        if (r->flags & GestureRecognizer::FINISHED) {
            r->reset();
        }
    }
    return true;
}

bool GestureHandler::deliver(InputHandler& from) {
    {
        std::lock_guard lock(receiverMutex);
        if (receiversChanged) {
            workingReceivers = receivers;
            receiversChanged = false;
        }
        // Receivers may register or unregister during the walk because it uses this copy; one
        // removed meanwhile is still called, so it must live until `deliver` returns.
        delivery.assign(workingReceivers.begin(), workingReceivers.end());
    }
    bool taken = false;
    // Each receiver sees all records before the next one does. A record added by a receiver
    // reaches that receiver and later ones, not earlier ones.
    for (GestureReceiver* receiver : delivery) {
        // Receivers may add records, so the size is read again for every record.
        for (size_t i = 0; i < gestures.size(); ++i) {
            if (gestures[i].consumed == 0) {
                taken |= receiver->receive(from, *this, gestures[i]);
            }
        }
    }
    return taken;
}

void GestureHandler::reset() {
    gestures.clear();
    previous = InputState{};
    current = InputState{};
    refreshRecognizers();
    for (GestureRecognizer* r : workingRecognizers) {
        r->reset();
    }
}

} // namespace Tulm
