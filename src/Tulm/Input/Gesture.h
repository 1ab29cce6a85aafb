#pragma once

#include "Tulm/Input/InputState.h"

#include <array>
#include <cstdint>

namespace Tulm {

// One recognised gesture: a fixed-size value that gesture recognizers fill and receivers read. Only the first one
// or two pointer slots of `previous` and `current` are filled.
struct Gesture {
    enum Type : uint16_t {
        DRAG = 1,
        TAP = 2,
        MULTIPLE_TAP = 3,
        LONG_PRESS = 4,
        PINCH = 5, // two pointers moving relative to each other (pinch or rotate)
        PAN = 6,   // two pointers moving together
    };
    // Drag phases.
    enum Phase : uint8_t {
        BEGAN = 1,
        MOVED = 2,
        HELD = 3,
        ENDED = 4,
    };

    uint16_t type = 0;
    uint16_t count = 0;
    std::array<PointerSlot, InputState::SLOTS> previous{};
    std::array<PointerSlot, InputState::SLOTS> current{};
    // The input state's mask when the gesture began.
    uint16_t mask = 0;
    uint8_t phase = 0;
    // Set by the receiver that takes the gesture; later receivers skip it.
    uint8_t consumed = 0;
};

} // namespace Tulm
