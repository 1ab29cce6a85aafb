#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

#include <memory>

namespace Tulm::Plan {
class Shape;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

template <CommandFacing Facing> class CommandPlanShapeConfirmOrCancel;

// Cancels the drawing in progress: empties the plan's drawing shape; undo brings back the copy taken when the
// command was made, which lives outside the slot. Main thread only.
template <> class CommandPlanShapeConfirmOrCancel<CommandFacing::Remove> : public CommandBase {
public:
    explicit CommandPlanShapeConfirmOrCancel(Tulm::Plan::Shape* shape);
    ~CommandPlanShapeConfirmOrCancel() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Tulm::Plan::Shape* shape;
    std::unique_ptr<Tulm::Plan::Shape> backup;
};

using CommandPlanShapeCancel = CommandPlanShapeConfirmOrCancel<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
