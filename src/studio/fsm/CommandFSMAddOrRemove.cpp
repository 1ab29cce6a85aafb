/*
 * Applies and reverts a machine's entry into the project; Add and Remove are the same pair of
 * calls with redo and undo swapped.
 */
#include "studio/fsm/CommandFSMAddOrRemove.h"

#include "Tulm/VisualFSM/FSMProject.h"

namespace Tulm::VisualFSM {

template <Studio::CommandFacing Facing> bool CommandFSMAddOrRemove<Facing>::redo() {
    if constexpr (Facing == Studio::CommandFacing::Add) {
        project->addFSM(fsm);
    } else {
        project->removeFSM(fsm);
    }
    return true;
}

template <Studio::CommandFacing Facing> bool CommandFSMAddOrRemove<Facing>::undo() {
    if constexpr (Facing == Studio::CommandFacing::Add) {
        project->removeFSM(fsm);
    } else {
        project->addFSM(fsm);
    }
    return true;
}

// The bodies live here and the header declares these instances extern, so a further facing needs
// its own line.
template class CommandFSMAddOrRemove<Studio::CommandFacing::Add>;
template class CommandFSMAddOrRemove<Studio::CommandFacing::Remove>;

} // namespace Tulm::VisualFSM
