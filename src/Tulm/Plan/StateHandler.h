#pragma once

#include <cstdint>

namespace Tulm {
class Context;
}

namespace Tulm::Plan {

class Plan;

// The plan's window on the editor around it: once a frame `update` turns the current tool and the keyboard into
// flags the delegator and the editor's plan code read, and the plan asks it whether to take picks at all. The
// confirm and cancel requests are set from outside (the editor's shortcuts) and cleared by the plan at the end of
// every update. The base answers false to every question; the editor installs its own. Main thread only.
class StateHandler {
public:
    static constexpr uint32_t CONFIRM = 0x1;
    static constexpr uint32_t CANCEL = 0x2;

    explicit StateHandler(Plan* plan);
    virtual ~StateHandler() = 0;

    virtual void update() {}
    // Picks go past the plan (Space held while drawing moves the camera).
    virtual bool isSuspended() const { return false; }
    virtual bool isShiftHeld() const { return false; }
    virtual bool isCommandHeld() const { return false; }
    virtual bool isAltHeld() const { return false; }
    virtual bool isRectSelecting() const { return false; }

    Plan* plan;
    Context* context;
    uint32_t requests = 0;

    bool navigationTool = false;
    bool shapeTool = false;
    bool rectangleTool = false;
    bool ellipseTool = false;
    bool graphTool = false;
    bool drawingTool = false;
    bool shapeEditingTool = false;
    bool shapeEditingTool2 = false;
    bool poiTool = false;
    bool poiTool2 = false;
    bool shiftHeld = false;
    bool commandHeld = false;
    bool altHeld = false;
    bool rectSelecting = false;
    bool suspended = false;
    bool cancelRequested = false;
    bool confirmRequested = false;
};

} // namespace Tulm::Plan
