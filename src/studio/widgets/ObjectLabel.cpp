/*
 * Supplies the text and colour that show a document object's state, and paints text into a combo's
 * preview.
 */
#include "studio/widgets/ObjectLabel.h"

#include "studio/document/Identifiable.h"
#include "studio/document/ScratchText.h"

#include <imgui_internal.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

const char* ObjectLabel(const Identifiable* object) {
    if (!object) {
        return "";
    }
    char* label = ScratchText::next();
    // The blank is written for an unbroken object too, so "Dam" becomes "Dam ". Text beyond the
    // buffer's capacity is cut.
    std::snprintf(label, ScratchText::Capacity, "%s %s", object->displayName(), object->isBroken() ? kBrokenMark : "");
    return label;
}

ImVec4 ObjectStateColor(const Identifiable* object) {
    // Tested first, so an object both removed and broken is red.
    if (object && !object->isPresent()) {
        return kRemovedColor;
    }
    if (object && object->isBroken()) {
        return kBrokenColor;
    }
    return ImGui::GetStyle().Colors[ImGuiCol_Text];
}

void DrawComboPreview(const char* text, const ImVec4& color, bool cover) {
    // ImGui keeps this rectangle in its internal state, and another combo drawn in between would
    // overwrite it.
    const ImRect rect = GImGui->ComboPreviewData.PreviewRect;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushClipRect(rect.Min, rect.Max, true);
    if (cover) {
        ImGui::GetWindowDrawList()->AddRectFilled(rect.Min, rect.Max, ImGui::GetColorU32(ImGuiCol_FrameBgHovered));
    }
    ImGui::GetWindowDrawList()->AddText(ImVec2(rect.Min.x + style.FramePadding.x, rect.Min.y + style.FramePadding.y),
                                        ImGui::GetColorU32(color), text);
    ImGui::PopClipRect();
}

} // namespace Tulm::Studio::IntegrationUI
