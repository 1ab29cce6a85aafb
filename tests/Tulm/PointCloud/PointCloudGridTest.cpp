// The grid rule that sorts a cloud into cells, the cell keys and the chunk ids from names.
#include "Tulm/PointCloud/PointCloudGrid.h"
#include "Tulm/PointCloud/PointCloudChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace filament::math;
using namespace Tulm::PointCloudFileFormat;

TEST(PointCloudGrid, SplitsTheLongestSideUntilAboutFourThousandPointsACell) {
    const struct {
        const char* what;
        uint64_t points;
        float3 min;
        float3 max;
        int3 sections;
    } cases[] = {
        {"4,096 points make one cell", 4096, {0, 0, 0}, {10, 10, 10}, {1, 1, 1}},
        // x halves 100 -> 50 -> 25 -> 12 -> 6 while the estimate halves; then y (10 > 6) once.
        {"100,000 points in 100 x 10 x 1", 100000, {0, 0, 0}, {100, 10, 1}, {16, 2, 1}},
        {"a flat 3 x 3 x 1 is never split", 1000000, {0, 0, 0}, {3, 3, 1}, {1, 1, 1}},
        // x stops at 32 and hands every later turn to y, which runs on to 1,024.
        {"x at 32 hands over to y", uint64_t(1) << 40, {0, 0, 0}, {1e6f, 1e4f, 1}, {32, 1024, 1}},
        {"a zero extent is never split", 1000000, {5, 0, 0}, {5, 100, 100}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        Tulm::PointCloudBounds bounds;
        computeGridLayout(c.points, c.min, c.max, bounds);
        EXPECT_EQ(bounds.sections, c.sections) << c.what;
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(bounds.bUnit[a], (c.max[a] - c.min[a]) / float(c.sections[a])) << c.what;
        }
        EXPECT_EQ(bounds.center, (c.min + c.max) / 2.0f) << c.what;
        EXPECT_FLOAT_EQ(bounds.radius, length(c.max - bounds.center)) << c.what;
    }
}

TEST(PointCloudGrid, NoPointsLeaveTheBoxZero) {
    Tulm::PointCloudBounds bounds;
    computeGridLayout(0, float3(std::numeric_limits<float>::max()), float3(-std::numeric_limits<float>::max()), bounds);
    EXPECT_EQ(bounds.bMin, float3(0.0f));
    EXPECT_EQ(bounds.bMax, float3(0.0f));
    EXPECT_EQ(bounds.bUnit, float3(0.0f));
    EXPECT_EQ(bounds.radius, 0.0f);
}

TEST(PointCloudGrid, KeysStayInsideTheirAxisBits) {
    Tulm::PointCloudBounds wide;
    computeGridLayout(uint64_t(1) << 40, {0, 0, 0}, {1e6f, 1e4f, 1}, wide);
    ASSERT_EQ(wide.sections, int3(32, 1024, 1));
    Tulm::PointCloudBounds flat;
    computeGridLayout(1000000, {5, 0, 0}, {5, 100, 100}, flat);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const Tulm::PointCloudBounds* bounds;
        float3 point;
        uint32_t key;
    } cases[] = {
        {&wide, {0, 0, 0}, 0},
        // The maximum corner joins the last cell of each axis instead of spilling into z.
        {&wide, {1e6f, 1e4f, 1}, 31 + (1023u << 10)},
        {&wide, {1e6f / 32 * 1.5f, 1e4f / 1024 * 2.5f, 0.5f}, 1 + (2u << 10)},
        // Outside the box below and above.
        {&wide, {-5, -5, -5}, 0},
        {&wide, {2e6f, 2e4f, 7}, 31 + (1023u << 10)},
        {&wide, {nan, nan, nan}, 0},
        // No extent on x: index 0 there, no division by zero.
        {&flat, {5, 100, 100}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellKey(c.point, *c.bounds), c.key) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    // The clamped cell's box is the last whole cell, not a flat face.
    const auto box = cellBounds(31 + (1023u << 10), wide);
    EXPECT_GT(box[3], 0.0);
    EXPECT_GT(box[4], 0.0);
}

TEST(PointCloudChunk, IdsComeFromThreeGroupsOfTheName) {
    const double box[6] = {1, 2, 3, 0.5, 1, 2};
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"", 0},
        {"001_002_003", 3u << 16 | 2u << 8 | 1u},
        {"255_256_007", 7u << 16 | 0u << 8 | 255u},
        {"abc_4", 4u << 8},
    };
    for (const auto& c : cases) {
        const Tulm::PointCloudChunk chunk(c.name, box, 10);
        EXPECT_EQ(chunk.id, c.id) << c.name;
    }
    const Tulm::PointCloudChunk chunk("", box, uint64_t(1) << 40);
    EXPECT_EQ(chunk.pointCount, uint32_t(1) << 31);
    EXPECT_EQ(chunk.center, double3(1, 2, 3));
    EXPECT_FLOAT_EQ(chunk.radius, float(std::sqrt(0.25 + 1 + 4)));
    EXPECT_FLOAT_EQ(chunk.density, float(uint32_t(1) << 31) / 8.0f);
}

} // namespace
