#pragma once

#include <cstdint>

struct ImGuiIO;

namespace Tulm {

struct InputState;

// Double clicks timed by their events. The UI library tells a double click by the frame times of the two presses,
// and an idle editor's frames come late and far apart: two quick clicks are seen as two single ones. This makes it
// measure the gap between a press and the press before it by the times the pointer's events carry (the left button,
// the mouse being pointer 0). Main thread only, with the UI context current.
class ClickTiming {
public:
    // Notes a left press that the frame's input state shows.
    void note(const InputState& state);
    // Just before the library's new frame, with its frame time already set: the press noted in this frame is measured
    // from the last one by their event times. `uiTime` is the library's time before the frame.
    void apply(ImGuiIO& io, double uiTime);

private:
    bool pending = false;
    bool seen = false;
    uint32_t pressed = 0;
    uint32_t last = 0;
};

} // namespace Tulm
