#include "Tulm/UI/CompositionInput.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Tulm::UI {

namespace {

// The queue and the selection still to be made once the field has taken the queued characters.
struct CompositionLayer {
    CompositionInput input;
    ImGuiID pendingField = 0;
    int pendingStart = 0;
    int pendingEnd = 0;
};

std::unordered_map<ImGuiContext*, std::unique_ptr<CompositionLayer>>& layers() {
    static std::unordered_map<ImGuiContext*, std::unique_ptr<CompositionLayer>> map;
    return map;
}

CompositionLayer* layerOf(ImGuiContext* context) {
    auto it = layers().find(context);
    return it == layers().end() ? nullptr : it->second.get();
}

// A position into a field of `length` characters. The composer's positions come from outside (an input method's
// cursor, counts of its text); a negative one left in the selection aborts the field's next deletion.
int clampPosition(int64_t position, int length) {
    return int(std::clamp<int64_t>(position, 0, std::max(length, 0)));
}

bool isEditableField(const ImGuiContext& g) {
    const ImGuiInputTextState& state = g.InputTextState;
    return state.ID != 0 && state.ID == g.ActiveId && !(state.Flags & ImGuiInputTextFlags_ReadOnly);
}

// The field's own key code for Backspace (STB_TEXTEDIT_K_BACKSPACE of the ImGui 1.86 this is built with).
constexpr int kTextEditBackspace = 0x200009;

// Deletes the selection through the field's own editing, so that its undo history keeps matching its text: an
// undo record left pointing past the end aborts the next Ctrl+Z.
void deleteSelection(ImGuiInputTextState& state) {
    const int lo = clampPosition(std::min(state.Stb.select_start, state.Stb.select_end), state.CurLenW);
    const int hi = clampPosition(std::max(state.Stb.select_start, state.Stb.select_end), state.CurLenW);
    state.Stb.select_start = lo;
    state.Stb.select_end = hi;
    state.Stb.cursor = hi;
    if (lo < hi) {
        state.OnKeyPressed(kTextEditBackspace);
    }
    state.Stb.cursor = state.Stb.select_start = state.Stb.select_end = lo;
}

// After NewFrame, before any widget: hand the queue to the active field.
void takeQueue(ImGuiContext* context, ImGuiContextHook* hook) {
    auto* layer = static_cast<CompositionLayer*>(hook->UserData);
    CompositionInput& in = layer->input;
    if (in.InputQueueComposition.empty()) {
        return;
    }
    ImGuiContext& g = *context;
    if (isEditableField(g)) {
        ImGuiInputTextState& state = g.InputTextState;
        state.CursorClamp();
        const int p = clampPosition(state.HasSelection() ? std::min(state.Stb.select_start, state.Stb.select_end)
                                                         : state.Stb.cursor,
                                    state.CurLenW);
        if (in.InputQueueComposition.size() == 1 && in.InputQueueComposition[0] == 0) {
            deleteSelection(state);
        } else {
            // The field inserts them in this frame through its ordinary character path.
            for (uint16_t unit : in.InputQueueComposition) {
                g.IO.AddInputCharacterUTF16(unit);
            }
        }
        // Clamped again to the text once the field has taken the characters; kept in range until then.
        layer->pendingField = state.ID;
        layer->pendingStart = clampPosition(int64_t(p) + in.InputCompositionStart, INT_MAX);
        layer->pendingEnd = clampPosition(int64_t(p) + in.InputCompositionEnd, INT_MAX);
    }
    in.InputQueueComposition.clear();
}

// At the end of the frame, after the field has inserted the characters: select the composition.
void selectComposition(ImGuiContext* context, ImGuiContextHook* hook) {
    auto* layer = static_cast<CompositionLayer*>(hook->UserData);
    if (layer->pendingField == 0) {
        return;
    }
    ImGuiInputTextState& state = context->InputTextState;
    if (state.ID == layer->pendingField) {
        const int start = clampPosition(layer->pendingStart, state.CurLenW);
        const int end = std::max(start, clampPosition(layer->pendingEnd, state.CurLenW));
        state.Stb.select_start = start;
        state.Stb.select_end = end;
        state.Stb.cursor = end;
        state.CursorFollow = true;
    }
    layer->pendingField = 0;
}

void forget(ImGuiContext* context, ImGuiContextHook*) {
    layers().erase(context);
}

void addHook(ImGuiContext* context, ImGuiContextHookType type, ImGuiContextHookCallback callback, void* data) {
    ImGuiContextHook hook;
    hook.Type = type;
    hook.Callback = callback;
    hook.UserData = data;
    ImGui::AddContextHook(context, &hook);
}

} // namespace

CompositionInput* compositionInput(ImGuiContext* context) {
    if (!context) {
        context = ImGui::GetCurrentContext();
    }
    if (!context) {
        return nullptr;
    }
    if (CompositionLayer* layer = layerOf(context)) {
        return &layer->input;
    }
    auto layer = std::make_unique<CompositionLayer>();
    CompositionLayer* raw = layer.get();
    layers().emplace(context, std::move(layer));
    addHook(context, ImGuiContextHookType_NewFramePost, takeQueue, raw);
    addHook(context, ImGuiContextHookType_EndFramePre, selectComposition, raw);
    addHook(context, ImGuiContextHookType_Shutdown, forget, raw);
    return &raw->input;
}

} // namespace Tulm::UI
