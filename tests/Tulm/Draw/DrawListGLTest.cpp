// Draw lists drawn by OpenGL (llvmpipe under Xvfb): a one-pixel line and a 9-pixel disc point in view pixels land
// on the expected pixels at pixel scale 1 and 2, a depth clear lets a batch draw over an earlier nearer one, and
// lines keep their pixel width through a perspective camera.
#include "DrawListGLFixture.h"

#include <filament/Camera.h>

#include <gtest/gtest.h>

#include <vector>

using namespace filament;
using namespace filament::math;
using Tulm::DrawList;

namespace {

TEST_F(DrawListGL, LinesAndDiscPointsLandOnTheirPixelsAtEveryPixelScale) {
    for (float scale : {1.0f, 2.0f}) {
        list->setSpaceDomain(DrawList::PIXELS);
        list->pushStyleFloat(24, scale);
        list->pushStyleColor(7, 0xFFFFFFFFu);
        list->pushStyleColor(2, 0xFFFFFFFFu);
        list->pushStyleInt(5, 1);
        list->pushStyleFloat(0, 9.0f);
        // A horizontal line through the centres of row 10, from column 4 to 20.
        const double3 line[2] = {{4.5, 10.5, 0}, {20.5, 10.5, 0}};
        list->addPolyline(line, 2, false);
        const double3 point(32.5, 32.5, 0);
        list->addPoints(&point, 1);
        const std::vector<uint8_t> pixels = render();

        EXPECT_GT(at(pixels, 12, 10)[0], 200) << "on the line, scale " << scale;
        EXPECT_LT(at(pixels, 12, 13)[0], 10) << "three rows off the line, scale " << scale;
        EXPECT_LT(at(pixels, 26, 10)[0], 10) << "past its end, scale " << scale;
        if (scale == 1.0f) {
            EXPECT_LT(at(pixels, 12, 11)[0], 100) << "one pixel wide";
        } else {
            EXPECT_GT(at(pixels, 12, 11)[0], 150) << "two pixels wide";
        }
        // The disc: 9 pixels across at scale 1, 18 at scale 2.
        const uint32_t r = scale == 1.0f ? 4 : 8;
        EXPECT_GT(at(pixels, 32, 32)[0], 200) << "centre, scale " << scale;
        EXPECT_GT(at(pixels, 32 + r - 1, 32)[0], 150) << "inside the rim, scale " << scale;
        EXPECT_LT(at(pixels, 32 + r + 2, 32)[0], 10) << "outside the rim, scale " << scale;
        EXPECT_LT(at(pixels, 32 + r, 32 + r)[0], 10) << "a disc has no corners, scale " << scale;
    }
}

TEST_F(DrawListGL, ADepthClearLetsALaterBatchDrawOverANearerOne) {
    for (bool depthClear : {false, true}) {
        list->setSpaceDomain(DrawList::PIXELS);
        list->setDepthCulling(true);
        list->pushStyleInt(12, 4);
        list->setBatch(0);
        list->pushStyleColor(11, 0xFF0000FFu);
        list->addQuad({24, 24, -0.5}, {10, 0, 0}, {0, 10, 0}); // red, nearer
        list->setBatch(1);
        list->pushStyleColor(11, 0xFF00FF00u);
        list->addQuad({24, 24, 0.5}, {6, 0, 0}, {0, 6, 0}); // green, farther
        const std::vector<uint8_t> pixels = render(depthClear);
        const uint8_t* centre = at(pixels, 24, 24);
        if (depthClear) {
            EXPECT_GT(centre[1], 200) << "green drawn over the nearer red";
            EXPECT_LT(centre[0], 50);
        } else {
            EXPECT_GT(centre[0], 200) << "without the clear the nearer red wins";
            EXPECT_LT(centre[1], 50);
        }
        EXPECT_GT(at(pixels, 24 + 8, 24)[0], 200) << "red where green is not";
    }
}

TEST_F(DrawListGL, LinesKeepTheirPixelWidthInPerspective) {
    camera->setProjection(60.0, 1.0, 0.1, 100.0);
    camera->lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    list->setSpaceDomain(DrawList::WORLD);
    list->pushStyleColor(7, 0xFFFFFFFFu);
    list->pushStyleFloat(6, 1.5f);
    // Two vertical lines at very different depths.
    const double3 nearLine[2] = {{-0.2, -0.5, -1}, {-0.2, 0.5, -1}};
    const double3 farLine[2] = {{8, -20, -40}, {8, 20, -40}};
    list->addPolyline(nearLine, 2, false);
    list->addPolyline(farLine, 2, false);
    const std::vector<uint8_t> pixels = render();
    auto widthAtRow = [&](uint32_t y, uint32_t from, uint32_t to) {
        int lit = 0;
        for (uint32_t x = from; x < to; ++x) {
            lit += at(pixels, x, y)[0] > 128;
        }
        return lit;
    };
    const int nearWidth = widthAtRow(24, 0, 24);
    const int farWidth = widthAtRow(24, 24, W);
    EXPECT_GE(nearWidth, 2);
    EXPECT_LE(nearWidth, 4);
    EXPECT_EQ(nearWidth, farWidth);
}

} // namespace
