// The size of the landing field's target: a twelfth of the display's sides, of the display's shape, never below
// the least side unless the display itself is smaller.
#include "studio/shell/LandingBackground.h"

#include <gtest/gtest.h>

#include <cmath>

using Tulm::Studio::IntegrationUI::LandingBackground;

TEST(LandingBackground, TheFieldKeepsTheDisplaysShapeAtATwelfthOfItsSides) {
    struct Case {
        float width, height;
        uint32_t fieldWidth, fieldHeight;
    };
    const Case cases[] = {
        {1920, 1080, 160, 90}, {1280, 800, 107, 67},   {3840, 2160, 320, 180}, // a twelfth
        {640, 400, 103, 64},   {400, 640, 64, 103},    {64, 40, 64, 40},       // the least side holds
        {40, 72, 40, 72},      {0, 0, 1, 1},           {0.4f, 300, 1, 300},    // small displays keep their size
    };
    for (const Case& c : cases) {
        const auto [w, h] = LandingBackground::fieldSize(c.width, c.height);
        EXPECT_EQ(w, c.fieldWidth) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.fieldHeight) << c.width << " x " << c.height;
        if (c.width >= LandingBackground::MinimumSide && c.height >= LandingBackground::MinimumSide) {
            EXPECT_NEAR(double(w) / double(h), double(c.width) / double(c.height), 0.02) << "the display's shape";
        }
    }
}
