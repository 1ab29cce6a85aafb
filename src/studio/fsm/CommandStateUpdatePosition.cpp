/*
 * Applies either stored position through `setStatePosition`, which updates the state even when no
 * canvas shows it.
 */
#include "studio/fsm/CommandStateUpdatePosition.h"

#include "studio/fsm/CanvasPlacement.h"

namespace Tulm::VisualFSM {

bool CommandStateUpdatePosition::redo() {
    setStatePosition(*state, next);
    return true;
}

bool CommandStateUpdatePosition::undo() {
    setStatePosition(*state, previous);
    return true;
}

} // namespace Tulm::VisualFSM
