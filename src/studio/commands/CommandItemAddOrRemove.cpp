#include "studio/commands/CommandItemAddOrRemove.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/ListPositions.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"

#include <algorithm>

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

// What attaching does besides the list edit.
void enterLayer(Layer* layer, Item* item) {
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

void leaveLayer(Layer* layer, Item* item) {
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

using CommandItemRemove = CommandItemAddOrRemove<CommandFacing::Remove>;

// How many commands from the start of the run are removals from the layer.
size_t removalsFrom(const Layer* layer, CommandBase* const* run, size_t count) {
    size_t length = 0;
    while (length < count) {
        const auto* removal = dynamic_cast<const CommandItemRemove*>(run[length]);
        if (!removal || removal->layer != layer) {
            break;
        }
        ++length;
    }
    return length;
}

const CommandItemRemove& removalAt(CommandBase* const* run, size_t j) {
    return static_cast<const CommandItemRemove&>(*run[j]);
}

// Erases the run's items in one compaction when one-by-one erasing would find each at its stored position: with
// positions that never go down, the j-th (from 0) stands at position + j of the list as it is now. False, with
// the list untouched, otherwise.
bool eraseRun(std::vector<Item*>& list, CommandBase* const* run, size_t count) {
    uint64_t previous = 0;
    for (size_t j = 0; j < count; ++j) {
        const CommandItemRemove& removal = removalAt(run, j);
        const uint64_t at = removal.index + j;
        if (removal.index < previous || at >= list.size() || list[at] != removal.item) {
            return false;
        }
        previous = removal.index;
    }
    size_t write = 0;
    size_t next = 0;
    for (size_t read = 0; read < list.size(); ++read) {
        if (next < count && read == removalAt(run, next).index + next) {
            ++next;
            continue;
        }
        list[write++] = list[read];
    }
    list.resize(write);
    return true;
}

// Inserts the run's items (given in the order they go back, positions never going up) in one merge when
// one-by-one inserting would put each at its stored position: the m-th of k ends at position + (k - 1 - m).
// False, with the list untouched, when a position lies past the end.
bool insertRun(std::vector<Item*>& list, CommandBase* const* run, size_t count) {
    uint64_t previous = list.size();
    for (size_t m = 0; m < count; ++m) {
        const uint64_t at = removalAt(run, m).index;
        if (at > previous) {
            return false;
        }
        previous = at;
    }
    std::vector<Item*> merged;
    merged.reserve(list.size() + count);
    size_t read = 0;
    for (size_t m = count; m-- > 0;) {
        const CommandItemRemove& removal = removalAt(run, m);
        const uint64_t at = removal.index + (count - 1 - m);
        while (merged.size() < at) {
            merged.push_back(list[read++]);
        }
        merged.push_back(removal.item);
    }
    merged.insert(merged.end(), list.begin() + static_cast<std::ptrdiff_t>(read), list.end());
    list.swap(merged);
    return true;
}

// The redo (forward) or undo of the removals from the layer at the start of the run in one pass, else of the
// first command alone or of the whole run one by one.
size_t runRemovals(Layer* layer, CommandBase* const* run, size_t count, bool forward) {
    const size_t length = layer ? removalsFrom(layer, run, count) : 0;
    if (length < 2 || !(forward ? eraseRun(layer->items, run, length) : insertRun(layer->items, run, length))) {
        const size_t ran = std::max<size_t>(length, 1);
        for (size_t j = 0; j < ran; ++j) {
            forward ? run[j]->redo() : run[j]->undo();
        }
        return ran;
    }
    for (size_t j = 0; j < length; ++j) {
        Item* item = removalAt(run, j).item;
        forward ? leaveLayer(layer, item) : enterLayer(layer, item);
    }
    return length;
}

} // namespace

void attachItem(Layer* layer, Item* item, uint64_t& index) {
    insertAt(layer->items, item, index);
    enterLayer(layer, item);
}

void detachItem(Layer* layer, Item* item, uint64_t& index) {
    eraseAt(layer->items, item, index);
    leaveLayer(layer, item);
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

template <CommandFacing Facing> size_t CommandItemAddOrRemove<Facing>::redoRun(CommandBase* const* run, size_t count) {
    return runRemovals(layer, run, count, true);
}

template <CommandFacing Facing> size_t CommandItemAddOrRemove<Facing>::undoRun(CommandBase* const* run, size_t count) {
    return runRemovals(layer, run, count, false);
}

template class CommandItemAddOrRemove<CommandFacing::Add>;
template class CommandItemAddOrRemove<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
