// Packed 8-bit colours of the item kinds.
#include "studio/document/ColorRGBA8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tulm::Studio::IntegrationUI;

namespace {

uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Red is the lowest byte and alpha the highest: pack(0, 128, 255, 255) is 0xFFFF8000.
    // Arguments must stay within 0..255, or they spill into the next channel.
    return r | (g << 8) | (b << 16) | (a << 24);
}

} // namespace

TEST(ColorRGBA8, ToRGBA8RoundsAndClampsEachChannel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Channels round to the nearest value: 0.5 * 255 = 127.5 gives 128 and 0.75 * 255 = 191.25
    // gives 191. NaN becomes 0, and alpha is 255 throughout.
    const struct {
        float r, g, b;
        uint32_t expected;
    } cases[] = {
        {0.0f, 0.5f, 1.0f, pack(0, 128, 255, 255)},
        {0.25f, 0.75f, 0.1f, pack(64, 191, 26, 255)},
        // Outside 0..1 (a colour read from a file, say) clamps instead of wrapping into the next channel.
        {1.5f, -0.2f, 2.0f, pack(255, 0, 255, 255)},
        {nan, INFINITY, -INFINITY, pack(0, 255, 0, 255)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toRGBA8(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(ColorRGBA8, OffsetShiftsColourChannelsAndKeepsAlpha) {
    // The offset counts in units of 255 and the fraction is dropped: 200 - 127.5 = 72.5 gives 72,
    // and 100 + 127.5 = 227.5 gives 227.
    const struct {
        uint32_t color;
        float x;
        uint32_t expected;
    } cases[] = {
        {pack(100, 200, 50, 77), -0.5f, pack(0, 72, 0, 77)},
        {pack(100, 200, 50, 77), 0.5f, pack(227, 255, 177, 77)},
        {pack(10, 20, 30, 255), 0.0f, pack(10, 20, 30, 255)},
        {pack(255, 255, 255, 0), -1.0f, pack(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offsetRGBA8(c.color, c.x), c.expected) << std::hex << c.color << " " << c.x;
    }
}
