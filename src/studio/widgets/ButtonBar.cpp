/*
 * Draws queued icon buttons as ImGui selectables and answers clicks and tooltips afterwards from
 * the recorded hits. addButton fills the queue, render empties it, and the tooltip methods look a
 * hit up by its index. render does not clear the hits, so indices run on across calls for as long
 * as the owner keeps them.
 */
#include "studio/widgets/ButtonBar.h"

#include "Tulm/UI/Widgets.h"
#include "studio/core/ShortcutManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

namespace Tulm::Studio {

// Reads the ImGui style, so an ImGui context must exist before a bar is constructed.
ButtonBar::ButtonBar(std::string id) : cursorY(ImGui::GetStyle().WindowPadding.y * 0.5f), id(std::move(id)) {}

ButtonBar& ButtonBar::addButton(const char* icon, bool selected, bool enabled) {
    // Only the icon's pointer is kept, so the string must live until render.
    buttons.push_back(Button{icon ? icon : "", selected, false, enabled});
    return *this;
}

void ButtonBar::render() {
    char label[128];
    for (const Button& button : buttons) {
        const bool dim = !button.selected && dimUnselected;
        if (dim) {
            ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
            text.w *= 0.5f;
            ImGui::PushStyleColor(ImGuiCol_Text, text);
        }
        ImGui::SetCursorPosY(cursorY);
        if (!button.enabled) {
            ImGui::BeginDisabled();
        }
        // Taken before the Selectable moves the cursor; the tooltip is placed from this corner.
        const ImVec2 position = ImGui::GetCursorScreenPos();
        // Text after ## is not shown but counts towards the ImGui ID, which keeps equal icons in
        // two bars apart.
        snprintf(label, sizeof(label), "%s##%s", button.icon, id.c_str());
        const bool clicked =
            ImGui::Selectable(label, button.selected, 0, ImVec2(buttonSize[0], buttonSize[1])) && button.enabled;
        Hit hit;
        hit.position[0] = position.x;
        hit.position[1] = position.y;
        hit.clicked = clicked;
        // Refers to the last item, so it must directly follow the Selectable. Disabled items do
        // not report hovering by default.
        hit.hovered = ImGui::IsItemHovered();
        hits.push_back(hit);
        if (!button.enabled) {
            ImGui::EndDisabled();
        }
        if (dim) {
            ImGui::PopStyleColor();
        }
        if (button.sameLine) {
            ImGui::SameLine();
        }
    }
    buttons.clear();
}

void ButtonBar::showTooltip(const Hit& hit, const char* caption, const char* text) const {
    // With the button's top at 100 and a height of 32, the tooltip starts at 140.
    ImGui::SetNextWindowPos(ImVec2(hit.position[0], hit.position[1] + buttonSize[1] + 8.0f));
    ImGui::BeginTooltip();
    Widgets::FramedText(caption);
    ImGui::SameLine();
    const ImVec4 color(hintColor[0], hintColor[1], hintColor[2], hintColor[3]);
    const ImVec4 none(0, 0, 0, 0);
    Widgets::FramedTextEx(text, &none, &color);
    ImGui::EndTooltip();
}

void ButtonBar::renderTooltip(size_t index, const char* caption, const char* chord) {
    if (index >= hits.size()) {
        return;
    }
    const Hit& hit = hits[index];
    ShortcutManager& shortcuts = ShortcutManager::main();
    const int32_t entry = shortcuts.indexOf(chord);
    if (hit.clicked) {
        shortcuts.invoke(entry);
        return;
    }
    if (!hit.hovered || entry < 0) {
        return;
    }
    const char* text = shortcuts.label(entry);
    showTooltip(hit, caption, text ? text : "");
}

bool ButtonBar::renderTooltipText(size_t index, const char* caption, const char* text) {
    if (index >= hits.size()) {
        return false;
    }
    const Hit& hit = hits[index];
    // The click is answered first, so no tooltip is drawn in that frame.
    if (hit.clicked) {
        return true;
    }
    if (hit.hovered) {
        showTooltip(hit, caption, text);
    }
    return false;
}

int ButtonBar::pushDimmedStyle() {
    dimUnselected = true;
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    // Must match the two pushes above; dimUnselected stays set after the caller pops them.
    return 2;
}

// Call after the buttons are added and before render, which empties the queue counted here. A 400
// wide window with padding 8, spacing 8, no margin and two 32 wide buttons gives x = 322.
void ButtonBar::alignRight(float margin) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float n = static_cast<float>(buttons.size());
    const float x = ImGui::GetWindowWidth() -
                    (style.WindowPadding.x + margin + style.ItemSpacing.x * 0.5f + 2.0f + n * buttonSize[0]);
    ImGui::SameLine(x);
}

} // namespace Tulm::Studio
