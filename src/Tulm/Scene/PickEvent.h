#pragma once

#include <cstdint>

namespace Tulm {

// The notification bits a pick handler hands to a node's `handleEvent`, in three groups (hover, focus, press) and
// two single bits (tap, long press). Several bits may arrive together; a node reads them group by group.
struct PickEvent {
    static constexpr uint32_t HOVER_ENTER = 0x0001;
    static constexpr uint32_t HOVER_MOVE = 0x0002;
    static constexpr uint32_t HOVER = 0x0004;
    static constexpr uint32_t HOVER_LEAVE = 0x0008;
    static constexpr uint32_t HOVER_CANCEL = 0x0010;
    static constexpr uint32_t FOCUS = 0x0020;
    static constexpr uint32_t BLUR = 0x0040;
    static constexpr uint32_t PRESS = 0x0080;
    static constexpr uint32_t DRAG = 0x0100;
    static constexpr uint32_t HOLD = 0x0200;
    static constexpr uint32_t RELEASE = 0x0400;
    static constexpr uint32_t PRESS_CANCEL = 0x0800;
    static constexpr uint32_t TAP = 0x1000;
    static constexpr uint32_t LONG_PRESS = 0x2000;

    static constexpr uint32_t HOVER_GROUP = 0x001F;
    static constexpr uint32_t FOCUS_GROUP = 0x0060;
    static constexpr uint32_t PRESS_GROUP = 0x0F80;
};

} // namespace Tulm
