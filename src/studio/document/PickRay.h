#pragma once

#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

// A screen's pick context, in double precision: every pick geometry is made relative to `origin`, so distant
// project coordinates keep their precision. It carries the fields the document reads of the engine's pick ray,
// and is filled from it by whoever starts a pick.
struct PickRay {
    double3 origin{0.0};
    // Applied to origin-relative points; screen pixels after division by w.
    mat4 worldToScreen;
    double2 pointer{0.0};   // pixels
    double3 nearPoint{0.0}; // origin-relative
    double3 direction{0.0, 0.0, -1.0};
    double pixelScale = 1.0;
};

} // namespace Tulm::Studio::IntegrationUI
