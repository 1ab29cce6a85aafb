#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The editor's two right-click menus: the hierarchy menu for a stage or stage group right-clicked in the Hierarchy
// window, and the scene menu opened by a right click on the scene area, whose sections follow the selection.
// Entries open sub-menus or call the editing actions; the menus keep only their target. Main thread only, once a
// UI frame after the editor windows.
struct ContextMenus {
    // The scene menu's sections besides the camera's, which is always shown.
    enum Section : uint32_t { Plannable = 0x1, Geometry = 0x2, POI = 0x4, Annotation = 0x8 };

    static void render();
    // Plannable when the selection holds any plannable kind; the others only for a selection of that kind alone.
    static uint32_t sceneSections(uint32_t typeBits);
};

} // namespace Tulm::Studio::IntegrationUI
