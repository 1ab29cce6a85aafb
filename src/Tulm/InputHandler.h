#pragma once

#include <cstdint>

namespace Tulm {

struct InputState;

// Something a window's input manager hands its per-frame input state to, highest `order` first (screens are the
// input handlers of this engine). `flags` is what the handler left during its last `handleInput`.
class InputHandler {
public:
    // The handler holds the pointer capture.
    static constexpr uint32_t CAPTURE = 0x4;

    virtual ~InputHandler() = default;

    // Whether the window position lies inside the handler's area.
    virtual bool contains(float x, float y) = 0;
    // False stops the delivery to the handlers below.
    virtual bool handleInput(const InputState& state, uint32_t above, float dt) = 0;

    uint32_t flags = 0;
    uint32_t order = 0;
};

} // namespace Tulm
