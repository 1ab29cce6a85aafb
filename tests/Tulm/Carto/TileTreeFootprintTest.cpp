// The view footprint of the tile tree: where the view volume meets the ground, and which cells it shows.
#include "TileTestSupport.h"

#include "Tulm/Carto/TileTree.h"

#include <gtest/gtest.h>

#include <cmath>

using Footprint = Tulm::TileTree::Footprint;
using tiletest::camera;
using tiletest::topDown;

TEST(TileTreeFootprint, FootprintsOfTheView) {
    Footprint f;
    // Straight down from 100: the four side edges meet the ground in a rectangle of 266.7 x 200.
    f.compute(topDown(100));
    EXPECT_EQ(f.groundPoints().size(), 4u);
    ASSERT_EQ(f.polygon().size(), 5u) << "a quadrilateral, closed";
    EXPECT_EQ(f.polygon().front(), f.polygon().back());
    EXPECT_EQ(f.edgeLines().size(), 4u);
    double xMax = 0, vMax = 0;
    for (const auto& p : f.polygon()) {
        xMax = std::max(xMax, p.x);
        vMax = std::max(vMax, p.y);
    }
    EXPECT_NEAR(xMax, 100.0 * 4.0 / 3.0, 1e-6);
    EXPECT_NEAR(vMax, 100.0, 1e-6);
    for (const auto& line : f.edgeLines()) {
        EXPECT_NEAR(line.a * line.a + line.b * line.b, 1.0, 1e-12);
        EXPECT_GE(line.c, 0.0) << "the camera's foot lies inside";
    }

    // Looking up, or a far plane above the ground: no ground, nothing visible.
    const struct {
        const char* name;
        Tulm::TileTree::Camera m;
    } empty[] = {
        {"looking up", camera({0, 10, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0})},
        {"the far plane above the ground", topDown(2000, 1000)},
    };
    for (const auto& c : empty) {
        f.compute(c.m);
        EXPECT_TRUE(f.groundPoints().empty()) << c.name;
        EXPECT_TRUE(f.polygon().empty()) << c.name;
        EXPECT_FALSE(f.isVisible({0, 0, 0}, {1e6, 0, 1e6})) << c.name;
    }

    // An infinite far plane, the camera 60 degrees down: the side edges are rays, the footprint finite numbers.
    const double s = std::sin(M_PI / 3), c = std::cos(M_PI / 3);
    f.compute(camera({0, 50, 0}, {1, 0, 0}, {0, c, -s}, {0, s, c}, 0.0));
    ASSERT_FALSE(f.polygon().empty());
    double farthest = 0;
    for (const auto& p : f.polygon()) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        farthest = std::max(farthest, p.y);
    }
    EXPECT_NEAR(farthest, 50.0 / std::tan(M_PI / 12), 1e-6) << "the top edge runs 15 degrees below the horizon";
    EXPECT_TRUE(f.isVisible({0, 0, -100}, {10, 0, 10}));
}

TEST(TileTreeFootprint, CellsByOverlapAndPixels) {
    Footprint f;
    const Tulm::TileTree::Camera view = topDown(100);
    f.compute(view);
    // The pixel span of a cell square of side `side` centred at (x, z) straight below: 300 pixels per 100 units.
    const auto visible = [&](double x, double z, double half) { return f.isVisible({x, 0, z}, {half, 0, half}); };
    EXPECT_TRUE(visible(0, 0, 5)) << "under the camera";
    EXPECT_TRUE(visible(0, 0, 1e5)) << "larger than the footprint: its clipped edges count";
    EXPECT_TRUE(visible(60, -60, 10)) << "inside, found through its corners";
    EXPECT_FALSE(visible(500, 0, 10)) << "outside";
    // 40 units away from a camera 100 high: visible whatever its size on screen (40² < 100²/4).
    EXPECT_TRUE(visible(40, 0, 0.5));
    EXPECT_FALSE(visible(80, 0, 0.5)) << "3 pixels, far from the foot";
    // 24 pixels are 8 units here, 24.5 pixels 8.1667: the first is dropped, the second kept.
    EXPECT_FALSE(visible(80, 0, 4.0));
    EXPECT_TRUE(visible(80, 0, 24.5 / 3.0 / 2.0));
}
