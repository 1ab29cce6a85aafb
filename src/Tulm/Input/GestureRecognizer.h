#pragma once

#include "Tulm/Input/Gesture.h"
#include "Tulm/Input/InputState.h"

#include <cstdint>

namespace Tulm {

class InputHandler;

// Turns the pointer slots of successive input states into one kind of gesture. A recognizer follows a pointer,
// marks its gesture record READY when the gesture handler is to collect it, and FINISHED when it is to be reset
// after collection. Run by a `GestureHandler` on the main thread.
//
// Presses and intervals are measured in the times the events carry (the pointer slots' and the state's), not by
// adding up frame times: a frame that comes after an idle pause would otherwise count the whole pause as part of
// a press that began just before it.
class GestureRecognizer {
public:
    // flags
    static constexpr uint8_t WAITING = 0x1;   // waiting for a further tap
    static constexpr uint8_t PAIRED = 0x2;    // following two pointers
    static constexpr uint8_t TRACKING = 0x4;  // following a pointer
    static constexpr uint8_t READY = 0x8;     // the gesture record is to be collected
    static constexpr uint8_t FINISHED = 0x10; // to be reset after collection

    GestureRecognizer() = default;
    virtual ~GestureRecognizer() = default;

    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // The gesture type the recognizer stands for.
    virtual uint16_t type() const = 0;
    // True claims the pointers: until every pointer is lifted, no other recognizer of the handler is updated. `dt`
    // is the frame time; the recognizers measure with the events' times instead.
    virtual bool update(InputHandler& from, const InputState& previous, const InputState& current, float dt) = 0;
    // Clears the gesture record, the clock, the flags and the start data; parameters stay.
    virtual void reset();

    Gesture gesture;
    // Seconds from `since` to the latest time seen.
    float elapsed = 0.0f;
    // When the press the recognizer follows began, or when the release it waits after happened (event ms).
    uint32_t since = 0;
    uint8_t flags = 0;
    // The followed pointer as it was when tracking began.
    PointerSlot start{};

protected:
    // Whether the handler holds the pointer capture.
    static bool captured(const InputHandler& from);
    // The slot in use with this id, or null.
    static const PointerSlot* findPointer(const InputState& state, int8_t id);
    // The began slot with the lowest id (the earlier slot on ties), or null.
    static const PointerSlot* lowestBegan(const InputState& state);
    // Pointers that are began, down or moved.
    static int countDown(const InputState& state);
    static float distanceSquared(const PointerSlot& a, const PointerSlot& b);
    // Seconds from event time `from` to `to`; 0 when `to` is not later.
    static float secondsBetween(uint32_t from, uint32_t to);
};

} // namespace Tulm
