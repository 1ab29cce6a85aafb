#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The editor's tools: the GlobalContext's current tool number.
struct Tool {
    enum : int32_t {
        Select = 0,
        ShapeDrawing = 1,
        RectangleDrawing = 2,
        EllipseDrawing = 3,
        ShapeStamping = 4,
        GraphDrawing = 5,
        ShapeEditing = 6,
        POIStamping = 7,
        ObjectLabeling = 8,
        Link = 9,
        PathFinding = 100,
        PanelStamping = 101,
    };
};

// The item type a tool creates: an enabled expansion's answer first, else the built-in table; -1 for a tool that
// creates nothing, 0 for a tool neither knows.
int32_t ToolInteractionMode(int32_t tool);
// Whether the tool can be used in the current project's current stage: a tool that creates nothing always can;
// else some layer of the stage must take its item type.
bool IsToolAvailable(int32_t tool);

} // namespace Tulm::Studio::IntegrationUI
