#pragma once

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

// Puts the UI cursor back after drawing over an area already passed: `push` saves the cursor, and when the record
// goes out of scope (or on `unwind`) the cursor returns through the saved positions to the oldest one. Copying a
// record and setting the source's `top` to -1 hands the pending restores to the copy.
struct CursorStack {
    static constexpr int kCapacity = 4;

    int top = -1;
    ImVec2 origin;
    ImVec2 saved[kCapacity];

    CursorStack();
    ~CursorStack() { unwind(); }

    // Saves the cursor; a full stack keeps its oldest positions.
    void push();
    void unwind();
};

} // namespace Tulm::Studio::IntegrationUI
