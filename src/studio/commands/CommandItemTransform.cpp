/*
 * Sets an item's whole transform, the new one on redo and the old one on undo, so neither run
 * builds on the transform the item has at that moment.
 */
#include "studio/commands/CommandItemTransform.h"

#include "studio/commands/CommandText.h"
#include "studio/document/Item.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandItemTransform::name() const { return commandText("Item - Transform"); }

const char* CommandItemTransform::icon() const { return CommandIcon::Transform; }

bool CommandItemTransform::redo() {
    item->setTransform(newTransform);
    return true;
}

bool CommandItemTransform::undo() {
    item->setTransform(oldTransform);
    return true;
}

bool CommandItemTransform::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandItemTransform*>(other);
    if (!newer || newer->item != item) {
        return false;
    }
    // Only the record changes here: A to B followed by B to C becomes A to C.
    newTransform = newer->newTransform;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
