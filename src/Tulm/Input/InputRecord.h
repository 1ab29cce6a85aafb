#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tulm {

// One raw input event as a window's event handlers report it: a key, the pointer position, a pointer (mouse or
// touch) phase, a wheel step, a piece of typed text, or buttons and modifiers set or cleared. Records are pushed
// into the window's `InputManager`, which folds them into the next frame's `InputState`.
//
// `time` is when the event happened, in the milliseconds SDL stamps on its events (SDL_GetTicks' clock); 0 for a
// record that carries no time, which then takes the latest time the state has seen.
struct InputRecord {
    enum Kind : uint8_t {
        KEY = 1,
        POSITION = 2,
        POINTER = 3,
        WHEEL = 4,
        TEXT = 5,
        SET_MASK = 6,
        CLEAR_MASK = 7,
        // The modifier bits of the state's mask, all of them replaced.
        MODIFIERS = 8,
    };

    // Longest text piece in bytes, without its terminating NUL.
    static constexpr size_t TEXT_BYTES = 7;

    struct Key {
        uint8_t code;
        uint8_t phase; // 1 pressed, 3 released
    };
    struct Position {
        float x;
        float y;
    };
    struct Pointer {
        float x;
        float y;
        int8_t id;     // 0 to 127; the mouse is pointer 0
        uint8_t phase; // 1 began, 3 moved, 4 ended
    };
    struct Wheel {
        float dx;
        float dy;
    };
    union Data {
        Key key;
        Position position;
        Pointer pointer;
        Wheel wheel;
        char text[TEXT_BYTES + 1];
        uint16_t mask;
    };

    Data data;
    uint8_t kind;
    uint32_t time;

    // The same record stamped with an event time.
    InputRecord at(uint32_t milliseconds) const {
        InputRecord r = *this;
        r.time = milliseconds;
        return r;
    }

    static InputRecord makeKey(uint8_t code, uint8_t phase) {
        InputRecord r = blank(KEY);
        r.data.key = {code, phase};
        return r;
    }
    static InputRecord makePosition(float x, float y) {
        InputRecord r = blank(POSITION);
        r.data.position = {x, y};
        return r;
    }
    static InputRecord makePointer(float x, float y, int8_t id, uint8_t phase) {
        InputRecord r = blank(POINTER);
        r.data.pointer = {x, y, id, phase};
        return r;
    }
    static InputRecord makeWheel(float dx, float dy) {
        InputRecord r = blank(WHEEL);
        r.data.wheel = {dx, dy};
        return r;
    }
    // Keeps at most TEXT_BYTES bytes of `utf8`, cut before a character that would not fit whole; the sender
    // splits longer text into several records.
    static InputRecord makeText(const char* utf8) {
        InputRecord r = blank(TEXT);
        size_t n = utf8 ? std::strlen(utf8) : 0;
        if (n > TEXT_BYTES) {
            n = TEXT_BYTES;
            // Back up over continuation bytes so that no character is cut in two.
            while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) {
                --n;
            }
        }
        if (n > 0) {
            std::memcpy(r.data.text, utf8, n);
        }
        return r;
    }
    static InputRecord makeSetMask(uint16_t mask) {
        InputRecord r = blank(SET_MASK);
        r.data.mask = mask;
        return r;
    }
    static InputRecord makeModifiers(uint16_t modifiers) {
        InputRecord r = blank(MODIFIERS);
        r.data.mask = modifiers;
        return r;
    }
    static InputRecord makeClearMask(uint16_t mask) {
        InputRecord r = blank(CLEAR_MASK);
        r.data.mask = mask;
        return r;
    }

private:
    static InputRecord blank(uint8_t kind) {
        InputRecord r;
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.kind = kind;
        return r;
    }
};

} // namespace Tulm
