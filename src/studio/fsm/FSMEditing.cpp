/*
 * Turns edits of a machine into commands: adding a state at the mouse, taking one state out and
 * deleting the canvas selection. Work already done is recorded with push, while execute queues
 * work for the manager's next flush, so choices made here rest on the machine as it stands before
 * the queued commands run. Both kinds of removal share one path, which hands on the initial state
 * before its holder leaves.
 */
#include "studio/fsm/FSMEditing.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeCanvas.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"
#include "studio/fsm/CommandStateAddOrRemove.h"
#include "studio/fsm/CommandStateSetInitialState.h"
#include "studio/fsm/CommandTransitionAddOrRemove.h"

#include <tsl/robin_set.h>

#include <algorithm>

namespace Tulm::VisualFSM {

namespace {

using Studio::CommandFacing;
using Gathered = tsl::robin_set<Component*>;

// The state that takes over as initial state from the one at `index`: the nearest before it, else the nearest
// after it, among the states that stay.
State* successor(const FSM& fsm, size_t index, const Gathered* leaving) {
    // Without a set every state counts as staying; transitions in the set match no state and do no
    // harm.
    auto stays = [&](State* state) { return !leaving || !leaving->contains(state); };
    // The test comes before the decrement, so the unsigned index never wraps inside the loop:
    // index 2 visits 1 and then 0, index 0 visits nothing.
    for (size_t i = index; i-- > 0;) {
        if (stays(fsm.states[i])) {
            return fsm.states[i];
        }
    }
    for (size_t i = index + 1; i < fsm.states.size(); ++i) {
        if (stays(fsm.states[i])) {
            return fsm.states[i];
        }
    }
    return nullptr;
}

void removeState(Studio::CommandManager& commands, State* state, const Gathered* leaving) {
    FSM* fsm = state ? state->fsm : nullptr;
    if (!fsm) {
        return;
    }
    const auto found = std::find(fsm->states.begin(), fsm->states.end(), state);
    if (found == fsm->states.end()) {
        return;
    }
    if (state != fsm->initialState) {
        commands.execute<CommandStateAddOrRemove<CommandFacing::Remove>>(fsm, state);
        return;
    }
    // One undo step for both commands, the hand-over queued ahead of the removal. With states A, B
    // and C, A takes over from B, and B takes over from A.
    Studio::CommandGroup group(commands, nullptr, nullptr);
    // The queued commands have not run yet: a state leaving in the same deletion must not take over.
    if (State* next = successor(*fsm, size_t(found - fsm->states.begin()), leaving)) {
        commands.execute<CommandStateSetInitialState>(fsm, fsm->initialState, next);
    }
    commands.execute<CommandStateAddOrRemove<CommandFacing::Remove>>(fsm, state);
}

} // namespace

Studio::CommandManager& commandManager() {
    return *Studio::IntegrationUI::CommandContext::Instance().get(kCommandManagerName);
}

State* addStateAtCursor(Studio::CommandManager& commands, FSM* fsm, std::string_view name) {
    NodeCanvas* canvas = NodeCanvas::current();
    // Checked before an id is taken, so a call refused here uses up none.
    if (!fsm || !canvas || canvas->shownFSM() != fsm || !canvas->mouseInside()) {
        return nullptr;
    }
    int32_t id = 0;
    if (!fsm->takeNextId(id)) {
        Logger::warn("VisualFSM::addStateAtCursor() -> no id left in the machine : {}", fsm->name);
        return nullptr;
    }
    State* state = fsm->addState(name, Uuid{}, id, nullptr);
    // Stored as well as placed: a node that is never dragged keeps the place it was made at.
    state->position = canvas->mouseGridPosition();
    // Pushed rather than executed: addState has already put the state in the machine, so the
    // command is only recorded.
    commands.push<CommandStateAddOrRemove<CommandFacing::Add>>(fsm, state);
    canvas->setNodeGridPosition(state->id, state->position);
    return state;
}

void removeState(Studio::CommandManager& commands, State* state) {
    removeState(commands, state, nullptr);
}

void deleteSelection(Studio::CommandManager& commands, FSMProject* project) {
    if (!project) {
        return;
    }
    if (!project->selection.empty()) {
        // A set, because one transition can be reached three times: from the state at either end
        // and by being selected itself.
        Gathered gathered;
        gathered.max_load_factor(0.5f);
        gathered.rehash(16);
        for (Component* component : project->selection) {
            if (State* state = component->asState()) {
                gathered.insert(state);
                gathered.insert(state->connected.begin(), state->connected.end());
            } else if (Transition* transition = component->asTransition()) {
                gathered.insert(transition);
            }
        }
        if (gathered.empty()) {
            project->selection.clear();
            return;
        }
        // Makes one undo step of the whole deletion, including the group that removeState opens
        // for an initial state.
        Studio::CommandGroup group(commands, nullptr, nullptr);
        for (Component* component : gathered) {
            if (State* state = component->asState()) {
                removeState(commands, state, &gathered);
            } else if (Transition* transition = component->asTransition(); transition && transition->fsm) {
                // Its own machine: one already taken out has nothing to leave.
                commands.execute<CommandTransitionAddOrRemove<CommandFacing::Remove>>(transition->fsm, transition);
            }
        }
    }
    // Emptied at once, although the queued removals have yet to run.
    project->selection.clear();
}

} // namespace Tulm::VisualFSM
