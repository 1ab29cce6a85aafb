#pragma once

#include "Tulm/Input/GestureRecognizer.h"

#include <memory>

namespace Tulm {

// Single and multiple taps. A press counts when it is released within `pressLimit` seconds without moving from
// where the first press began by the tolerance or more; the tap is reported `interval` seconds after the last
// release, as TAP with count 1 or MULTIPLE_TAP with the number of taps; a further press within `interval` of a
// release is a further tap. The seconds are the events' own (the pointer slots' times), so a slow frame that shows
// a press or a release late changes nothing.
class TapRecognizer : public GestureRecognizer {
public:
    // `tolerance` in pixels; it is kept squared.
    explicit TapRecognizer(float tolerance = 64.0f, float interval = 0.1f, float pressLimit = 1.0f);
    static std::unique_ptr<TapRecognizer> create(float tolerance, float interval, float pressLimit);

    uint16_t type() const override { return Gesture::TAP; }
    bool update(InputHandler& from, const InputState& previous, const InputState& current, float dt) override;

    float toleranceSquared;
    float interval;
    float pressLimit;
};

} // namespace Tulm
