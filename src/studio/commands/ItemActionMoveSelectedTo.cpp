/*
 * Moves the selected items to a layer by running one move command per item inside a single undo
 * group. The items are gathered first, then the group is opened, then each command is pushed and
 * run in turn.
 */
#include "studio/commands/ItemActionMoveSelectedTo.h"

#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandItemMove.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandText.h"
#include "studio/document/Item.h"
#include "studio/document/Selection.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI::ItemAction {

bool MoveSelectedTo(const Selection& selection, Layer* targetLayer, CommandManager& manager) {
    if (!targetLayer) {
        return false;
    }
    // Taken first: moving changes nothing of the selection, but the list is read while commands run.
    std::vector<Item*> items;
    for (Identifiable* object : selection.selected()) {
        if (Item* item = object ? object->asItem() : nullptr) {
            items.push_back(item);
        }
    }
    // Tested before the group is opened, so a selection without items starts no history entry.
    if (items.empty()) {
        return false;
    }
    // Stays open until the function returns, so it has to be declared before the first push.
    CommandGroup group(manager, commandText("Item - Move"), CommandIcon::Reorder);
    for (Item* item : items) {
        // The command is run here through redo, and the position of all bits set asks for the end
        // of the list.
        manager.push<CommandItemMove>(item->project(), item, targetLayer, ~uint64_t(0))->redo();
    }
    return true;
}

bool MoveSelectedTo(const Selection& selection, Layer* targetLayer) {
    return MoveSelectedTo(selection, targetLayer, CommandContext::Instance().manager);
}

} // namespace Tulm::Studio::IntegrationUI::ItemAction
