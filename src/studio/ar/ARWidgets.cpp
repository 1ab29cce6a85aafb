/*
 * Builds the labels, combos, mixed-value drag and help tooltip that the AR panels draw with. Both
 * combos run through `comboRows` and differ in the first row index, -1 adding the "*" row. Results
 * go back through the caller's `value`, and nothing is kept between frames here.
 */
#include "studio/ar/ARWidgets.h"

#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Rows from `first` (-1 for "*") to `count` - 1; true when one was chosen.
bool comboRows(const char* label, const char* const* names, int first, int count, int32_t& value) {
    // A value outside the names also previews as "*": with three names, 7 does so and highlights
    // no row.
    const char* preview = value >= 0 && value < count ? TranslatedText(names[value]) : "*";
    bool chosen = false;
    if (Tulm::Widgets::BeginCombo(label, preview)) {
        for (int index = first; index < count; ++index) {
            // The index in the ID stack keeps rows with equal translated texts apart.
            ImGui::PushID(index);
            const char* text = index < 0 ? "*" : TranslatedText(names[index]);
            if (Tulm::Widgets::SelectableFrame(text, index == value)) {
                value = index;
                chosen = true;
            }
            ImGui::PopID();
        }
        Tulm::Widgets::EndCombo();
    }
    return chosen;
}

} // namespace

const char* MakeIconLabel(const char* name, const char* id, const char* icon, int index) {
    const bool named = name && *name;
    const bool iconed = icon && *icon;
    char* label = Tulm::ScratchText::next();
    // ImGui takes the ID from "###" onward, so a label keeps its identity when the translation
    // changes. Name "Color" with no id or icon and index 2 ends in "###Color2"; id "x" alone gives
    // "##x".
    int length =
        std::snprintf(label, Tulm::ScratchText::Capacity, "%s%s%s%s", iconed ? icon : "",
                      named ? TranslatedText(name) : "", named || iconed ? "###" : "##", id ? id : (named ? name : ""));
    // `snprintf` returns the length it wanted, so a truncated label fails this test and goes
    // without its index instead of being written past the buffer.
    if (index >= 0 && length >= 0 && size_t(length) < Tulm::ScratchText::Capacity) {
        std::snprintf(label + length, Tulm::ScratchText::Capacity - size_t(length), "%d", index);
    }
    return label;
}

bool RenderNameCombo(const char* label, const char* const* names, int count, int32_t& value) {
    return comboRows(label, names, 0, count, value);
}

bool RenderMixedNameCombo(const char* label, const char* const* names, int count, int32_t& value) {
    return comboRows(label, names, -1, count, value);
}

bool RenderMixedDragFloat(const char* label, float& value, float speed, float min, float max, const char* format,
                          bool mixed) {
    return ImGui::DragFloat(label, &value, speed, min, max, mixed ? "*" : format);
}

void RenderHelpMarker(const char* text) {
    ImGui::TextDisabled("%s", Icons::Help);
    if (!ImGui::IsItemHovered()) {
        return;
    }
    constexpr float kMargin = 4.0f;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
    ImGui::Dummy(ImVec2(0.0f, kMargin));
    // Each newline ends a row: "a\n\nb" draws a, an empty row and b, while a trailing newline adds
    // none. Null text leaves just the margins.
    for (const char* line = text; line && *line;) {
        const char* next = std::strchr(line, '\n');
        const char* stop = next ? next : line + std::strlen(line);
        ImGui::Indent(kMargin);
        ImGui::TextUnformatted(line, stop);
        ImGui::Unindent(kMargin);
        line = next ? next + 1 : nullptr;
    }
    ImGui::Dummy(ImVec2(0.0f, kMargin));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

} // namespace Tulm::Studio::IntegrationUI
