#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Tulm {

// A slot's state: the phase in the low four bits (0: free) and CHANGED when a record changed the slot during
// this frame's build, which allows one change per slot per frame.
namespace SlotState {
constexpr uint8_t PHASE_MASK = 0x0f;
constexpr uint8_t CHANGED = 0x10;
} // namespace SlotState

// One key that is down or changed this frame.
struct KeySlot {
    static constexpr uint8_t PRESSED = 1; // pressed this frame
    static constexpr uint8_t HELD = 2;
    static constexpr uint8_t RELEASED = 3; // released this frame

    uint8_t code;
    uint8_t state;

    uint8_t phase() const { return state & SlotState::PHASE_MASK; }
    bool inUse() const { return phase() != 0; }
    bool changed() const { return (state & SlotState::CHANGED) != 0; }
};

// One pointer (the mouse or a touch) that is down or changed this frame, in drawable pixels, origin bottom left.
struct PointerSlot {
    static constexpr uint8_t BEGAN = 1;
    static constexpr uint8_t DOWN = 2; // down and not moving
    static constexpr uint8_t MOVED = 3;
    static constexpr uint8_t ENDED = 4;

    float x;
    float y;
    int8_t id;
    uint8_t state;
    // When the record that last changed the slot happened (event milliseconds, see `InputRecord::time`).
    uint32_t time;

    uint8_t phase() const { return state & SlotState::PHASE_MASK; }
    bool inUse() const { return phase() != 0; }
    bool changed() const { return (state & SlotState::CHANGED) != 0; }
    // Began, down or moved: the pointer touches this frame.
    bool down() const { return phase() >= BEGAN && phase() <= MOVED; }
};

// The per-frame input snapshot of one window: keys, pointers, typed text, wheel, buttons and modifiers, each with
// its change of this frame. A fixed-size value, copied whole; a default-constructed state is the neutral one.
struct InputState {
    static constexpr size_t SLOTS = 16;
    static constexpr size_t TEXT_PIECES = 16;
    static constexpr size_t TEXT_PIECE_BYTES = 8;
    // The most negative float: the pointer position is unknown.
    static constexpr float NO_POSITION = -3.4028235e38f;

    // frameFlags
    static constexpr uint32_t FIRST_DOWN = 0x1; // a pointer went down while no other pointer was down
    static constexpr uint32_t LAST_UP = 0x2;    // the last pointer that was down went up

    // mask
    static constexpr uint16_t LEFT_BUTTON = 0x1;
    static constexpr uint16_t RIGHT_BUTTON = 0x2;
    static constexpr uint16_t MIDDLE_BUTTON = 0x4;

    struct Point {
        float x;
        float y;
    };
    struct Delta {
        float dx;
        float dy;
    };

    Point position{NO_POSITION, NO_POSITION};
    std::array<KeySlot, SLOTS> keys{};
    std::array<PointerSlot, SLOTS> pointers{};
    // One NUL-terminated piece each, in typing order; an empty piece ends the list.
    std::array<std::array<char, TEXT_PIECE_BYTES>, TEXT_PIECES> text{};
    Delta wheel{0.0f, 0.0f};
    uint16_t mask = 0;
    uint32_t frameFlags = 0;
    // The latest event time the state has seen (event milliseconds, see `InputRecord::time`): the window stamps
    // the pointer position it sends at the start of every frame with the time of that frame.
    uint32_t time = 0;
};

} // namespace Tulm
