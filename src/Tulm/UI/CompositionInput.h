#pragma once

#include <cstdint>
#include <vector>

struct ImGuiContext;

namespace Tulm::UI {

// The second input queue of one UI context, through which the active text field shows an input method's
// composition. The text input composer fills it before the UI frame; in that frame the field, when active and
// editable, inserts the queued characters at its cursor as typing does (replacing its selection, through its
// character filter) and then selects [p + InputCompositionStart, p + InputCompositionEnd), p being where the
// insertion began, so the uncommitted part stays selected and the next frame's composition replaces it. A queue
// of exactly one 0 character deletes the selection instead. Positions outside the text (negative ones, or beyond
// its end) are clamped to it, and an end before the start selects nothing. The UI library knows nothing of this
// queue: a layer of context hooks does the field's part. Main thread only.
struct CompositionInput {
    // UTF-16 code units.
    std::vector<uint16_t> InputQueueComposition;
    int InputCompositionStart = 0;
    int InputCompositionEnd = 0;
};

// The queue of `context` (the current context when null), made with its hooks on first use and freed when the
// context is destroyed; null when there is no context.
CompositionInput* compositionInput(ImGuiContext* context = nullptr);

} // namespace Tulm::UI
