// The editor frame of the GlobalContext: its bars and the dock layout between them.
#include "studio/core/GlobalContext.h"

#include "Tulm/UI/Widgets.h"
#include "studio/core/DockLayout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

namespace Tulm::Studio {

namespace {

// Render sets the bars' position and size every frame, so the flags keep them out of the saved
// window settings. A click on a bar does not raise it over the other windows.
constexpr ImGuiWindowFlags kBarFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

} // namespace

// Render calls this every frame and the flag ends all but the first call. A side that already
// holds slots keeps them, so slots created before the first frame replace that side's defaults.
void GlobalContext::InitializeDockLayout() {
    if (dockLayoutInitialized) {
        return;
    }
    dockNodeIds[DockLayout::ROOT] = DockLayout::RegionId(DockLayout::ROOT);
    if (dockSlots[DockLayout::LEFT].empty()) {
        CreateDockNodes(DockLayout::LEFT, 1);
        CreateDockNodes(DockLayout::LEFT, 1);
    }
    if (dockSlots[DockLayout::RIGHT].empty()) {
        CreateDockNodes(DockLayout::RIGHT, 1);
    }
    if (dockSlots[DockLayout::DOWN].empty()) {
        CreateDockNodes(DockLayout::DOWN, 2);
    }
    dockLayoutInitialized = true;
}

// The new slot's index is the number of slots already on the side, and its ids derive from that
// index. The second call for the left side gets k = 1, while a bottom slot of two windows gets the
// ids for i = 0 and i = 1. A side out of range is ignored.
void GlobalContext::CreateDockNodes(int side, int windowCount) {
    if (side < 0 || side >= DockLayout::SIDES) {
        return;
    }
    auto& slots = dockSlots[static_cast<size_t>(side)];
    const auto k = static_cast<int32_t>(slots.size());
    DockSlot slot;
    slot.id = static_cast<int32_t>(DockLayout::SlotId(side, k));
    slot.index = k;
    for (int i = 0; i < windowCount; ++i) {
        slot.windows.push_back(static_cast<int32_t>(DockLayout::WindowDockId(side, i, k)));
    }
    slots.push_back(std::move(slot));
}

void GlobalContext::Render() {
    InitializeDockLayout();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float m = menuBarHeight;
    const float s = statusBarHeight;

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(display.x, m));
    // Begin draws the window background, so the colour is needed only around that call; popping it
    // at once keeps it off whatever the bar's content opens.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_MenuBarBg));
    const bool menuBegun = ImGui::Begin("##window.bar.menu", nullptr, kBarFlags | ImGuiWindowFlags_MenuBar);
    ImGui::PopStyleColor();
    if (menuBegun) {
        // The call returns how many style variables it pushed, and the pop after the menu bar must
        // use the same count.
        const int vars = Widgets::PushFrameHeight(m);
        if (ImGui::BeginMenuBar()) {
            if (menuBarContent) {
                menuBarContent();
            }
            ImGui::EndMenuBar();
        }
        ImGui::PopStyleVar(vars);
        // A click on the bar focuses it; once its menus are closed, the keys go back to the window the user was
        // working in (a dialog run from a menu hands them back to the bar otherwise).
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.NavWindow == g.CurrentWindow && g.NavLayer == ImGuiNavLayer_Main && !g.NavAnyRequest) {
            ImGui::FocusTopMostWindowUnderOne(g.NavWindow, nullptr);
        }
    }
    // ImGui needs End for every Begin, even one that returned false, so it stays outside the
    // condition.
    ImGui::End();

    // With a display 1080 high and a bar of 32, the status bar starts at y = 1048.
    ImGui::SetNextWindowPos(ImVec2(0.0f, display.y - s));
    ImGui::SetNextWindowSize(ImVec2(display.x, s));
    const int vars = Widgets::PushFlatWindowStyle();
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_MenuBarBg));
    const bool statusBegun = ImGui::Begin("##window.bar.status", nullptr, kBarFlags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(vars);
    if (statusBegun && statusBarContent) {
        statusBarContent();
    }
    ImGui::End();

    // dockLayout must be set before the first frame. The pending flag drops only after this call,
    // so one raised by a bar's content is still up while the layout renders.
    dockLayout->render(toolBarContent);
    dockFlagsPending = false;
}

} // namespace Tulm::Studio
