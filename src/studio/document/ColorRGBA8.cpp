#include "studio/document/ColorRGBA8.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// Written so that NaN lands on the low end instead of reaching the integer conversion.
float clampTo(float value, float high) {
    return value > 0.0f ? (value < high ? value : high) : 0.0f;
}

uint32_t channel(float x) {
    return static_cast<uint32_t>(clampTo(x, 1.0f) * 255.0f + 0.5f);
}

} // namespace

uint32_t toRGBA8(float r, float g, float b) {
    return channel(r) | (channel(g) << 8) | (channel(b) << 16) | (255u << 24);
}

uint32_t offsetRGBA8(uint32_t color, float x) {
    const float delta = x * 255.0f;
    uint32_t result = color & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = static_cast<float>((color >> shift) & 0xFFu);
        result |= static_cast<uint32_t>(clampTo(c + delta, 255.0f)) << shift;
    }
    return result;
}

} // namespace Tulm::Studio::IntegrationUI
