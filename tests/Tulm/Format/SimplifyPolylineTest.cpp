// Polyline reduction: the radial pass, Douglas-Peucker and the cases that keep points unchanged.
#include "Tulm/Format/SimplifyPolyline.h"

#include <gtest/gtest.h>

#include <vector>

using filament::math::double3;
using filament::math::float3;
using Tulm::Format::simplifyPolyline;

TEST(SimplifyPolyline, KeepsTheEndsAndThePointsThatMatter) {
    const struct {
        const char* label;
        std::vector<double3> points;
        double tolerance;
        std::vector<float3> expected;
    } cases[] = {
        {"all within the tolerance of each other",
         {{0, 0, 0}, {0.01, 0, 0}, {0.02, 0.01, 0}, {0.03, 0, 0}},
         0.05,
         {{0, 0, 0}, {0.03f, 0, 0}}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.05, {{0, 0, 0}, {2, 0, 0}}},
        {"a corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, 0.05, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}},
        {"a bump just inside the tolerance", {{0, 0, 0}, {1, 0.04, 0}, {2, 0, 0}}, 0.05, {{0, 0, 0}, {2, 0, 0}}},
        {"a bump just outside", {{0, 0, 0}, {1, 0.06, 0}, {2, 0, 0}}, 0.05, {{0, 0, 0}, {1, 0.06f, 0}, {2, 0, 0}}},
        {"tolerance 0 converts everything", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"two points", {{0, 0, 0}, {0.001, 0, 0}}, 0.05, {{0, 0, 0}, {0.001f, 0, 0}}},
        // A closed ring starts and ends at one point: the chord has no length and distances are taken to it.
        {"closed ring",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}},
         0.05,
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}}},
        {"nothing", {}, 0.05, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(simplifyPolyline(c.points, c.tolerance), c.expected) << c.label;
    }
}

TEST(SimplifyPolyline, AZigzagOfManyPointsKeepsItsTurns) {
    std::vector<double3> zigzag;
    for (int i = 0; i <= 1000; ++i) {
        zigzag.emplace_back(i * 0.1, (i % 100 < 50 ? i % 100 : 100 - i % 100) * 0.1, 0.0);
    }
    const std::vector<float3> reduced = simplifyPolyline(zigzag, 0.05);
    // Each tooth of the saw needs its two turning points; straight runs in between go.
    EXPECT_EQ(reduced.size(), 21u);
    EXPECT_EQ(reduced.front(), float3(0.0f));
    EXPECT_EQ(reduced.back(), float3(zigzag.back()));
}
