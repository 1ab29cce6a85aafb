#include "studio/shell/StartupRules.h"

#include <gtest/gtest.h>

TEST(StartupRules, UIScaleFromWindowAndDrawableWidth) {
    struct Case {
        float window, drawable, scale;
    } cases[] = {
        {1280.0f, 2560.0f, 0.75f}, // pixel ratio 2 keeps the small base
        {1280.0f, 1280.0f, 1.0f},  // one pixel per point: never below 1
        {800.0f, 800.0f, 1.0f},    {2560.0f, 2560.0f, 1.0f}, {2561.0f, 2561.0f, 1.5f}, {3439.0f, 3439.0f, 1.5f},
        {3440.0f, 3440.0f, 2.0f},  {5120.0f, 5120.0f, 2.0f}, {1600.0f, 800.0f, 2.0f}, // ratio 0.5: the base 1.0 would
                                                                                      // draw half a pixel per point
        {0.0f, 0.0f, 1.0f}, // no display size: no division by zero
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Tulm::Studio::ComputeUIScale(c.window, c.drawable), c.scale) << c.window << " " << c.drawable;
    }
}
