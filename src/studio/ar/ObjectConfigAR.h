#pragma once

#include "studio/document/Reference.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// When and where the AR client shows an object (a model, a video, an audio or an info panel): within
// `renderingRange` it is drawn, within `actionRange` it acts (plays, opens), or inside the custom range, a
// geometry, instead of the two distances. A plain record embedded by value in its owner.
struct ObjectConfigAR {
    enum Visibility : int32_t { Around = 0, Navigation = 1, Always = 2 };

    int32_t visibility = Around;
    float renderingRange = 20.0f;
    float actionRange = 3.0f;
    Reference customRange; // a GeometryItem
};

} // namespace Tulm::Studio::IntegrationUI
