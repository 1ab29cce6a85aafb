/*
 * Takes an item out of one layer's list and puts it into another's, or elsewhere in the same one;
 * redo and undo run the same transfer with the two layers swapped, each with the position stored
 * for its destination.
 */
#include "studio/commands/CommandItemMove.h"

#include "studio/commands/CommandText.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

namespace {

void transfer(Item* item, Layer* from, Layer* to, uint64_t position) {
    if (from) {
        auto found = std::find(from->items.begin(), from->items.end(), item);
        if (found != from->items.end()) {
            from->items.erase(found);
        }
        from->pendingFlags |= Layer::ItemsChanged;
    }
    if (!to) {
        item->setLayer(nullptr);
        return;
    }
    // The erase above has already run, so within one layer the position counts the remaining
    // items: moving A in [A, B, C] to 3 leaves [B, C], lowers 3 to 2 and gives [B, C, A].
    position = std::min<uint64_t>(position, to->items.size());
    to->items.insert(to->items.begin() + static_cast<std::ptrdiff_t>(position), item);
    item->setLayer(to);
    to->pendingFlags |= Layer::ItemsChanged;
}

uint64_t positionIn(const Layer* layer, const Item* item) {
    if (!layer) {
        return 0;
    }
    auto found = std::find(layer->items.begin(), layer->items.end(), item);
    return static_cast<uint64_t>(found - layer->items.begin());
}

} // namespace

// sourceIndex is computed from the member sourceLayer, so the class must keep declaring
// sourceLayer first.
CommandItemMove::CommandItemMove(Project* project, Item* item, Layer* targetLayer, uint64_t position)
    : project(project), item(item), sourceLayer(item->layer()), sourceIndex(positionIn(sourceLayer, item)),
      targetLayer(targetLayer),
      targetIndex(targetLayer ? std::min<uint64_t>(position, targetLayer->items.size()) : position) {}

const char* CommandItemMove::name() const { return commandText("Item - Move"); }

const char* CommandItemMove::icon() const { return CommandIcon::Reorder; }

bool CommandItemMove::redo() {
    transfer(item, sourceLayer, targetLayer, targetIndex);
    return true;
}

bool CommandItemMove::undo() {
    transfer(item, targetLayer, sourceLayer, sourceIndex);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
