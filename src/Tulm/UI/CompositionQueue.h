#pragma once

#include <cstdint>
#include <vector>

struct ImGuiContext;

namespace Tulm::UI {

// The second input queue of a UI context: the text-input composer fills it with the frame's committed and
// uncommitted input-method characters (UTF-16 units) and the two composition indices, and the UI instance hands
// it to the active text field at the start of the next UI frame. The characters are typed into the field through
// its ordinary character filter (replacing the selection, as typing does); after the frame that inserted them the
// uncommitted part [start, end) relative to the insertion point is selected, so the next composition replaces it.
// A queue of exactly one 0 unit deletes the shown composition (the selection). One queue per UI context.
// Main thread only.
class CompositionQueue {
public:
    // The queue of `context` (the current context when null); made on first use.
    static CompositionQueue& of(ImGuiContext* context = nullptr);
    // Forgets the context's queue (call before the context goes).
    static void forget(ImGuiContext* context);

    // Called by the UI instance before ImGui::NewFrame on its current context: selects the composition typed in
    // the previous frame, then feeds the queue to the active editable text field and empties it.
    static void apply(ImGuiContext* context);

    std::vector<uint16_t> InputQueueComposition;
    int32_t InputCompositionStart = 0;
    int32_t InputCompositionEnd = 0;

private:
    // The selection to set once the field has taken the fed characters; -1 when none.
    uint32_t pendingId = 0;
    int32_t pendingStart = -1;
    int32_t pendingEnd = -1;
    bool backspaceHeld = false;
};

} // namespace Tulm::UI
