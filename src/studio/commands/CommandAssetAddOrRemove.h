#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Project;

// An asset entering (Add) or leaving (Remove) the project's asset list. A removed asset stays owned by the project
// with its removed mark, so that undo restores the same object at the same position. Main thread only.
template <CommandFacing Facing> class CommandAssetAddOrRemove : public CommandBase {
public:
    CommandAssetAddOrRemove(Project* project, Asset* asset)
        requires(Facing == CommandFacing::Add);
    // The project is the asset's own.
    explicit CommandAssetAddOrRemove(Asset* asset)
        requires(Facing == CommandFacing::Remove);
    ~CommandAssetAddOrRemove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Project* project;
    Asset* asset;
    uint64_t index = ~uint64_t(0); // appends first, or is found by searching; then the position used
};

extern template class CommandAssetAddOrRemove<CommandFacing::Add>;
extern template class CommandAssetAddOrRemove<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
