#pragma once

#include <cstdint>

namespace Tulm::Studio {
class CommandManager;
}

namespace Tulm::Studio::IntegrationUI {

class CommandPlanObjectTransformMultiple;
class Selection;

// What the rotate panel of the plannable context menu keeps between frames: one drag of its slider is one command
// that grows with the drag, so the whole drag is one history entry. Main thread only.
struct RotatePanelState {
    static RotatePanelState& instance();

    // After the menu drew: when a drag was going on and the slider was let go (or the panel was not drawn this
    // frame), back to idle with the slider at 0. The pivot mode stays.
    void finishFrame();

    float appliedDegrees = 0.0f; // the part of the slider value already applied
    float sliderDegrees = 0.0f;  // -90 to 90
    bool commandOpen = false;
    bool sliderReleased = false;
    CommandPlanObjectTransformMultiple* command = nullptr;
    int pivotMode = 0;
    // The command's pool generation when it was pushed: the history may have let it go (an undo and a new edit,
    // a cleared history), and its slot may hold another command since.
    uint64_t commandGeneration = 0;
    // Where the slider was drawn last (screen pixels): left, top, width, height.
    float sliderRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Draws the body of the "Rotate" submenu and rotates the selection while the slider is dragged. The menu sets
// `sliderReleased` before it draws and calls finishFrame after.
void RenderRotatePanel(RotatePanelState& state, const Selection& selection, CommandManager& manager);
// On the map editor's manager.
void RenderRotatePanel(RotatePanelState& state, const Selection& selection);

} // namespace Tulm::Studio::IntegrationUI
