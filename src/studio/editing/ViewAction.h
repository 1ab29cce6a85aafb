#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The editor's named on/off switches, kept as flags of the GlobalContext (absent reads as off), and the map-tile
// switch. None records an undo command. Main thread only.
namespace ViewAction {
bool IsLayerLock();
void SetLayerLock(bool on);
void ToggleLayerLock();
bool IsStageLock();
void SetStageLock(bool on);
void ToggleStageLock();
bool IsAutoFocus();
void SetAutoFocus(bool on);
void ToggleAutoFocus();
bool IsHelperMeasure();
void SetHelperMeasure(bool on);
void ToggleHelperMeasure();
bool IsShapeAsLines();
void SetShapeAsLines(bool on);
void ToggleShapeAsLines();

// False without a tile node.
bool IsTilemapShown();
// On refreshes the tiles also when they were shown already; off marks a change only when they were shown.
void SetTilemapShown(bool on);
void ToggleTilemapShown();
} // namespace ViewAction

// The four views' gizmos.
namespace GizmoAction {
bool IsAnyDragged();
// The orientation option 0, 1 or 2 on all four gizmos; nothing while one is dragged.
void SetOption(int32_t index);
// Options 1, 2, 0, 1, ... on successive calls, whatever the gizmos hold; a call during a drag does not count.
void StepOption();
} // namespace GizmoAction

} // namespace Tulm::Studio::IntegrationUI
