#pragma once

#include "studio/commands/CommandBase.h"

namespace Tulm::VisualFSM {

class FSM;
class State;

// A machine's initial state handed from one state to another. Main thread only.
class CommandStateSetInitialState : public Studio::CommandBase {
public:
    CommandStateSetInitialState(FSM* fsm, State* previous, State* next) : fsm(fsm), previous(previous), next(next) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    FSM* fsm;
    State* previous;
    State* next;
};

} // namespace Tulm::VisualFSM
