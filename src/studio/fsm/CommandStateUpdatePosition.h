#pragma once

#include "studio/commands/CommandBase.h"

#include <math/vec2.h>

namespace Tulm::VisualFSM {

class State;

// A state's node moved on the canvas: recorded once, when the drag ends. Main thread only.
class CommandStateUpdatePosition : public Studio::CommandBase {
public:
    CommandStateUpdatePosition(State* state, filament::math::float2 previous, filament::math::float2 next)
        : state(state), previous(previous), next(next) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    State* state;
    filament::math::float2 previous;
    filament::math::float2 next;
};

} // namespace Tulm::VisualFSM
