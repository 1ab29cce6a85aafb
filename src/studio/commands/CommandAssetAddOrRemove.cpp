/*
 * Puts an asset into the project's list or takes it out, with one pair of helpers serving both
 * facings: redo of Add and undo of Remove attach, the other two detach. Both helpers get the
 * command's index by reference, so the position settled by one step is there for the opposite one.
 */
#include "studio/commands/CommandAssetAddOrRemove.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/ListPositions.h"
#include "studio/document/Asset.h"
#include "studio/document/Project.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// The removed mark is cleared even without a project; only the list change depends on one.
void attach(Project* project, Asset* asset, uint64_t& index) {
    if (project) {
        insertAt(project->assets, asset, index);
    }
    asset->setRemoved(false);
}

void detach(Project* project, Asset* asset, uint64_t& index) {
    if (project) {
        eraseAt(project->assets, asset, index);
    }
    asset->setRemoved(true);
}

} // namespace

template <CommandFacing Facing>
CommandAssetAddOrRemove<Facing>::CommandAssetAddOrRemove(Project* project, Asset* asset)
    requires(Facing == CommandFacing::Add)
    : project(project), asset(asset) {}

// The project is read from the asset in the initializer, so the asset must not be null.
template <CommandFacing Facing>
CommandAssetAddOrRemove<Facing>::CommandAssetAddOrRemove(Asset* asset)
    requires(Facing == CommandFacing::Remove)
    : project(asset->project()), asset(asset) {}

template <CommandFacing Facing> const char* CommandAssetAddOrRemove<Facing>::name() const {
    return commandText(Facing == CommandFacing::Add ? "Asset - Add" : "Asset - Remove");
}

template <CommandFacing Facing> const char* CommandAssetAddOrRemove<Facing>::icon() const {
    return Facing == CommandFacing::Add ? CommandIcon::AssetAdd : CommandIcon::Remove;
}

template <CommandFacing Facing> bool CommandAssetAddOrRemove<Facing>::redo() {
    Facing == CommandFacing::Add ? attach(project, asset, index) : detach(project, asset, index);
    return true;
}

template <CommandFacing Facing> bool CommandAssetAddOrRemove<Facing>::undo() {
    Facing == CommandFacing::Add ? detach(project, asset, index) : attach(project, asset, index);
    return true;
}

// The member definitions live here, so both facings that the header declares extern are
// instantiated here.
template class CommandAssetAddOrRemove<CommandFacing::Add>;
template class CommandAssetAddOrRemove<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
