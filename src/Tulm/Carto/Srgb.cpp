/*
 * Converts between sRGB-encoded and linear values, using a straight segment near zero and a power
 * curve above it.
 */
#include "Tulm/Carto/Srgb.h"

#include <cmath>

namespace Tulm::Carto::Srgb {

float toLinear(float v) {
    return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float fromLinear(float v) {
    return v < 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

const float* byteToLinear() {
    // Built on the first call; the pointer stays valid afterwards.
    static const struct Table {
        float values[256];
        Table() {
            for (int i = 0; i < 256; ++i)
                values[i] = toLinear(float(i) / 255.0f);
        }
    } table;
    return table.values;
}

} // namespace Tulm::Carto::Srgb
