/*
 * Holds a requested title-bar height per UI context in one static table and turns it into vertical
 * frame padding, pushed just while bars are laid out. Begin takes its padding off again itself,
 * whereas BeginMenuBar leaves it pushed when it returns true, and EndMenuBar must then follow.
 */
#include "Tulm/UI/StyleExtension.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <unordered_map>

namespace Tulm::UI {

namespace {

std::unordered_map<ImGuiContext*, float>& heights() {
    static std::unordered_map<ImGuiContext*, float> table;
    return table;
}

} // namespace

void StyleExtension::setTitleBarHeight(ImGuiContext* context, float height) {
    // A null context is ignored. A negative height is stored as 0, which leaves the style's own
    // padding in charge.
    if (context) {
        heights()[context] = std::max(height, 0.0f);
    }
}

float StyleExtension::titleBarHeight(ImGuiContext* context) {
    auto it = heights().find(context);
    return it == heights().end() ? 0.0f : it->second;
}

void StyleExtension::forget(ImGuiContext* context) {
    heights().erase(context);
}

float StyleExtension::barPadding() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    const float own = g->Style.FramePadding.y;
    const float fontSize = g->FontSize > 0.0f ? g->FontSize : g->Style.FramePadding.y;
    // The room left over is split above and below the text: height 30 with font size 16 gives 7,
    // unless the style's padding is larger.
    return std::max(own, (titleBarHeight(g) - fontSize) * 0.5f);
}

bool StyleExtension::Begin(const char* name, bool* open, int flags) {
    // The bar heights are read from the padding while Begin lays the window out; the contents keep the style's.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, barPadding()));
    const bool shown = ImGui::Begin(name, open, flags);
    ImGui::PopStyleVar();
    return shown;
}

bool StyleExtension::BeginMenuBar() {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, barPadding()));
    const bool shown = ImGui::BeginMenuBar();
    // No EndMenuBar follows a closed bar, so the padding comes off here.
    if (!shown) {
        ImGui::PopStyleVar();
    }
    return shown;
}

void StyleExtension::EndMenuBar() {
    ImGui::EndMenuBar();
    ImGui::PopStyleVar();
}

} // namespace Tulm::UI
