/*
 * Records the width and cursor position ImGui would give the next item, without moving the layout.
 */
#include "studio/widgets/ItemLayout.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

void CaptureItemLayout(ItemLayout& record) {
    record.itemWidth = ImGui::CalcItemWidth();
    const ImVec2 cursor = ImGui::GetCursorPos();
    record.cursorX = cursor.x;
    record.cursorY = cursor.y;
}

} // namespace Tulm::Studio::IntegrationUI
