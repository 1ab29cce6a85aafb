#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// How the AR client plays the sound of a video or audio item. A plain record embedded by value; `changed` is the
// editor's note that a value changed and is not written.
struct AudioConfigAR {
    enum PlayerType : int32_t { Background = 0, Main = 1 };
    enum SpatialCurveType : int32_t { Smoothstep = 0, Logarithmic = 1, Inverse = 2 };

    float volume = 1.0f;
    float fadeIn = 0.0f;  // seconds
    float fadeOut = 0.0f; // seconds
    bool isSpatial = false;
    bool isLoop = false;
    int32_t playerType = Background;
    int32_t spatialCurveType = Smoothstep;
    bool changed = false;
};

} // namespace Tulm::Studio::IntegrationUI
