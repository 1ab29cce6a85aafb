/*
 * Looks the label up on each call, so it follows the current locale.
 */
#include "studio/commands/CommandText.h"

#include "Tulm/Core/TextTable.h"

namespace Tulm::Studio::IntegrationUI {

const char* commandText(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

} // namespace Tulm::Studio::IntegrationUI
