/*
 * Moves a transition between two links. Both directions unlink the link in force before making the
 * other, so the transition is never linked twice.
 */
#include "studio/fsm/CommandTransitionReconnect.h"

#include "Tulm/VisualFSM/FSM.h"

namespace Tulm::VisualFSM {

bool CommandTransitionReconnect::redo() {
    fsm->unlinkTransition(transition, previous);
    fsm->linkTransition(transition, next);
    return true;
}

bool CommandTransitionReconnect::undo() {
    fsm->unlinkTransition(transition, next);
    fsm->linkTransition(transition, previous);
    return true;
}

} // namespace Tulm::VisualFSM
