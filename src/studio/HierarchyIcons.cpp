/*
 * Gives the hierarchy its icon for each item type and its search box, a framed icon followed by a
 * filter input with a thin underline.
 */
#include "studio/HierarchyView.h"

#include "Tulm/UI/Widgets.h"

#include <imgui_internal.h>

namespace Tulm::Studio::IntegrationUI {

const char* GetItemTypeIcon(int32_t itemType) {
    // Stage, Layer, Model, PointCloud, Image, Geometry, POI, GraphNode, GraphEdge, StreetView, VectorMap,
    // Annotation, StageGroup, Invalid.
    static constexpr const char* kIcons[] = {
        "\xee\xa1\x88", "\xee\x8a\xaf", "\xee\x99\xae", "\xee\xa3\xb9", "\xee\x97\x8c", "\xee\x8c\xbd", "\xee\x94\x94",
        "\xee\x99\x98", "\xee\x98\xb2", "\xee\xa3\x97", "\xee\x94\x98", "\xee\x90\x88", "\xee\x9b\x84", "\xee\xa1\xb3",
    };
    // The type is a direct index, so the table order must match the type numbers. With 14 entries,
    // 13 is the last icon, while 14 and -1 give an empty string.
    return itemType >= 0 && itemType < static_cast<int32_t>(std::size(kIcons)) ? kIcons[itemType] : "";
}

bool SearchBox(ImGuiTextFilter& filter, float reserved) {
    const float button = ImGui::GetFrameHeight();
    Tulm::Widgets::FramedText("\xee\x8d\x9e", ImVec2(button, button));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    // With 300 pixels left and 40 reserved, the input is 260 wide.
    const bool changed = filter.Draw("##text", ImGui::GetContentRegionAvail().x - reserved);
    ImGui::PopStyleColor();
    // These return the last submitted item's rectangle, so they must follow the input directly.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min.x, max.y), ImVec2(max.x, max.y + 1.0f), 0x18FFFFFF);
    return changed;
}

} // namespace Tulm::Studio::IntegrationUI
