#pragma once

#include <cstdint>
#include <cstring>

namespace Tulm {

// The 25 style slots every draw-list call reads: point, line, fill and text looks and the pixel scale. Each slot
// is 4 bytes holding a float, a signed int or a colour (RGBA8 with red in the lowest byte, sRGB, alpha linear);
// the type masks say which. Pixel quantities are logical pixels, multiplied by the pixel scale (slot 24).
struct DrawListStyle {
    enum Slot : int {
        POINT_SIZE = 0,
        POINT_ROTATION = 1,
        POINT_COLOR = 2,
        POINT_BORDER_WIDTH = 3,
        POINT_BORDER_COLOR = 4,
        POINT_SHAPE = 5,
        LINE_WIDTH = 6,
        LINE_COLOR = 7,
        DASH_LENGTH = 8,
        DASH_GAP = 9,
        DASH_SPEED = 10,
        FILL_COLOR = 11,
        SHAPE_FLAGS = 12,
        TEXT_SIZE = 13,
        TEXT_COLOR = 14,
        LETTER_SPACING = 15,
        LINE_SPACING = 16,
        TEXT_ANCHOR = 17,
        TEXT_ALIGN = 18,
        TEXT_VERTICAL_ALIGN = 19,
        OUTLINE_WIDTH = 20,
        OUTLINE_COLOR = 21,
        SHADOW_WIDTH = 22,
        SHADOW_COLOR = 23,
        PIXEL_SCALE = 24,
        SLOT_COUNT = 25,
    };
    // Shape flags (slot 12).
    static constexpr int32_t DRAW_POINTS = 0x1;
    static constexpr int32_t DRAW_OUTLINE = 0x2;
    static constexpr int32_t DRAW_FILL = 0x4;
    // Point shapes (slot 5).
    enum PointShape : int32_t { SQUARE = 0, DISC = 1, TRIANGLE = 2, DIAMOND = 3, CROSS = 4 };

    static constexpr uint32_t FLOAT_SLOTS = 0x151a74b;
    static constexpr uint32_t COLOR_SLOTS = 0xa04894;
    static constexpr uint32_t INT_SLOTS = 0xe1020;

    union Value {
        float f;
        int32_t i;
        uint32_t c;
    };

    // The default look: 4-pixel red points, half-pixel red lines, red fill, outlines and points of shapes,
    // 12-pixel white text centred on its anchor, pixel scale 1.
    DrawListStyle();

    static bool isFloat(int slot) { return slot >= 0 && slot < SLOT_COUNT && (FLOAT_SLOTS >> slot & 1u); }
    static bool isColor(int slot) { return slot >= 0 && slot < SLOT_COUNT && (COLOR_SLOTS >> slot & 1u); }
    static bool isInt(int slot) { return slot >= 0 && slot < SLOT_COUNT && (INT_SLOTS >> slot & 1u); }

    // Packs 8-bit channels as a colour slot holds them.
    static constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return r | g << 8 | b << 16 | a << 24;
    }

    float getFloat(int slot) const { return values[slot].f; }
    int32_t getInt(int slot) const { return values[slot].i; }
    uint32_t getColor(int slot) const { return values[slot].c; }

    bool operator==(const DrawListStyle& other) const { return std::memcmp(values, other.values, sizeof(values)) == 0; }

    Value values[SLOT_COUNT];
};

} // namespace Tulm
