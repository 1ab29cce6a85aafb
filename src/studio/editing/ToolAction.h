#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// Choosing the current tool and bringing the selection's item-type filter in line with it. None records an undo
// command. Main thread only.

// The filter becomes the item type the current tool creates (none for a tool that creates nothing); a current layer
// that does not take that type gives way to the stage's nearest one that does, clearing the selection.
void ApplyTool();
// The tool, or the select tool when it already is the tool; nothing when the current stage cannot use it.
void ToggleTool(int32_t tool);
void SelectTool();
// The link tool, or the select tool when it already is the tool; no availability test.
void ToggleLinkTool();
// Finishes the shape or graph being drawn (the drawing tools 1 to 5 only).
void ConfirmDrawing();
// The escape key: what is cancelled depends on the current tool.
void Cancel();

// Sets a request bit of the plan's state handler (Tulm::Plan::StateHandler::CONFIRM, CANCEL), which the plan acts
// on at its next update; nothing without a plan.
void RequestPlan(uint32_t bits);

} // namespace Tulm::Studio::IntegrationUI
