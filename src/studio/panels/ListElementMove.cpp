/*
 * Carries a row's index through ImGui's drag and drop and turns the pointer's place over a row
 * into an insertion point. Both functions act on the last drawn item, so they must be called right
 * after the row's widget. Hovering refreshes the state and keeps target at -1; only the release
 * records a target, which the owner has to clear after moving the element.
 */
#include "studio/panels/ListElementMove.h"

#include <imgui.h>

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {
constexpr const char* kPayload = "list.element.move";
}

void ListElementMove::dragSource(int32_t index) {
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        ImGui::SetDragDropPayload(kPayload, &index, sizeof(index));
        ImGui::EndDragDropSource();
    }
}

void ListElementMove::dropTarget(ListElementMove& state, int32_t index) {
    if (!ImGui::BeginDragDropTarget()) {
        return;
    }
    // AcceptBeforeDelivery yields the payload on each hovered frame, not just on release, which
    // the live insertion line needs. The other two flags switch off ImGui's own highlight and
    // tooltip.
    const ImGuiDragDropFlags flags = ImGuiDragDropFlags_AcceptBeforeDelivery |
                                     ImGuiDragDropFlags_AcceptNoDrawDefaultRect |
                                     ImGuiDragDropFlags_AcceptNoPreviewTooltip;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayload, flags);
    if (payload && payload->DataSize == sizeof(int32_t)) {
        int32_t dragged = -1;
        std::memcpy(&dragged, payload->Data, sizeof(dragged));
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        state.source = dragged;
        // For a row from y 100 to 124 the middle is 112: a pointer at 112 gives after = true and a
        // line at 124, one at 111 gives false and a line at 100.
        state.after = ImGui::GetIO().MousePos.y >= (min.y + max.y) * 0.5f;
        state.lineY = state.after ? max.y : min.y;
        if (payload->IsDelivery()) {
            // This is the row under the pointer, not the final slot; the owner must combine it
            // with `after`.
            state.target = index;
        } else {
            state.target = -1;
            const float left = ImGui::GetCursorScreenPos().x;
            const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(left, state.lineY), ImVec2(right, state.lineY + 1),
                                                      ImGui::GetColorU32(ImGuiCol_ButtonActive));
        }
    }
    ImGui::EndDragDropTarget();
}

} // namespace Tulm::Studio::IntegrationUI
