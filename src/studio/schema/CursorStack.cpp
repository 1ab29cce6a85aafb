/*
 * Saves ImGui cursor positions and restores them last in, first out; `origin` is recorded at
 * construction and never restored by `unwind`.
 */
#include "studio/schema/CursorStack.h"

namespace Tulm::Studio::IntegrationUI {

CursorStack::CursorStack() : origin(ImGui::GetCursorPos()) {}

void CursorStack::push() {
    if (top + 1 < kCapacity) {
        saved[++top] = ImGui::GetCursorPos();
    }
}

void CursorStack::unwind() {
    while (top >= 0) {
        ImGui::SetCursorPos(saved[top--]);
    }
}

} // namespace Tulm::Studio::IntegrationUI
