/*
 * Looks up UI text in the current table and formats it, with a widget id, into a buffer from
 * ScratchText.
 */
#include "Tulm/VisualFSM/Labels.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/Core/TextTable.h"

#include <cstdio>

namespace Tulm::VisualFSM {

const char* translate(const char* key) {
    Studio::TextTable& table = Studio::TextTable::instance();
    return Studio::TextTable::lookup(table.current(), key ? key : "");
}

const char* keyedLabel(const char* key, const char* id) {
    const char* text = translate(key);
    char* label = ScratchText::next();
    const char* suffix = id ? id : (key ? key : "");
    if (text[0] == '\0') {
        std::snprintf(label, ScratchText::Capacity, "##%s", suffix);
    } else {
        // Key "Save" with a null id and the translation "Sichern" gives "Sichern###Save".
        std::snprintf(label, ScratchText::Capacity, "%s###%s", text, suffix);
    }
    return label;
}

} // namespace Tulm::VisualFSM
