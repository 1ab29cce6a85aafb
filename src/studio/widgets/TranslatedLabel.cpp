/*
 * Looks up UI text for the current locale and joins it with a key into ImGui labels. The labels
 * are written into buffers from ScratchText::next, so callers hand them straight to a widget and
 * never free them.
 */
#include "studio/widgets/TranslatedLabel.h"

#include "studio/document/ScratchText.h"

#include "Tulm/Core/TextTable.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

const char* TranslatedText(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

const char* TranslatedLabel(const char* key) {
    char* label = ScratchText::next();
    const char* text = (key && *key) ? TranslatedText(key) : "";
    if (*text) {
        std::snprintf(label, ScratchText::Capacity, "%s###%s", text, key);
    } else {
        // Shows nothing but still gives the widget an id; a null key counts as empty.
        std::snprintf(label, ScratchText::Capacity, "##%s", key ? key : "");
    }
    return label;
}

const char* TranslatedLabel(const char* glyph, const char* text, const char* idKey) {
    char* label = ScratchText::next();
    if (glyph && *glyph) {
        std::snprintf(label, ScratchText::Capacity, "%s  %s###%s", glyph, TranslatedText(text), idKey);
    } else {
        std::snprintf(label, ScratchText::Capacity, "%s###%s", TranslatedText(text), idKey);
    }
    return label;
}

bool TranslatedCollapsingHeader(const char* key, bool defaultOpen) {
    return ImGui::CollapsingHeader(TranslatedLabel(key), defaultOpen ? ImGuiTreeNodeFlags_DefaultOpen : 0);
}

} // namespace Tulm::Studio::IntegrationUI
