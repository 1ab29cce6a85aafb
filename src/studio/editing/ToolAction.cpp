/*
 * Changes the current tool and turns confirm and cancel into actions that suit it. Each tool
 * change here writes the interaction mode and then calls ApplyTool to update the type filter,
 * except the fallback in Cancel. Drawings are not finished here; a request bit is left for the
 * plan.
 */
#include "studio/editing/ToolAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/editing/ToolRules.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/StateHandler.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// Relies on the drawing tools being numbered consecutively, 1 to 5; shape editing, 6, is outside.
bool isDrawingTool(int32_t tool) {
    return tool >= Tool::ShapeDrawing && tool <= Tool::GraphDrawing;
}

} // namespace

void RequestPlan(uint32_t bits) {
    Tulm::Plan::Plan* plan = GlobalContext::Instance()->plan;
    if (plan && plan->stateHandler) {
        // Or-ing keeps other requests that are still pending.
        plan->stateHandler->requests |= bits;
    }
}

void ApplyTool() {
    GlobalContext* context = GlobalContext::Instance();
    if (!context->project) {
        return;
    }
    Selection& selection = context->project->selection();
    selection.ClearTypeFilter();
    const int32_t itemType = ToolInteractionMode(context->interactionMode);
    // Only -1 leaves the filter cleared; the 0 of an unknown tool is set as a filter.
    if (itemType != -1) {
        selection.SetTypeFilter(itemType);
    }
}

void ToggleTool(int32_t tool) {
    if (!IsToolAvailable(tool)) {
        return;
    }
    GlobalContext* context = GlobalContext::Instance();
    context->interactionMode = context->interactionMode == tool ? Tool::Select : tool;
    ApplyTool();
}

void SelectTool() {
    GlobalContext::Instance()->interactionMode = Tool::Select;
    ApplyTool();
}

void ToggleLinkTool() {
    GlobalContext* context = GlobalContext::Instance();
    context->interactionMode = context->interactionMode == Tool::Link ? Tool::Select : Tool::Link;
    ApplyTool();
}

void ConfirmDrawing() {
    if (isDrawingTool(GlobalContext::Instance()->interactionMode)) {
        RequestPlan(Tulm::Plan::StateHandler::CONFIRM);
    }
}

void Cancel() {
    GlobalContext* context = GlobalContext::Instance();
    const int32_t tool = context->interactionMode;
    if (tool == Tool::Select) {
        Selection* selection = context->project ? &context->project->selection() : nullptr;
        // Escape works in two stages in the select tool: the first press empties the selection,
        // and a press with nothing selected raises the collapse flag.
        if (selection && !selection->selected().empty()) {
            selection->Clear();
        } else {
            context->SetFlag("view.hierarchy.collapse");
        }
    } else if (tool >= Tool::ShapeDrawing && tool <= Tool::ShapeEditing) {
        // The range adds shape editing to the drawing tools. The interaction mode is not changed
        // here.
        RequestPlan(Tulm::Plan::StateHandler::CANCEL);
    } else if (tool == Tool::Link) {
        LinkInteractionHandler::cancel(context->linkHandler);
    } else {
        // The previous tool's filter stays until the next tool change.
        context->interactionMode = Tool::Select;
    }
}

} // namespace Tulm::Studio::IntegrationUI
