/*
 * Produces an object's label and its state colour, and draws a text over the ImGui item submitted
 * last.
 */
#include "studio/ObjectLabel.h"

#include "studio/document/Identifiable.h"
#include "studio/document/ScratchText.h"

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

const char* ObjectLabel(const Identifiable* object) {
    if (!object) {
        return "";
    }
    // The label lives in a ScratchText buffer, not in memory of the caller's own, and is cut to
    // that buffer's capacity. An unbroken "Door" comes out as "Door " with a trailing space.
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, "%s %s", object->displayName(),
                  object->isBroken() ? kBrokenMark : "");
    return label;
}

ImVec4 ObjectStateColor(const Identifiable* object) {
    // Tested before the broken state, so an object that is both removed and broken gets the
    // removed colour.
    if (object && !object->isPresent()) {
        return kRemovedColor;
    }
    if (object && object->isBroken()) {
        return kBrokenColor;
    }
    return ImGui::GetStyle().Colors[ImGuiCol_Text];
}

void DrawPreviewOverLastItem(const char* text, const ImVec4& color) {
    // Must run right after the item to cover, because ImGui keeps only the last item's rectangle.
    const ImVec2 min = ImGui::GetItemRectMin();
    // Leaves the combo's arrow button uncovered.
    const ImVec2 max(ImGui::GetItemRectMax().x - ImGui::GetFrameHeight(), ImGui::GetItemRectMax().y);
    const ImVec2 restore = ImGui::GetCursorScreenPos();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushClipRect(min, max, true);
    ImGui::GetWindowDrawList()->AddText(ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y),
                                        ImGui::GetColorU32(color), text);
    ImGui::PopClipRect();
    ImGui::SetCursorScreenPos(restore);
}

} // namespace Tulm::Studio::IntegrationUI
