#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// Drag and drop of rows inside one list ("list.element.move", the row index as payload). The list's owner keeps
// the state, marks each row as source and target, and moves the element once a target index is recorded.
struct ListElementMove {
    int32_t source = -1;
    int32_t target = -1; // -1 while only hovering
    bool after = false;  // the pointer is in the lower half of the target row
    float lineY = 0.0f;  // where the insertion line is drawn

    static void dragSource(int32_t index);
    static void dropTarget(ListElementMove& state, int32_t index);
};

} // namespace Tulm::Studio::IntegrationUI
