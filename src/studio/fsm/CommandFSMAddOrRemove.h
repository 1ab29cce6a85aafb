#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;

// A machine entering (Add) or leaving (Remove) the project's machines and name index. Leaving never destroys it:
// the project keeps owning it for undo. Main thread only.
template <Studio::CommandFacing Facing> class CommandFSMAddOrRemove : public Studio::CommandBase {
public:
    CommandFSMAddOrRemove(FSMProject* project, FSM* fsm) : project(project), fsm(fsm) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    FSMProject* project;
    FSM* fsm;
};

extern template class CommandFSMAddOrRemove<Studio::CommandFacing::Add>;
extern template class CommandFSMAddOrRemove<Studio::CommandFacing::Remove>;

} // namespace Tulm::VisualFSM
