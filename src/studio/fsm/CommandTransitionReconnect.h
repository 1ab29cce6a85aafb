#pragma once

#include "Tulm/VisualFSM/Link.h"
#include "studio/commands/CommandBase.h"

namespace Tulm::VisualFSM {

class FSM;
class Transition;

// A transition's link dropped on another input pin: it moves between the two links, staying in its machine.
// Main thread only.
class CommandTransitionReconnect : public Studio::CommandBase {
public:
    CommandTransitionReconnect(FSM* fsm, Transition* transition, const Link& previous, const Link& next)
        : fsm(fsm), transition(transition), previous(previous), next(next) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    FSM* fsm;
    Transition* transition;
    Link previous;
    Link next;
};

} // namespace Tulm::VisualFSM
