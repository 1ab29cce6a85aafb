#pragma once

#include "Tulm/Input/GestureRecognizer.h"

namespace Tulm {

// One-pointer drags: a DRAG record in every frame while it follows a pointer, in the phases began, moved, held
// (not moving) and ended. A second pointer coming down ends the drag.
class DragRecognizer : public GestureRecognizer {
public:
    uint16_t type() const override { return Gesture::DRAG; }
    bool update(InputHandler& from, const InputState& previous, const InputState& current, float dt) override;
};

} // namespace Tulm
