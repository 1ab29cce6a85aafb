#pragma once

#include <cstdint>

namespace Tulm {

// A random opaque colour from the stage palette (random hue, saturation in [0.45, 0.6), full value), packed
// with red in the lowest byte and alpha 255 in the highest. Main thread only.
uint32_t randomColor();

// 8-bit RGBA colours packed R, G, B, A from the lowest byte up, as draw lists take them.

// Each channel in 0..1 (values outside are clamped) becomes trunc(x * 255 + 0.5); alpha is 255.
uint32_t toRGBA8(float r, float g, float b);
// Adds x * 255 to red, green and blue, clamped to 0..255; alpha is kept. A negative x darkens.
uint32_t offsetRGBA8(uint32_t color, float x);
// The alpha byte times `factor`, clamped to 0..255 and truncated; red, green and blue are kept.
uint32_t scaleAlphaRGBA8(uint32_t color, float factor);
// The colour with its alpha byte replaced.
constexpr uint32_t withAlphaRGBA8(uint32_t color, uint32_t alpha) {
    return (color & 0x00FFFFFFu) | (alpha & 0xFFu) << 24;
}

} // namespace Tulm
