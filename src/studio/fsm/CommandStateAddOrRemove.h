#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

#include <cstdint>

namespace Tulm::VisualFSM {

class FSM;
class State;

// A state entering (Add) or leaving (Remove) its machine. Leaving never destroys it, nor touches its transitions
// or the initial state (the composite edits handle those): it is taken out of `states`, taking its node's
// position along, and put back at the same place. Main thread only.
template <Studio::CommandFacing Facing> class CommandStateAddOrRemove : public Studio::CommandBase {
public:
    CommandStateAddOrRemove(FSM* fsm, State* state) : fsm(fsm), state(state) {}

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    FSM* fsm;
    State* state;
    // The state's place in `states`, recorded when it first leaves.
    int64_t index = -1;
};

extern template class CommandStateAddOrRemove<Studio::CommandFacing::Add>;
extern template class CommandStateAddOrRemove<Studio::CommandFacing::Remove>;

} // namespace Tulm::VisualFSM
