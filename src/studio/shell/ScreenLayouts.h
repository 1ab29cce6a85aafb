#pragma once

namespace Tulm::Studio {

class GlobalContext;

namespace IntegrationUI {

// The arrangement of the main screen's four views (perspective, top, front, right) inside the area the docked
// windows leave free. A tree of named layouts in `GlobalContext::screenLayouts` divides that area once into
// halves and quarters; the integer setting "screen.layout.mode" (-1 to 6) picks which views show, where and with
// which projection. Changes of the mode, the area or the output size take effect at the next post-render check.
// The overloads without a context work on the process-wide one. Main thread only.

// Builds the tree once, connects the per-frame check to the post-render signal and runs it once.
void InitializeScreenLayouts();
void InitializeScreenLayouts(GlobalContext& global);
// Recomputes the tree and applies the mode when the output size, the mode or the dirty flag changed.
void UpdateScreenLayouts();
void UpdateScreenLayouts(GlobalContext& global);
// Shows, places and projects the views for the current mode; a mode outside -1 to 6 moves no view. The UI
// screen always gets the whole output.
void ApplyScreenLayoutMode();
void ApplyScreenLayoutMode(GlobalContext& global);
// The free area (x, y, width, height) in framebuffer pixels, origin bottom-left. Moves below 1e-4 pixel are
// ignored so that a steady layout never marks the tree dirty.
void SetScreenArea(const float rect[4]);
void SetScreenArea(GlobalContext& global, const float rect[4]);

} // namespace IntegrationUI
} // namespace Tulm::Studio
