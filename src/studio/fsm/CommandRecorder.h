#pragma once

#include "Tulm/VisualFSM/EditRecorder.h"

namespace Tulm::Studio {
class CommandManager;
} // namespace Tulm::Studio

namespace Tulm::VisualFSM {

// The canvas's and the property panels' undoable edits as commands on the editor's manager: a link the canvas
// has made is recorded as done; removals, reconnections, node moves and machine removals are executed at the next
// flush. Main thread only.
class CommandRecorder : public EditRecorder {
public:
    explicit CommandRecorder(Studio::CommandManager& commands) : commands(commands) {}

    void transitionAdded(FSM* fsm, Transition* transition) override;
    void removeTransition(FSM* fsm, Transition* transition) override;
    void reconnectTransition(FSM* fsm, Transition* transition, const Link& previous, const Link& next) override;
    void moveStates(const std::vector<StateMove>& moves) override;
    void removeFSM(FSMProject* project, FSM* fsm, FSM* next) override;

private:
    Studio::CommandManager& commands;
};

} // namespace Tulm::VisualFSM
