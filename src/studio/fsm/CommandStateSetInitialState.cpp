/*
 * Sets the machine's initial state to either stored pointer; no state is attached or detached.
 */
#include "studio/fsm/CommandStateSetInitialState.h"

#include "Tulm/VisualFSM/FSM.h"

namespace Tulm::VisualFSM {

bool CommandStateSetInitialState::redo() {
    fsm->initialState = next;
    return true;
}

bool CommandStateSetInitialState::undo() {
    fsm->initialState = previous;
    return true;
}

} // namespace Tulm::VisualFSM
