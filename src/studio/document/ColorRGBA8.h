#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// 8-bit RGBA colours packed R, G, B, A from the lowest byte up, as the item kinds draw them.

// Each channel in 0..1 (values outside are clamped) becomes trunc(x * 255 + 0.5); alpha is 255.
uint32_t toRGBA8(float r, float g, float b);
// Adds x * 255 to red, green and blue, clamped to 0..255; alpha is kept. A negative x darkens.
uint32_t offsetRGBA8(uint32_t color, float x);

} // namespace Tulm::Studio::IntegrationUI
