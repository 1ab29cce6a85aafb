/*
 * Pushes style values onto ImGui's stacks and counts them for a single pop. Nothing is popped on
 * destruction, so the user of a scope has to call pop.
 */
#include "studio/widgets/StyleScope.h"

namespace Tulm::Studio::IntegrationUI {

void StyleScope::pushVar(ImGuiStyleVar var, float value) {
    ImGui::PushStyleVar(var, value);
    ++vars;
}

void StyleScope::pushVar(ImGuiStyleVar var, const ImVec2& value) {
    ImGui::PushStyleVar(var, value);
    ++vars;
}

void StyleScope::pushColor(ImGuiCol slot, const ImVec4& color) {
    ImGui::PushStyleColor(slot, color);
    ++colors;
}

void StyleScope::pop() {
    if (vars > 0) {
        ImGui::PopStyleVar(vars);
    }
    if (colors > 0) {
        ImGui::PopStyleColor(colors);
    }
    // Back at zero, the scope can be filled and popped again.
    vars = 0;
    colors = 0;
}

} // namespace Tulm::Studio::IntegrationUI
