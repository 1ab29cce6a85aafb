#include "Tulm/Core/AABB.h"

#include <gtest/gtest.h>

using filament::math::double3;

TEST(AABB, CentreAndHalfExtentsAreComponentWiseAndKeepTheCornersOrder) {
    const Tulm::AABB box{double3(0, 0, 0), double3(2, 4, 6)};
    EXPECT_EQ(Tulm::AABB::center(box), double3(1, 2, 3));
    EXPECT_EQ(Tulm::AABB::halfExtent(box), double3(1, 2, 3));
    // An inverted corner pair is not repaired: the half extent goes negative where the corners cross.
    const Tulm::AABB inverted{double3(1, 0, 5), double3(-1, 2, 5)};
    EXPECT_EQ(Tulm::AABB::center(inverted), double3(0, 1, 5));
    EXPECT_EQ(Tulm::AABB::halfExtent(inverted), double3(-1, 1, 0));
}

TEST(AABB, ClosestPointOnLine) {
    struct Case {
        double3 a, b, p;
        double3 point;
        double t;
        double squared;
    } cases[] = {
        // Past the end of a-b: the line is unbounded, t is not clamped.
        {{0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {3, 0, 0}, 3.0, 4.0},
        {{0, 0, 0}, {2, 0, 0}, {1, 5, 0}, {1, 0, 0}, 0.5, 25.0},
        // Before a.
        {{0, 0, 0}, {0, 0, 2}, {1, 0, -2}, {0, 0, -2}, -1.0, 1.0},
        // a and b coincide, or lie 0.005 apart: the point a stands for the line.
        {{1, 1, 1}, {1, 1, 1}, {1, 4, 5}, {1, 1, 1}, 0.0, 25.0},
        {{0, 0, 0}, {0.005, 0, 0}, {0, 3, 4}, {0, 0, 0}, 0.0, 25.0},
    };
    for (const Case& c : cases) {
        double3 point(-99.0);
        double t = -99.0;
        EXPECT_DOUBLE_EQ(Tulm::closestPointOnLine(c.a, c.b, c.p, &point, &t), c.squared) << c.p.x << " " << c.p.y;
        EXPECT_DOUBLE_EQ(t, c.t);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(point[k], c.point[k]);
        }
        // Without outputs only the distance comes back.
        EXPECT_DOUBLE_EQ(Tulm::closestPointOnLine(c.a, c.b, c.p), c.squared);
    }
    // Either output alone.
    double t = -1.0;
    EXPECT_DOUBLE_EQ(Tulm::closestPointOnLine({0, 0, 0}, {2, 0, 0}, {1, 5, 0}, nullptr, &t), 25.0);
    EXPECT_DOUBLE_EQ(t, 0.5);
}
