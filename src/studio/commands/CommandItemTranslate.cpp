/*
 * Shifts an item relative to where it stands, by the stored vector on redo and by its negative on
 * undo.
 */
#include "studio/commands/CommandItemTranslate.h"

#include "studio/commands/CommandText.h"
#include "studio/document/Item.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandItemTranslate::name() const { return commandText("Item - Translate"); }

const char* CommandItemTranslate::icon() const { return CommandIcon::Translate; }

bool CommandItemTranslate::redo() {
    item->translate(delta);
    return true;
}

bool CommandItemTranslate::undo() {
    item->translate(-delta);
    return true;
}

bool CommandItemTranslate::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandItemTranslate*>(other);
    if (!newer || newer->item != item) {
        return false;
    }
    // Shifts of 2 and then 3 along an axis leave one entry of 5, which a single undo takes back.
    delta += newer->delta;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
