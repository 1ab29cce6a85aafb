/*
 * Draws a search row from a glyph, an input without a visible frame and a one-pixel line placed
 * along the input's lower edge.
 */
#include "studio/windows/HierarchyView.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui_internal.h>

namespace Tulm::Studio::IntegrationUI {

bool SearchBox(ImGuiTextFilter& filter, float reserved) {
    const float button = ImGui::GetFrameHeight();
    Tulm::Widgets::FramedText(Icons::Search, ImVec2(button, button));
    ImGui::SameLine();
    // The frame is transparent for this input only, which leaves the line below as its visible
    // edge.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    const bool changed = filter.Draw("##text", ImGui::GetContentRegionAvail().x - reserved);
    ImGui::PopStyleColor();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x, max.y), ImVec2(max.x, max.y + 1.0f), 0x18FFFFFF);
    return changed;
}

} // namespace Tulm::Studio::IntegrationUI
