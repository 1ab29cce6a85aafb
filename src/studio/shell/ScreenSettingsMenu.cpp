/*
 * Draws a submenu that edits a preference entry in place and raises its `changed` flag on an edit,
 * which tells the owner that there is something to apply. Captions are translated, while the ids
 * behind them stay fixed.
 */
#include "studio/shell/ScreenSettingsMenu.h"

#include "studio/core/Preference.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/ScratchText.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

// ImGui derives the id only from "###" onwards, so a widget keeps its identity when the language
// or the caption changes. The text lives in a scratch buffer and is meant for immediate use.
const char* label(const char* key, const char* id) {
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "%s###%s", TranslatedText(key), id);
    return text;
}

constexpr ImGuiColorEditFlags kSwatchOnly = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaPreviewHalf;

} // namespace

void RenderScreenSettingsMenu(const char* key, ScreenPreference& entry, int index) {
    char id[32];
    if (index >= 0) {
        std::snprintf(id, sizeof(id), "screen%d", index);
    } else {
        std::snprintf(id, sizeof(id), "screen");
    }
    // A closed menu returns before anything is pushed; EndMenu may only follow a BeginMenu that
    // returned true.
    if (!ImGui::BeginMenu(label(key, id))) {
        return;
    }
    ImGui::PushID(key);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    if (ImGui::ColorEdit4(label("Skybox Color", "skybox.color"), entry.skyboxColor.data(), kSwatchOnly)) {
        entry.changed = true;
    }
    if (ImGui::ColorEdit4(label("Grid Line Color", "grid.lineColor"), entry.gridLineColor.data(), kSwatchOnly)) {
        entry.changed = true;
    }
    if (ImGui::MenuItem(label(entry.gridVisible ? "Hide Grid" : "Show Grid", "grid.visible"))) {
        entry.gridVisible = !entry.gridVisible;
        entry.changed = true;
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImGui::EndMenu();
}

} // namespace Tulm::Studio::IntegrationUI
