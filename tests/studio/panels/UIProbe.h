#pragma once

// Reading a headless UI frame back: which items it drew and where they lie.
#include "Tulm/UI/HeadlessUI.h"

#include <functional>
#include <set>
#include <string>

// Every item that takes the mouse somewhere on the vertical line at `x` between `top` and `bottom`, one frame of
// `body` per probe.
inline std::set<ImGuiID> IdsOnLine(HeadlessUI& ui, float x, float top, float bottom,
                                   const std::function<void()>& body, float step = 3.0f) {
    std::set<ImGuiID> ids;
    for (float y = top + step / 2; y < bottom; y += step) {
        ui.mouse(ImVec2(x, y), false);
        ui.frame(body);
        ids.insert(ui.hoveredId());
    }
    return ids;
}

// Where the item `id` takes the mouse on the vertical line at `x` between `top` and `bottom`; (-1, -1) when
// nowhere.
inline ImVec2 FindOnLine(HeadlessUI& ui, ImGuiID id, float x, float top, float bottom,
                         const std::function<void()>& body) {
    return ui.locate(id, ImVec2(x, top), ImVec2(x + 3.0f, bottom), body, 3.0f);
}

// The id an item labelled `label` gets directly inside the window `window`, under the pushed int ids `scopes`.
inline ImGuiID ItemIdIn(const ImGuiWindow* window, const char* label, std::initializer_list<int> scopes = {}) {
    ImGuiID seed = window->ID;
    for (int scope : scopes) {
        seed = ImHashData(&scope, sizeof scope, seed);
    }
    return ImHashStr(label, 0, seed);
}

// A child window of `parent` begun with `name` while the parent's id stack gave it `id`.
inline ImGuiWindow* ChildWindow(const ImGuiWindow* parent, const char* name, ImGuiID id) {
    char full[256];
    ImFormatString(full, sizeof full, "%s/%s_%08X", parent->Name, name, id);
    return ImGui::FindWindowByName(full);
}
