#include "Tulm/Core/Color.h"

#include "Tulm/Core/StageStyle.h"

#include <cstdlib>

namespace Tulm {

uint32_t randomColor() {
    Impl::ColorRandomizer<float> randomizer;
    randomizer.hue = {1.0f, 1.0f, -0.02f, 0.02f, static_cast<float>(static_cast<double>(std::rand()) / 2147483648.0)};
    randomizer.saturation = {0.0f, 1.0f, 0.45f, 0.6f, 0.0f};
    randomizer.value = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    const auto rgb = StageStyle::NextColor(randomizer);
    auto channel = [](float c) { return static_cast<uint32_t>(c * 255.0f + 0.5f) & 0xFFu; };
    return channel(rgb.r) | (channel(rgb.g) << 8) | (channel(rgb.b) << 16) | (0xFFu << 24);
}

} // namespace Tulm
