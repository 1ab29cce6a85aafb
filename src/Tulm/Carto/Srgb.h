#pragma once

namespace Tulm::Carto::Srgb {

// The sRGB transfer curve, on values already in 0..1.
float toLinear(float v);
float fromLinear(float v);
// toLinear(i / 255) for every byte value, computed once.
const float* byteToLinear();

} // namespace Tulm::Carto::Srgb
