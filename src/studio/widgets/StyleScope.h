#pragma once

#include <imgui.h>

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// Counts the style variables and colours a row pushes so that one `pop` undoes them all; popping twice is safe.
struct StyleScope {
    int32_t vars = 0;
    int32_t colors = 0;

    void pushVar(ImGuiStyleVar var, float value);
    void pushVar(ImGuiStyleVar var, const ImVec2& value);
    void pushColor(ImGuiCol slot, const ImVec4& color);
    void pop();
};

} // namespace Tulm::Studio::IntegrationUI
