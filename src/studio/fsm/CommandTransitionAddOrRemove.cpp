/*
 * Attaches or detaches a transition through its machine, with redo and undo mirroring each other
 * for the two facings.
 */
#include "studio/fsm/CommandTransitionAddOrRemove.h"

#include "Tulm/VisualFSM/FSM.h"

namespace Tulm::VisualFSM {

template <Studio::CommandFacing Facing> bool CommandTransitionAddOrRemove<Facing>::redo() {
    if constexpr (Facing == Studio::CommandFacing::Add) {
        fsm->attachTransition(transition);
    } else {
        fsm->detachTransition(transition);
    }
    return true;
}

template <Studio::CommandFacing Facing> bool CommandTransitionAddOrRemove<Facing>::undo() {
    if constexpr (Facing == Studio::CommandFacing::Add) {
        fsm->detachTransition(transition);
    } else {
        fsm->attachTransition(transition);
    }
    return true;
}

// These instantiations emit the bodies that the header's extern declarations promise; without them
// other sources would fail to link.
template class CommandTransitionAddOrRemove<Studio::CommandFacing::Add>;
template class CommandTransitionAddOrRemove<Studio::CommandFacing::Remove>;

} // namespace Tulm::VisualFSM
