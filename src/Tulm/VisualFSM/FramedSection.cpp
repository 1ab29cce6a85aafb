/*
 * Opens and closes collapsible sections whose style pushes are undone in a later, separate call.
 * Begin records on the caller's stack how many pushes it left standing, and End takes the newest
 * record and pops just that many, so sections can nest.
 */
#include "Tulm/VisualFSM/FramedSection.h"

#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <algorithm>

namespace Tulm::VisualFSM {

bool BeginFramedSection(FramedSectionStack& stack, const char* label, const char* text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float p = style.FramePadding.x;
    const ImVec4 window = style.Colors[ImGuiCol_WindowBg];
    // Copied by value: `style` is live, and the push below overwrites this colour.
    const ImVec4 child = style.Colors[ImGuiCol_ChildBg];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, window);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(p / 2, p / 2));
    const bool open = ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen);
    FramedSectionRecord& record = stack.emplace_back(FramedSectionRecord{open, 1, 1});
    if (open) {
        const float m = std::max(style.FramePadding.x, style.FramePadding.y);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, child);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(p, p));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(m, m));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, m));
        Widgets::FramedTextEx(text, &child, nullptr, ImVec2(-FLT_MIN, 0));
        ImGui::PopStyleVar();
        ImGui::BeginChild("###child", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        // One push from before the header plus WindowPadding and FramePadding; ItemSpacing is
        // already popped.
        record.styleVars = 3;
        record.styleColors = 2;
    }
    return open;
}

void EndFramedSection(FramedSectionStack& stack) {
    if (stack.empty()) {
        return;
    }
    const FramedSectionRecord record = stack.back();
    stack.pop_back();
    if (record.open) {
        // The child ends before the pops because the pushes were made in the parent window.
        ImGui::EndChild();
    }
    ImGui::PopStyleVar(record.styleVars);
    ImGui::PopStyleColor(record.styleColors);
}

} // namespace Tulm::VisualFSM
