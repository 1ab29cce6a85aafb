/*
 * Packs and adjusts 8-bit RGBA colours, working on one channel at a time as a float. The functions
 * that take a caller's numbers clamp before converting back, since converting an out-of-range
 * float to an integer is undefined. The random colour instead sets up jitter rules and lets the
 * stage style turn them into RGB.
 */
#include "Tulm/Core/Color.h"

#include "Tulm/Core/StageStyle.h"

#include <cstdlib>

namespace Tulm {

namespace {

// Written so that NaN lands on the low end instead of reaching the integer conversion.
float clampTo(float value, float high) {
    return value > 0.0f ? (value < high ? value : high) : 0.0f;
}

uint32_t unitChannel(float x) {
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint32_t>(clampTo(x, 1.0f) * 255.0f + 0.5f);
}

} // namespace

uint32_t toRGBA8(float r, float g, float b) {
    return unitChannel(r) | (unitChannel(g) << 8) | (unitChannel(b) << 16) | (255u << 24);
}

uint32_t offsetRGBA8(uint32_t color, float x) {
    const float delta = x * 255.0f;
    uint32_t result = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = static_cast<float>((color >> shift) & 0xFFu);
        // Truncated, not rounded: 100 with x = 0.1 reaches 125.5 and becomes 125, while x = -0.5
        // reaches -27.5 and clamps to 0.
        result |= static_cast<uint32_t>(clampTo(c + delta, 255.0f)) << shift;
    }
    return result;
}

uint32_t scaleAlphaRGBA8(uint32_t color, float factor) {
    const float alpha = static_cast<float>(color >> 24) * factor;
    return withAlphaRGBA8(color, static_cast<uint32_t>(clampTo(alpha, 255.0f)));
}

uint32_t randomColor() {
    Impl::ColorRandomizer<float> randomizer;
    randomizer.hue = {1.0f, 1.0f, -0.02f, 0.02f, static_cast<float>(static_cast<double>(std::rand()) / 2147483648.0)};
    // A keep of 0 drops the incoming saturation, so only the draw between low and high counts; the
    // equal bounds of the value rule below pin it at 1.
    randomizer.saturation = {0.0f, 1.0f, 0.45f, 0.6f, 0.0f};
    randomizer.value = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    const auto rgb = StageStyle::NextColor(randomizer);
    auto channel = [](float c) { return static_cast<uint32_t>(c * 255.0f + 0.5f) & 0xFFu; };
    return channel(rgb.r) | (channel(rgb.g) << 8) | (channel(rgb.b) << 16) | (0xFFu << 24);
}

} // namespace Tulm
