#include "studio/commands/CommandItemAddOrRemove.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/ListPositions.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

template <typename F> void forEachEnd(Item* item, F&& f) {
    GraphEdgeItem* edge = item->asGraphEdgeItem();
    if (!edge) {
        return;
    }
    for (GraphNodeItem* node : {edge->from, edge->to}) {
        if (node) {
            f(*node, edge);
        }
    }
}

} // namespace

void attachItem(Layer* layer, Item* item, uint64_t& index) {
    insertAt(layer->items, item, index);
    const bool wasRemoved = item->state & Statable::Removed;
    item->setRemoved(false);
    item->state &= ~kRemovalQueued;
    item->setLayer(layer);
    forEachEnd(item, [](GraphNodeItem& node, GraphEdgeItem* edge) {
        node.edges.insert(edge);
        node.pendingFlags |= GraphNodeItem::EdgesChanged;
    });
    if (wasRemoved) {
        item->notifyLinks();
    }
    layer->pendingFlags |= Layer::ItemsChanged;
}

void detachItem(Layer* layer, Item* item, uint64_t& index) {
    eraseAt(layer->items, item, index);
    const bool wasRemoved = item->state & Statable::Removed;
    item->setRemoved(true);
    item->state &= ~kRemovalQueued;
    item->setLayer(nullptr);
    layer->pendingFlags |= Layer::ItemsChanged;
    forEachEnd(item, [](GraphNodeItem& node, GraphEdgeItem* edge) {
        node.edges.erase(edge);
        node.pendingFlags |= GraphNodeItem::EdgesChanged;
    });
    if (!wasRemoved) {
        item->notifyLinks();
    }
}

template <CommandFacing Facing>
CommandItemAddOrRemove<Facing>::CommandItemAddOrRemove(Project* project, Layer* layer, Item* item)
    requires(Facing == CommandFacing::Add)
    : project(project), layer(layer), item(item) {}

template <CommandFacing Facing>
CommandItemAddOrRemove<Facing>::CommandItemAddOrRemove(Item* item, uint64_t index)
    requires(Facing == CommandFacing::Remove)
    : project(item->project()), layer(item->layer()), item(item), index(index) {}

template <CommandFacing Facing> const char* CommandItemAddOrRemove<Facing>::name() const {
    return commandText(Facing == CommandFacing::Add ? "Item - Add" : "Item - Remove");
}

template <CommandFacing Facing> const char* CommandItemAddOrRemove<Facing>::icon() const {
    return Facing == CommandFacing::Add ? CommandIcon::Add : CommandIcon::Remove;
}

template <CommandFacing Facing> bool CommandItemAddOrRemove<Facing>::redo() {
    if (layer) {
        Facing == CommandFacing::Add ? attachItem(layer, item, index) : detachItem(layer, item, index);
    }
    return true;
}

template <CommandFacing Facing> bool CommandItemAddOrRemove<Facing>::undo() {
    if (layer) {
        Facing == CommandFacing::Add ? detachItem(layer, item, index) : attachItem(layer, item, index);
    }
    return true;
}

template class CommandItemAddOrRemove<CommandFacing::Add>;
template class CommandItemAddOrRemove<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
