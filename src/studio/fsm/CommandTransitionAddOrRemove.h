#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

namespace Tulm::VisualFSM {

class FSM;
class Transition;

// A transition entering (Add) or leaving (Remove) its machine: its id, its link in the machine's map and the
// sets of the two states it joins. Leaving never destroys it. Main thread only.
template <Studio::CommandFacing Facing> class CommandTransitionAddOrRemove : public Studio::CommandBase {
public:
    CommandTransitionAddOrRemove(FSM* fsm, Transition* transition) : fsm(fsm), transition(transition) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    FSM* fsm;
    Transition* transition;
};

extern template class CommandTransitionAddOrRemove<Studio::CommandFacing::Add>;
extern template class CommandTransitionAddOrRemove<Studio::CommandFacing::Remove>;

} // namespace Tulm::VisualFSM
