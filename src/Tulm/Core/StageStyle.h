#pragma once

#include "Tulm/Core/ColorRandomizer.h"

#include <math/vec3.h>

namespace Tulm {

// The stage colour generator: a fixed palette of ten colours walked from a random start, each jittered by a
// randomizer. New layers and the engine's random colours draw from it, so consecutive colours stay distinct.
// Main thread only (it shares the process's rand() and one palette position).
class StageStyle {
public:
    // The randomizer new layers use: the palette hue shifted by a random offset with a small jitter, a saturation
    // in [0.65, 0.8) and full value.
    static Impl::ColorRandomizer<float> MakeRandomizer();

    // The next palette colour passed through the randomizer, as RGB in [0, 1].
    static filament::math::float3 NextColor(const Impl::ColorRandomizer<float>& randomizer);

    static filament::math::float3 rgbToHsv(filament::math::float3 rgb);
    static filament::math::float3 hsvToRgb(filament::math::float3 hsv);
};

} // namespace Tulm
