#pragma once

namespace Tulm::Studio::IntegrationUI {

// Where the next UI item would go: its width and the cursor in the current window. Callers fit an icon button and
// the widget after it into one item's width with it. A caller's record may go on after these three.
struct ItemLayout {
    float itemWidth = 0.0f;
    float cursorX = 0.0f;
    float cursorY = 0.0f;
};

// Needs a current UI frame.
void CaptureItemLayout(ItemLayout& record);

} // namespace Tulm::Studio::IntegrationUI
