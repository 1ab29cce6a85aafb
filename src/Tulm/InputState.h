#pragma once

#include <cstdint>

namespace Tulm {

// One key that is down or changed this frame.
struct KeySlot {
    uint8_t code = 0;
    uint8_t state = 0;
};

// One pointer (the mouse or a touch) that is down or changed this frame.
struct PointerSlot {
    float x = 0.0f;
    float y = 0.0f;
    int8_t id = 0;
    uint8_t state = 0;
};

// The per-frame input snapshot of a window: a plain value, copied whole. Positions are drawable pixels with the
// origin at the bottom left; the most negative float as position means "no position".
struct InputState {
    static constexpr float NO_POSITION = -3.4028235e38f;
    static constexpr uint8_t CHANGED = 0x10;

    struct {
        float x = NO_POSITION;
        float y = NO_POSITION;
    } position;
    KeySlot keys[16];
    PointerSlot pointers[16];
    char text[16][8] = {};
    struct {
        float dx = 0.0f;
        float dy = 0.0f;
    } wheel;
    uint16_t mask = 0;
    uint32_t frameFlags = 0;
};

} // namespace Tulm
