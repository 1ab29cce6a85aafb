#pragma once

#include "Tulm/Input/GestureRecognizer.h"

namespace Tulm {

// A pointer held still for longer than `duration`: one LONG_PRESS record, then nothing until a new press.
class LongPressRecognizer : public GestureRecognizer {
public:
    // `tolerance` in pixels; it is kept squared.
    explicit LongPressRecognizer(float tolerance = 8.0f, float duration = 1.0f);

    uint16_t type() const override { return Gesture::LONG_PRESS; }
    bool update(InputHandler& from, const InputState& previous, const InputState& current, float dt) override;

    float toleranceSquared;
    float duration;
};

} // namespace Tulm
