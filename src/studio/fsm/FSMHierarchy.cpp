/*
 * Draws the machine switcher in the corner of the canvas pane and acts on it. Each frame it takes
 * one of two forms: a button that makes the first machine, or a framed name that opens a popup
 * list. Both sit in the same child window, sized by its label, under style overrides pushed at the
 * start and popped at the end. Picking a machine sets the project's current one directly, while
 * creating one goes through the new-machine box and its confirm callback.
 */
#include "studio/fsm/FSMHierarchy.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/Labels.h"
#include "studio/fsm/FSMPopups.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace Tulm::VisualFSM {

namespace {

constexpr const char* kChild = "###window.fsm.hierarhcy";

void openNewFSM(FSMProject& project) {
    PopupNewFSM::open(&project, onNewFSMConfirmed);
}

// The switcher's child: as wide as its label and one frame high, with the pushed padding.
bool beginSwitcher(const char* label, float padding) {
    // The last argument leaves the ID part of the label out of the measurement. A name 100 wide
    // with padding 8 gives a child 100 + 16 + 32 = 148 wide.
    const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
    return ImGui::BeginChild(kChild, ImVec2(text.x + 2 * padding + 32, ImGui::GetFrameHeight() + 1), true);
}

void renderList(FSMProject& project, FSM* preset) {
    // The list follows the order of `names` and looks each machine up by uuid; an entry that finds
    // no machine is skipped, as is the preset.
    for (const auto& [name, uuid] : project.names) {
        FSM* fsm = project.findFSM(uuid);
        if (!fsm || fsm == preset) {
            continue;
        }
        char* label = ScratchText::next();
        // The item's ID is the machine's id, so an equal name alone does not make two items clash.
        std::snprintf(label, ScratchText::Capacity, "%s###%d", fsm->name.c_str(), fsm->id);
        if (Widgets::MenuItem(label, nullptr, fsm == project.current, true)) {
            project.current = fsm;
            ImGui::CloseCurrentPopup();
        }
    }
    ImVec4 line = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    line.w = 0.1f;
    Widgets::SeparatorBar(line, 1.0f, -8.0f, 4.0f);
    if (Widgets::MenuItem(keyedLabel("Create New FSM..", "menu.create.fsm"), nullptr, false, true)) {
        openNewFSM(project);
    }
}

} // namespace

void renderHierarchy(FSMProject& project) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The larger padding serves both directions: 4 by 3 becomes 4 by 4.
    const float m = std::max(style.FramePadding.x, style.FramePadding.y);
    ImGui::SetCursorScreenPos(ImGui::GetWindowPos() + ImVec2(16, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(m, m));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));

    // Empty: no machine, or only the preset (asking for it makes it when there is one machine of the user's).
    const bool empty = project.FSMs.empty() || (project.FSMs.size() == 1 && project.FSMs.begin()->second ==
                                                                                 project.presetFSM());
    if (empty) {
        const char* label = translate("Create New FSM");
        if (beginSwitcher(label, m) && ImGui::Button(label, ImVec2(-FLT_MIN, 0))) {
            openNewFSM(project);
        }
        // EndChild is due whatever BeginChild returned, so it stands outside the condition.
        ImGui::EndChild();
    } else {
        FSM* preset = project.presetFSM();
        char* label = ScratchText::next();
        // Without a current machine the visible part is empty, and the child shrinks to its
        // padding and the fixed extra width.
        std::snprintf(label, ScratchText::Capacity, "%s###menu.fsm", project.current ? project.current->name.c_str() : "");
        if (beginSwitcher(label, m)) {
            const ImVec2 start = ImGui::GetCursorScreenPos();
            const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
            // The button comes before the frame that is drawn over the same spot, because the
            // frame's colour depends on whether it is hovered, held or has its list open.
            const bool pressed = ImGui::InvisibleButton("###menu.fsm.button", size);
            const bool hovered = ImGui::IsItemHovered();
            const bool active = ImGui::IsItemActive();
            // Computed once, inside the child, so that opening, querying and beginning the popup
            // all use the same ID.
            const ImGuiID popup = ImGui::GetID("###menu.fsm.list");
            if (pressed) {
                ImGui::OpenPopupEx(popup);
            }
            const bool listOpen = ImGui::IsPopupOpen(popup, 0);
            // A copy, so the halving below does not touch the style. An open list shows the
            // hovered, active or plain header colour, hover winning over active; a closed one
            // shows the plain colour at half its alpha, 0.4 becoming 0.2.
            ImVec4 background = style.Colors[listOpen ? (hovered ? ImGuiCol_HeaderHovered
                                                                 : active ? ImGuiCol_HeaderActive : ImGuiCol_Header)
                                                      : ImGuiCol_Header];
            if (!listOpen) {
                background.w *= 0.5f;
            }
            ImGui::SetCursorScreenPos(start);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
            Widgets::FramedTextEx(label, &background, nullptr, size);
            ImGui::PopStyleVar();
            ImGui::SetNextWindowPos(start + ImVec2(0, size.y));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.WindowPadding);
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, style.ItemSpacing);
            // Unlike the child, a popup is ended only when its begin returned true.
            if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                               ImGuiWindowFlags_NoSavedSettings)) {
                renderList(project, preset);
                ImGui::EndPopup();
            }
            ImGui::PopStyleVar(2);
        }
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
    // Must match the number of style variables pushed at the top; adding or dropping one there
    // changes this count.
    ImGui::PopStyleVar(8);
}

} // namespace Tulm::VisualFSM
