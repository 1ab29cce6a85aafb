/*
 * Turns edits from the canvas and panels into commands on the shared manager. An edit of one step
 * becomes a single command, while one of several steps is wrapped in a group whose scope spans its
 * commands.
 */
#include "studio/fsm/CommandRecorder.h"

#include "Tulm/VisualFSM/FSMProject.h"
#include "studio/commands/CommandManager.h"
#include "studio/fsm/CommandFSMAddOrRemove.h"
#include "studio/fsm/CommandFSMSetCurrent.h"
#include "studio/fsm/CommandStateUpdatePosition.h"
#include "studio/fsm/CommandTransitionAddOrRemove.h"
#include "studio/fsm/CommandTransitionReconnect.h"

namespace Tulm::VisualFSM {

using Studio::CommandFacing;

// Pushed, not executed, because the transition is already attached; running redo would attach it a
// second time.
void CommandRecorder::transitionAdded(FSM* fsm, Transition* transition) {
    commands.push<CommandTransitionAddOrRemove<CommandFacing::Add>>(fsm, transition);
}

void CommandRecorder::removeTransition(FSM* fsm, Transition* transition) {
    commands.execute<CommandTransitionAddOrRemove<CommandFacing::Remove>>(fsm, transition);
}

void CommandRecorder::reconnectTransition(FSM* fsm, Transition* transition, const Link& previous, const Link& next) {
    commands.execute<CommandTransitionReconnect>(fsm, transition, previous, next);
}

void CommandRecorder::moveStates(const std::vector<StateMove>& moves) {
    if (moves.size() == 1) {
        commands.execute<CommandStateUpdatePosition>(moves[0].state, moves[0].previous, moves[0].next);
        return;
    }
    // The group object lives until the function returns, so it encloses every move of the loop.
    Studio::CommandGroup group(commands, nullptr, nullptr);
    for (const StateMove& move : moves) {
        commands.execute<CommandStateUpdatePosition>(move.state, move.previous, move.next);
    }
}

void CommandRecorder::removeFSM(FSMProject* project, FSM* fsm, FSM* next) {
    if (project->current != fsm) {
        commands.execute<CommandFSMAddOrRemove<CommandFacing::Remove>>(project, fsm);
        return;
    }
    // The current machine hands over first: the canvas never shows one that is gone.
    Studio::CommandGroup group(commands, nullptr, nullptr);
    // The project's current machine is read now, while it is still `fsm`, so undo has the right
    // one to return to.
    commands.execute<CommandFSMSetCurrent>(project, project->current, next);
    commands.execute<CommandFSMAddOrRemove<CommandFacing::Remove>>(project, fsm);
}

} // namespace Tulm::VisualFSM
