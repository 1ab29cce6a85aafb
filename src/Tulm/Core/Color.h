#pragma once

#include <cstdint>

namespace Tulm {

// A random opaque colour from the stage palette (random hue, saturation in [0.45, 0.6), full value), packed
// with red in the lowest byte and alpha 255 in the highest. Main thread only.
uint32_t randomColor();

} // namespace Tulm
