#pragma once

#include "studio/commands/CommandBase.h"

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;

// The machine the editor shows, changed as part of an undoable edit (a new machine, a removed one). Main thread
// only.
class CommandFSMSetCurrent : public Studio::CommandBase {
public:
    CommandFSMSetCurrent(FSMProject* project, FSM* previous, FSM* next)
        : project(project), previous(previous), next(next) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    FSMProject* project;
    FSM* previous;
    FSM* next;
};

} // namespace Tulm::VisualFSM
