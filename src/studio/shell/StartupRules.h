#pragma once

#include <string>

namespace Tulm::Studio {

// The UI scale start-up derives from the window width and the drawable width (pixels): 0.75 up to 1280 points,
// 1.0 below 2561, 1.5 below 3440, 2.0 beyond, raised to the inverse pixel ratio where that would draw the UI
// smaller than one pixel per point. A width that is not positive counts as a pixel ratio of 1.
float ComputeUIScale(float windowWidth, float drawableWidth);

} // namespace Tulm::Studio
