/*
 * Edits a stage's layer list and joins the contents of two layers. Adding and removing share one
 * attach and detach pair, run in opposite order by the two facings, with the command's `index`
 * passed by reference so that each run can leave its position for the next. Reordering swaps its
 * two positions for undo, while merging rebuilds both item lists from copies. List changes are
 * flagged on the stage or layer concerned.
 */
#include "studio/commands/CommandLayer.h"

#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/ListPositions.h"
#include "studio/document/Item.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

#include "Tulm/UI/Icons.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

void markLayersChanged(Stage* stage) {
    if (stage) {
        stage->pendingFlags |= Stage::LayersChanged;
    }
}

void attach(Stage* stage, Layer* layer, uint64_t& index) {
    if (!stage || !layer) {
        return;
    }
    insertAt(stage->layers, layer, index);
    layer->setRemoved(false);
    // The remove action refuses a layer that carries this mark, so one left set would block the
    // next removal after an undo.
    layer->state &= ~kRemovalQueued;
    if (layer->getNode()) {
        layer->getNode()->setParent(stage->getNode());
    }
    layer->stage = stage;
    markLayersChanged(stage);
}

void detach(Stage* stage, Layer* layer, uint64_t& index) {
    if (!layer) {
        return;
    }
    // Only the list edit needs the stage; the layer is marked removed and its node unhooked even
    // without one.
    if (stage) {
        eraseAt(stage->layers, layer, index);
    }
    layer->setRemoved(true);
    layer->state &= ~kRemovalQueued;
    if (layer->getNode()) {
        layer->getNode()->setParent(nullptr);
    }
    layer->stage = nullptr;
    markLayersChanged(stage);
}

// Editing a layer's list does not change the items' own link to their layer, and a later removal
// command reads its layer from that link.
void reparent(const std::vector<Item*>& items, Layer* layer) {
    for (Item* item : items) {
        item->setLayer(layer);
    }
}

} // namespace

template <CommandFacing F> const char* CommandLayerAddOrRemove<F>::name() const {
    return commandText(F == CommandFacing::Add ? "Layer - Add" : "Layer - Remove");
}
template <CommandFacing F> const char* CommandLayerAddOrRemove<F>::icon() const {
    return F == CommandFacing::Add ? CommandIcon::Add : CommandIcon::Remove;
}
template <CommandFacing F> bool CommandLayerAddOrRemove<F>::redo() {
    if constexpr (F == CommandFacing::Add) {
        attach(stage, layer, index);
    } else {
        detach(stage, layer, index);
    }
    return true;
}
template <CommandFacing F> bool CommandLayerAddOrRemove<F>::undo() {
    if constexpr (F == CommandFacing::Add) {
        detach(stage, layer, index);
    } else {
        attach(stage, layer, index);
    }
    return true;
}

// The member definitions are in this source file and the header declares both forms extern, so
// both must be instantiated here.
template class CommandLayerAddOrRemove<CommandFacing::Add>;
template class CommandLayerAddOrRemove<CommandFacing::Remove>;

// The stage is read once, here; a null layer or one outside a stage makes redo and undo do
// nothing.
CommandLayerReorder::CommandLayerReorder(Layer* layer, uint64_t from, uint64_t to)
    : stage(layer ? layer->stage : nullptr), layer(layer), from(from), to(to) {}

const char* CommandLayerReorder::name() const {
    return commandText("Layer - Reorder");
}
const char* CommandLayerReorder::icon() const {
    return Icons::Reorder;
}
bool CommandLayerReorder::redo() {
    if (stage && !stage->layers.empty()) {
        moveElement(stage->layers, layer, from, to);
        markLayersChanged(stage);
    }
    return true;
}
bool CommandLayerReorder::undo() {
    if (stage && !stage->layers.empty()) {
        moveElement(stage->layers, layer, to, from);
        markLayersChanged(stage);
    }
    return true;
}

CommandLayerMerge::CommandLayerMerge(Project* project, Layer* target, Layer* source)
    : project(project), target(target), source(source) {
    if (target) {
        targetItems = target->items;
    }
    if (source) {
        sourceItems = source->items;
    }
}

const char* CommandLayerMerge::name() const {
    return commandText("Layer - Merge");
}
const char* CommandLayerMerge::icon() const {
    return Icons::Merge;
}
bool CommandLayerMerge::redo() {
    // A layer merged into itself would lose its items: nothing moves.
    if (!target || !source || target == source) {
        return true;
    }
    // Built from the copies, so a redo after an undo gives the same order: source [A, B] and
    // target [C] become [A, B, C], with the source's items in front.
    target->items = sourceItems;
    target->items.insert(target->items.end(), targetItems.begin(), targetItems.end());
    source->items.clear();
    reparent(target->items, target);
    target->pendingFlags |= Layer::ItemsChanged;
    source->pendingFlags |= Layer::ItemsChanged;
    return true;
}
bool CommandLayerMerge::undo() {
    if (!target || !source || target == source) {
        return true;
    }
    target->items = targetItems;
    source->items = sourceItems;
    // The items that came from the source still point at the target after the merge; the second
    // call turns them back.
    reparent(target->items, target);
    reparent(source->items, source);
    target->pendingFlags |= Layer::ItemsChanged;
    source->pendingFlags |= Layer::ItemsChanged;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
