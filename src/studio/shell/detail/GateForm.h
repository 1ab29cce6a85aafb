#pragma once

// What the forms in front of the editor share (the update-required form, the sign-in landing, the update box):
// the UI fonts by index and the look of the gate forms.
#include <imgui.h>

#include <cfloat>

namespace Tulm::Studio::IntegrationUI {

constexpr int FontDefaultSmall = 1;
constexpr int FontDefaultMedium = 2;
constexpr int FontDefaultLarge = 3;

// The UI font of that index while in scope, when the atlas has it.
class FontScope {
public:
    explicit FontScope(int index) {
        ImFontAtlas* fonts = ImGui::GetIO().Fonts;
        pushed = fonts && index < fonts->Fonts.Size;
        if (pushed) {
            ImGui::PushFont(fonts->Fonts[index]);
        }
    }
    ~FontScope() {
        if (pushed) {
            ImGui::PopFont();
        }
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    bool pushed = false;
};

// A gate form's window, centred on the display, `width` wide with its height following the content: padding
// 40 x 40, rounding 20, frame padding 10 x 10 and rounding 5, window and frame backgrounds at a quarter of their
// alpha. `End` is always called, drawn or not.
class GateWindow {
public:
    GateWindow(const char* id, float width) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImVec4 window = style.Colors[ImGuiCol_WindowBg];
        ImVec4 frame = style.Colors[ImGuiCol_FrameBg];
        window.w = quarter(window.w);
        frame.w = quarter(frame.w);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(40, 40));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 20.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 10));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, window);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
        drawn = ImGui::Begin(id, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
        if (drawn) {
            ImGui::PushItemWidth(-FLT_MIN);
        }
    }
    ~GateWindow() {
        if (drawn) {
            ImGui::PopItemWidth();
        }
        ImGui::End();
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar(4);
    }
    GateWindow(const GateWindow&) = delete;
    GateWindow& operator=(const GateWindow&) = delete;

    bool drawn = false;

private:
    static float quarter(float alpha) {
        const float a = alpha * 0.25f;
        return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    }
};

inline void GateGap() {
    ImGui::Dummy(ImVec2(0, 20));
}

} // namespace Tulm::Studio::IntegrationUI
