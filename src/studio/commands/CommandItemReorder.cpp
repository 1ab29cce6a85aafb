/*
 * Moves an item within the layer it belonged to when the command was made; redo goes from `from`
 * to `to`, undo swaps the two, and without a layer both do nothing and still return true.
 */
#include "studio/commands/CommandItemReorder.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/ListPositions.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"

namespace Tulm::Studio::IntegrationUI {

CommandItemReorder::CommandItemReorder(Project* project, Item* item, uint64_t from, uint64_t to)
    : project(project), layer(item->layer()), item(item), from(from), to(to) {}

const char* CommandItemReorder::name() const { return commandText("Item - Reorder"); }

const char* CommandItemReorder::icon() const { return CommandIcon::Reorder; }

bool CommandItemReorder::redo() {
    if (layer) {
        moveElement(layer->items, item, from, to);
        layer->pendingFlags |= Layer::ItemsChanged;
    }
    return true;
}

// After a redo from 1 to 3 the item is looked for at 3 and goes back to 1.
bool CommandItemReorder::undo() {
    if (layer) {
        moveElement(layer->items, item, to, from);
        layer->pendingFlags |= Layer::ItemsChanged;
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
