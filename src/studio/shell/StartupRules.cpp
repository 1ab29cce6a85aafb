#include "studio/shell/StartupRules.h"

namespace Tulm::Studio {

float ComputeUIScale(float windowWidth, float drawableWidth) {
    float base = 2.0f;
    if (windowWidth <= 1280.0f) {
        base = 0.75f;
    } else if (windowWidth < 2561.0f) {
        base = 1.0f;
    } else if (windowWidth < 3440.0f) {
        base = 1.5f;
    }
    // A display that reports no size must not turn the scale into a division by zero.
    const float ratio = windowWidth > 0.0f && drawableWidth > 0.0f ? drawableWidth / windowWidth : 1.0f;
    return ratio * base < 1.0f ? 1.0f / ratio : base;
}

} // namespace Tulm::Studio
