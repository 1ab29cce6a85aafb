#pragma once

#include "Tulm/UI/HeadlessUI.h"

#include <functional>
#include <string>
#include <vector>

// Walks the main menu bar of a headless UI by mouse: clicks a menu title, then moves to each entry of the path in
// the open popups. An entry is named by the text its label hashes from ("###key", or the whole label for entries
// without a key), with the id scopes it is drawn in.
class MenuDriver {
public:
    struct Step {
        Step(std::string label, std::vector<std::string> scopes = {}, int index = -1)
            : label(std::move(label)), scopes(std::move(scopes)), index(index) {}
        std::string label;
        std::vector<std::string> scopes;
        // An integer id scope inside the others; none when negative.
        int index;
    };

    MenuDriver(HeadlessUI& ui, std::function<void()> body) : ui(ui), body(std::move(body)) {}

    // Opens the path's menus and clicks its last entry; false when a step cannot be reached (absent or disabled).
    bool choose(const std::vector<Step>& path) { return walk(path, true); }
    // Opens the path's menus and hovers its last entry without clicking.
    bool reach(const std::vector<Step>& path) { return walk(path, false); }
    // Closes every open menu.
    void close() {
        ui.mouse(ImVec2(400, 400), false);
        ui.frame(body);
        ui.mouse(ImVec2(400, 400), true);
        ui.frame(body);
        ui.mouse(ImVec2(400, 400), false);
        ui.frame(body);
    }

    static ImGuiID idIn(ImGuiID seed, const Step& step) {
        for (const std::string& scope : step.scopes) {
            seed = ImHashStr(scope.c_str(), 0, seed);
        }
        if (step.index >= 0) {
            seed = ImHashData(&step.index, sizeof(step.index), seed);
        }
        return ImHashStr(step.label.c_str(), 0, seed);
    }

    HeadlessUI& ui;
    std::function<void()> body;

private:
    bool walk(const std::vector<Step>& path, bool click) {
        ImGuiWindow* bar = ImGui::FindWindowByName("##window.bar.menu");
        if (!bar || path.empty()) {
            return false;
        }
        const ImRect strip = bar->MenuBarRect();
        const ImGuiID first = idIn(ImHashStr("##menubar", 0, bar->ID), path[0]);
        const ImVec2 title = ui.locate(first, ImVec2(strip.Min.x, (strip.Min.y + strip.Max.y) / 2 - 2),
                                       ImVec2(strip.Max.x, (strip.Min.y + strip.Max.y) / 2 + 2), body, 4.0f);
        if (title.x < 0 || ui.context->HoveredIdDisabled) {
            return false;
        }
        ui.click(title, body);
        for (size_t depth = 1; depth < path.size(); ++depth) {
            char name[16];
            std::snprintf(name, sizeof(name), "##Menu_%02d", int(depth - 1));
            // A popup takes a frame or two to find its size.
            ui.frame(body);
            ui.frame(body);
            ImGuiWindow* popup = ImGui::FindWindowByName(name);
            if (!popup || !popup->Active) {
                return false;
            }
            const ImGuiID id = idIn(popup->ID, path[depth]);
            const float x = popup->Pos.x + popup->Size.x / 2;
            const ImVec2 at = ui.locate(id, ImVec2(x - 1.5f, popup->Pos.y), ImVec2(x + 1.5f, popup->Pos.y + popup->Size.y),
                                        body, 3.0f);
            if (at.x < 0 || ui.context->HoveredIdDisabled) {
                return false;
            }
            ui.frame(body);
            if (depth + 1 == path.size() && click) {
                ui.click(at, body);
            }
        }
        return true;
    }
};
