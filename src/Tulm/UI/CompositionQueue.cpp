/*
 * Keeps one queue per UI context in a process-wide table and turns the queued characters into
 * ordinary input for the field being edited. The work spans two frames: one call of apply feeds
 * the characters and remembers where they will land, and the next call, once the field has taken
 * them, selects the uncommitted part. Apply therefore has to run once before each new frame, even
 * when nothing was queued.
 */
#include "Tulm/UI/CompositionQueue.h"

#include "Tulm/UI/KeyCodes.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace Tulm::UI {

namespace {

std::unordered_map<ImGuiContext*, std::unique_ptr<CompositionQueue>>& queues() {
    static std::unordered_map<ImGuiContext*, std::unique_ptr<CompositionQueue>> table;
    return table;
}

// The text field being edited, when it is editable.
ImGuiInputTextState* activeField(ImGuiContext& g) {
    // InputTextState keeps the last edited field's data after editing ends, so its ID must match
    // the active item.
    if (g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) {
        return nullptr;
    }
    ImGuiInputTextState* state = &g.InputTextState;
    if (state->Flags & ImGuiInputTextFlags_ReadOnly) {
        return nullptr;
    }
    return state;
}

} // namespace

CompositionQueue& CompositionQueue::of(ImGuiContext* context) {
    if (!context) {
        context = ImGui::GetCurrentContext();
    }
    std::unique_ptr<CompositionQueue>& queue = queues()[context];
    if (!queue) {
        queue = std::make_unique<CompositionQueue>();
    }
    return *queue;
}

void CompositionQueue::forget(ImGuiContext* context) {
    queues().erase(context);
}

void CompositionQueue::apply(ImGuiContext* context) {
    auto it = queues().find(context);
    if (!context || it == queues().end()) {
        return;
    }
    CompositionQueue& q = *it->second;
    ImGuiContext& g = *context;
    ImGuiIO& io = g.IO;
    // The Backspace pressed by the previous call is released first, so one deletion is a key press
    // of one frame.
    if (q.backspaceHeld) {
        io.KeysDown[KeyCode::kBackspace] = false;
        q.backspaceHeld = false;
    }
    ImGuiInputTextState* field = activeField(g);
    if (q.pendingStart >= 0) {
        // If another field has become active since, the remembered selection is dropped rather
        // than applied to the wrong text.
        if (field && field->ID == q.pendingId) {
            field->CursorClamp();
            field->Stb.select_start = std::min(q.pendingStart, field->CurLenW);
            field->Stb.select_end = field->Stb.cursor = std::min(q.pendingEnd, field->CurLenW);
        }
        q.pendingStart = q.pendingEnd = -1;
    }
    if (q.InputQueueComposition.empty()) {
        return;
    }
    if (field) {
        field->CursorClamp();
        const bool selected = field->Stb.select_start != field->Stb.select_end;
        const int p = selected ? std::min(field->Stb.select_start, field->Stb.select_end) : field->Stb.cursor;
        if (q.InputQueueComposition.size() == 1 && q.InputQueueComposition[0] == 0) {
            // Backspace deletes the selection in the field's next update.
            if (selected) {
                io.KeysDown[KeyCode::kBackspace] = true;
                q.backspaceHeld = true;
            }
        } else {
            for (uint16_t unit : q.InputQueueComposition) {
                io.AddInputCharacterUTF16(unit);
            }
        }
        q.pendingId = field->ID;
        // With the cursor at 5, three units queued and indices 0 and 3, the next call selects [5,
        // 8).
        q.pendingStart = p + std::max(q.InputCompositionStart, 0);
        q.pendingEnd = p + std::max(q.InputCompositionEnd, q.InputCompositionStart);
    }
    // Emptied even without a field, so stale characters cannot reach one activated later.
    q.InputQueueComposition.clear();
}

} // namespace Tulm::UI
