#include "Tulm/UI/ClickTiming.h"

#include "Tulm/Input/InputState.h"
#include "Tulm/Input/KeyCodes.h"

#include <imgui.h>

namespace Tulm {

void ClickTiming::note(const InputState& state) {
    if (!(state.mask & InputBits::kLeftButton)) {
        return;
    }
    for (const PointerSlot& p : state.pointers) {
        if (p.id == 0 && p.phase() == PointerSlot::BEGAN) {
            pending = true;
            pressed = p.time;
            return;
        }
    }
}

void ClickTiming::apply(ImGuiIO& io, double uiTime) {
    if (!pending) {
        return;
    }
    pending = false;
    if (seen) {
        // The library's new frame adds the frame time to its clock and compares it with the last click's time.
        const int32_t gap = static_cast<int32_t>(pressed - last);
        const double seconds = gap > 0 ? double(gap) / 1000.0 : 0.0;
        io.MouseClickedTime[0] = uiTime + double(io.DeltaTime) - seconds;
    }
    last = pressed;
    seen = true;
}

} // namespace Tulm
