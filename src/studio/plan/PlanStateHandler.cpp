/*
 * Condenses the editor's current tool, the held keys and the pending requests into plain flags for
 * the plan's state handling. update() computes them all in one go, so they describe the moment of
 * its last call and go stale until the next. A missing global context reads as tool 0, and missing
 * input as no key held.
 */
#include "studio/plan/PlanStateHandler.h"

#include "studio/core/GlobalContext.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/KeyCodes.h"

namespace Tulm::Studio::IntegrationUI {

PlanStateHandler::PlanStateHandler(Tulm::Plan::Plan* plan) : StateHandler(plan), globalContext(GlobalContext::Instance()) {}

PlanStateHandler::~PlanStateHandler() = default;

int32_t PlanStateHandler::tool() const {
    return globalContext ? globalContext->interactionMode : 0;
}

uint16_t PlanStateHandler::modifiers() const {
    const Tulm::InputManager* input = context ? context->getInputManager() : nullptr;
    return input ? input->getState().mask : 0;
}

bool PlanStateHandler::spaceHeld() const {
    const Tulm::InputManager* input = context ? context->getInputManager() : nullptr;
    if (!input) {
        return false;
    }
    for (const Tulm::KeySlot& slot : input->getState().keys) {
        // Only the low byte of the code is compared, so anything carried in higher bits does not
        // hide the space key.
        if (slot.inUse() && (slot.code & 0xFF) == Tulm::KeyCode::kSpace) {
            return true;
        }
    }
    return false;
}

// Space has two meanings that exclude each other: with a tool other than 0 it suspends that tool,
// with tool 0 it starts isRectSelecting.
bool PlanStateHandler::isSuspended() const {
    return tool() != 0 && spaceHeld();
}

bool PlanStateHandler::isShiftHeld() const {
    return (modifiers() & Tulm::InputBits::kShift) != 0;
}

bool PlanStateHandler::isCommandHeld() const {
    return (modifiers() & Tulm::InputBits::kMod) != 0;
}

bool PlanStateHandler::isAltHeld() const {
    return (modifiers() & Tulm::InputBits::kAlt) != 0;
}

bool PlanStateHandler::isRectSelecting() const {
    return tool() == 0 && spaceHeld();
}

void PlanStateHandler::update() {
    const int32_t t = tool();
    navigationTool = t == 0;
    shapeTool = t == 1;
    rectangleTool = t == 2;
    ellipseTool = t == 3;
    graphTool = t == 5;
    // Set together with the flag of the single tool: 3 sets ellipseTool and drawingTool. Tool 4
    // sets this flag alone.
    drawingTool = t >= 1 && t <= 5;
    shapeEditingTool = t == 6;
    shapeEditingTool2 = t == 6;
    poiTool = t == 7;
    poiTool2 = t == 7;
    shiftHeld = isShiftHeld();
    commandHeld = isCommandHeld();
    altHeld = isAltHeld();
    rectSelecting = isRectSelecting();
    suspended = isSuspended();
    cancelRequested = (requests & CANCEL) != 0;
    confirmRequested = (requests & CONFIRM) != 0;
}

} // namespace Tulm::Studio::IntegrationUI
