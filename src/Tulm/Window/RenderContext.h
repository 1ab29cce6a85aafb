#pragma once

#include <cstdint>

namespace Tulm {

class Window;
class WindowNode;

// What the frame is doing now: its phase, the window and window node it works on, and two locks that keep
// windows from being created or destroyed at the wrong moment. The frame driver writes it; the window manager
// holds it and reads it.
struct RenderContext {
    enum Phase : uint8_t {
        NONE = 0,
        BEGIN = 1,
        PRE_INPUT = 2,
        PRE_LAYOUT = 3,
        WAIT_CHECK = 4,
        LAYOUT = 5,
        RESOURCE = 6,
        SCENE_GRAPH = 7,
        INPUT = 8,
        TWEEN = 9,
        EVENT = 10,
        POST_INPUT = 11,
        PREPARE = 12,
        PRE_RENDER = 13,
        RENDER = 14,
        POST_RENDER = 15,
        END = 16,
    };
    static constexpr uint16_t CREATE_LOCKED = 0x1;
    static constexpr uint16_t IN_FRAME = 0x2;

    // "NONE" for values outside the phases.
    static const char* phaseName(uint8_t phase);

    uint8_t phase = NONE;
    uint16_t flags = 0;
    Window* window = nullptr;
    WindowNode* windowNode = nullptr;
};

} // namespace Tulm
