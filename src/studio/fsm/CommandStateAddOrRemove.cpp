/*
 * Moves a state in and out of its machine together with its canvas position. Add and Remove share
 * `attach` and `detach`, merely choosing the opposite one for redo and undo.
 */
#include "studio/fsm/CommandStateAddOrRemove.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/State.h"
#include "studio/fsm/CanvasPlacement.h"

namespace Tulm::VisualFSM {

namespace {

void attach(FSM* fsm, State* state, int64_t& index) {
    fsm->attachState(state, index);
    placeNode(*fsm, *state);
}

// `index` refers to the command's own field, so the place and position noted here serve the next
// `attach`.
void detach(FSM* fsm, State* state, int64_t& index) {
    fsm->detachState(state, index);
    takeNodePosition(*fsm, *state);
}

} // namespace

template <Studio::CommandFacing Facing> bool CommandStateAddOrRemove<Facing>::redo() {
    (Facing == Studio::CommandFacing::Add ? attach : detach)(fsm, state, index);
    return true;
}

template <Studio::CommandFacing Facing> bool CommandStateAddOrRemove<Facing>::undo() {
    (Facing == Studio::CommandFacing::Add ? detach : attach)(fsm, state, index);
    return true;
}

template class CommandStateAddOrRemove<Studio::CommandFacing::Add>;
template class CommandStateAddOrRemove<Studio::CommandFacing::Remove>;

} // namespace Tulm::VisualFSM
