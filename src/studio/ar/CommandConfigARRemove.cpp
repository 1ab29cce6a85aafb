/*
 * Sets the removed mark of one configuration on redo and clears it on undo, passing on what
 * setRemoved returns; without a configuration both do nothing and return false.
 */
#include "studio/ar/CommandConfigARRemove.h"

#include "studio/document/Identifiable.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandConfigARRemove::name() const {
    return TextTable::lookup(TextTable::instance().current(), "Config - Remove");
}

const char* CommandConfigARRemove::icon() const {
    return Icons::Delete;
}

bool CommandConfigARRemove::redo() {
    return config && config->setRemoved(true);
}

bool CommandConfigARRemove::undo() {
    return config && config->setRemoved(false);
}

} // namespace Tulm::Studio::IntegrationUI
