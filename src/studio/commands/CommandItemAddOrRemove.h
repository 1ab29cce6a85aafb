#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

// An item entering (Add) or leaving (Remove) a layer. Leaving never destroys the item: it is taken out of the
// layer's list and the scene and marked removed, so that undo puts the same object back at the same position.
// A graph edge also leaves and re-enters the edge sets of its end nodes. Main thread only.
template <CommandFacing Facing> class CommandItemAddOrRemove : public CommandBase {
public:
    // The add form: appended unless told otherwise through `index`.
    CommandItemAddOrRemove(Project* project, Layer* layer, Item* item)
        requires(Facing == CommandFacing::Add);
    // The remove form: the item's project and layer, and its position in the layer.
    CommandItemAddOrRemove(Item* item, uint64_t index)
        requires(Facing == CommandFacing::Remove);
    ~CommandItemAddOrRemove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // The remove form takes a run of removals from one layer out in one pass, and puts it back in one.
    size_t redoRun(CommandBase* const* run, size_t count) override;
    size_t undoRun(CommandBase* const* run, size_t count) override;
    bool isMergeable() const override { return true; }

    Project* project = nullptr;
    Layer* layer = nullptr;
    Item* item = nullptr;
    uint64_t index = ~uint64_t(0);
};

extern template class CommandItemAddOrRemove<CommandFacing::Add>;
extern template class CommandItemAddOrRemove<CommandFacing::Remove>;

// Removal-queued mark in an object's state: the remove action sets it when it queues a removal and refuses
// objects that carry it; applying the command clears it.
inline constexpr uint32_t kRemovalQueued = 0x10;

// The two halves every add and remove command runs.
void attachItem(Layer* layer, Item* item, uint64_t& index);
void detachItem(Layer* layer, Item* item, uint64_t& index);

} // namespace Tulm::Studio::IntegrationUI
