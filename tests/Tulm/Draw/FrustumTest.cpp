// The box test of the clip volume, with planes taken from the identity, from a perspective, and from projections
// with an infinite far plane.
#include "Tulm/Draw/Frustum.h"

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace filament::math;
using Tulm::Impl::Frustum;

TEST(Frustum, BoxesAgainstTheIdentityCube) {
    Frustum frustum;
    frustum.setMatrix(mat4());
    const struct {
        double3 center;
        double3 half;
        bool inside;
    } cases[] = {
        {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, true},
        {{2.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, false},
        {{1.4, 0.0, 0.0}, {0.5, 0.5, 0.5}, true},
        // Touching x = 1 from outside: the deepest corner's value is +0, which counts as outside.
        {{1.5, 0.0, 0.0}, {0.5, 0.5, 0.5}, false},
        {{0.0, -1.4, 0.0}, {0.5, 0.5, 0.5}, true},
        {{0.0, 0.0, -2.0}, {0.5, 0.5, 0.5}, false},
        // A zero-size box is its centre.
        {{0.999, 0.0, 0.0}, {0.0, 0.0, 0.0}, true},
        {{1.001, 0.0, 0.0}, {0.0, 0.0, 0.0}, false},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, true},
        // Around the whole volume.
        {{0.0, 0.0, 0.0}, {10.0, 10.0, 10.0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frustum.intersectsBox(c.center, c.half), c.inside)
            << c.center.x << " " << c.center.y << " " << c.center.z << " half " << c.half.x;
    }
}

TEST(Frustum, PlanesOfAPerspectiveAreOutwardAndUnit) {
    // Row 0 (1, 0, 0, 0) and row 3 (0, 0, -1, 0): a 90-degree perspective.
    const mat4 m = mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    ASSERT_EQ(m[0][0], 1.0);
    ASSERT_EQ(m[2][3], -1.0);
    Frustum frustum;
    frustum.setMatrix(m);
    const double s = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(frustum.planes[0].x, -s, 1e-15);
    EXPECT_NEAR(frustum.planes[0].y, 0.0, 1e-15);
    EXPECT_NEAR(frustum.planes[0].z, s, 1e-15);
    EXPECT_NEAR(frustum.planes[0].w, 0.0, 1e-15);
    for (const double4& p : frustum.planes) {
        EXPECT_NEAR(length(p.xyz), 1.0, 1e-12);
    }
    // Ahead of the camera inside, behind it and far off to the side outside.
    EXPECT_TRUE(frustum.intersectsBox({0.0, 0.0, -5.0}, {0.1, 0.1, 0.1}));
    EXPECT_FALSE(frustum.intersectsBox({0.0, 0.0, 5.0}, {0.1, 0.1, 0.1}));
    EXPECT_FALSE(frustum.intersectsBox({20.0, 0.0, -5.0}, {0.1, 0.1, 0.1}));

    // Only the second matrix counts.
    frustum.setMatrix(mat4());
    EXPECT_TRUE(frustum.intersectsBox({0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}));
    EXPECT_FALSE(frustum.intersectsBox({0.0, 0.0, -5.0}, {0.1, 0.1, 0.1}));
}

TEST(Frustum, AnInfiniteFarPlaneRejectsNothingAndGivesNoNaN) {
    // The projection of an infinite far plane: rows 2 and 3 have the same normal, so the far plane has none.
    const double n = 0.1;
    mat4 m(0.0);
    m[0][0] = 1.0;
    m[1][1] = 1.0;
    m[2][2] = -1.0;
    m[3][2] = -2.0 * n;
    m[2][3] = -1.0;
    Frustum frustum;
    frustum.setMatrix(m);
    for (const double4& p : frustum.planes) {
        EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z) || std::isnan(p.w));
        EXPECT_FALSE(std::isinf(p.w));
    }
    EXPECT_TRUE(frustum.intersectsBox({0.0, 0.0, -1e6}, {1.0, 1.0, 1.0}));
    EXPECT_TRUE(frustum.containsPoint({0.0, 0.0, -1e9}));
    EXPECT_FALSE(frustum.intersectsBox({0.0, 0.0, 1.0}, {0.01, 0.01, 0.01}));
}

} // namespace
