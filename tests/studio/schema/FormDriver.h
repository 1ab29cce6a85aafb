#pragma once

#include "Tulm/UI/HeadlessUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <vector>

namespace schematest {

// Draws a form in a fixed window of a headless UI and drives the mouse over it: finds where an item lies by
// hovering, and drags from one point to another over several frames.
class FormDriver {
public:
    static constexpr float kWidth = 400.0f;
    static constexpr float kHeight = 600.0f;

    explicit FormDriver(std::function<void()> body) : body(std::move(body)) { ui.frame([this] { window(); }); }

    void frame() {
        ui.frame([this] { window(); });
    }
    void mouse(ImVec2 pos, bool down) {
        ui.mouse(pos, down);
        frame();
    }

    // The id `label` has inside the form window after the given id scopes (pointers or indexes).
    ImGuiID idOf(const std::vector<std::function<void()>>& scopes, const char* label) {
        ImGuiID id = 0;
        ui.frame([&] {
            begin();
            for (const auto& push : scopes) {
                push();
            }
            id = ImGui::GetID(label);
            for (size_t i = 0; i < scopes.size(); ++i) {
                ImGui::PopID();
            }
            ImGui::End();
        });
        return id;
    }
    static std::function<void()> scope(const void* p) {
        return [p] { ImGui::PushID(p); };
    }
    static std::function<void()> scope(int i) {
        return [i] { ImGui::PushID(i); };
    }

    struct Span {
        float x;
        float top;
        float bottom;
        ImVec2 center() const { return ImVec2(x, (top + bottom) * 0.5f); }
    };
    // Where the item `id` lies, hovering down the columns `xs`; nothing when it is not drawn there.
    std::optional<Span> locate(ImGuiID id, std::initializer_list<float> xs) {
        for (float x : xs) {
            std::optional<Span> span;
            for (float y = 0.0f; y < kHeight; y += 1.0f) {
                mouse(ImVec2(x, y), false);
                if (GImGui->HoveredId == id) {
                    if (!span) {
                        span = Span{x, y, y};
                    }
                    span->bottom = y;
                } else if (span) {
                    break;
                }
            }
            if (span) {
                return span;
            }
        }
        return std::nullopt;
    }

    // Presses at `from`, moves to `to` over several frames, holds there and lets go.
    void drag(ImVec2 from, ImVec2 to) {
        mouse(from, false);
        mouse(from, true);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            const float t = float(i) / kSteps;
            mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
        }
        mouse(to, true);
        mouse(to, false);
        frame();
    }
    void click(ImVec2 at) {
        mouse(at, false);
        mouse(at, true);
        mouse(at, false);
    }

    // The cursor height after the form, in the last frame.
    float contentHeight = 0.0f;

private:
    void begin() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin("form", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    }
    void window() {
        begin();
        body();
        contentHeight = ImGui::GetCursorPosY();
        ImGui::End();
    }

    HeadlessUI ui;
    std::function<void()> body;
};

} // namespace schematest
