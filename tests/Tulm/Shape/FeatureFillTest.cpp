#include "Tulm/Shape/FeatureFill.h"

#include <gtest/gtest.h>

#include <vector>

using Tulm::Impl::computeFeatureFill;
using Tulm::Impl::Feature;
using Options = Tulm::Impl::FeatureFillOptions<double>;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

using V = Feature::Vertex;

// A template in x [x0, x0 + w], z [z0, z0 + d]: a triangle, so that a mirrored copy would show.
Feature triangle(double x0, double z0, double w, double d) {
    Feature f;
    f.featureType = FeatureType::Polygons;
    const V v[] = {{x0, 5, z0}, {x0 + w, 5, z0}, {x0, 5, z0 + d}};
    Feature::appendSegment(f, SegmentType::Ring, v, 3);
    f.indices = {0, 1, 2};
    return f;
}

const V A = {0, 0, 0}, B = {10, 0, 0}, C = {10, 0, -5};

} // namespace

TEST(FeatureFill, CountsAndFlags) {
    struct Case {
        const char* name;
        V b, c;
        double gap[2];
        double margin[2];
        int32_t countU, countV;
        uint8_t below, above;
    };
    const Case cases[] = {
        {"5 by 5", B, C, {0, 0}, {0, 0}, 5, 5, 0, 0},
        {"gap 0.5", B, C, {0.5, 0.5}, {0, 0}, 4, 3, 0, 0},
        {"last copy fits without its gap", {9, 0, 0}, {9, 0, -5}, {0.5, 0.5}, {0, 0}, 3, 3, 0, 0},
        {"9.6 fits a fourth", {9.6, 0, 0}, {9.6, 0, -5}, {0.5, 0.5}, {0, 0}, 4, 3, 0, 0},
        {"margin shortens the edge", B, C, {0, 0}, {1, 1}, 4, 4, 0, 0},
        {"edge shorter than one copy", {1.5, 0, 0}, {1.5, 0, -5}, {0, 0}, {0, 0}, 1, 5, 1, 0},
        {"raw count 40 capped at 32", {80, 0, 0}, {80, 0, -5}, {0, 0}, {0, 0}, 32, 5, 0, 1},
        {"B equal to A", A, C, {0, 0}, {0, 0}, 0, 0, 1, 1},
        {"C equal to B", B, B, {0, 0}, {0, 0}, 0, 0, 1, 1},
    };
    const Feature templ = triangle(0, 0, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Feature> out(3);
        Options o;
        o.gap[0] = c.gap[0];
        o.gap[1] = c.gap[1];
        o.margin[0] = c.margin[0];
        o.margin[1] = c.margin[1];
        o.output = &out;
        computeFeatureFill(templ, A, c.b, c.c, &o);
        EXPECT_EQ(o.countU, c.countU);
        EXPECT_EQ(o.countV, c.countV);
        EXPECT_EQ(o.belowMinimum, c.below);
        EXPECT_EQ(o.aboveMaximum, c.above);
        EXPECT_EQ(out.size(), size_t(c.countU) * size_t(c.countV));
        if (c.countU == 0) {
            EXPECT_EQ(o.axisU, V(0.0));
            EXPECT_EQ(o.axisV, V(0.0));
        }
    }
}

TEST(FeatureFill, CopiesRowByRow) {
    // Rows along U = +x, advancing along V = -z; the template's x goes along U and its z along V.
    std::vector<Feature> out;
    Options o;
    o.gap[0] = 0.5;
    o.output = &out;
    computeFeatureFill(triangle(0, 0, 2, 1), A, B, C, &o);
    ASSERT_EQ(o.countU, 4);
    ASSERT_EQ(o.countV, 5);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(o.axisU, V(1, 0, 0));
    EXPECT_EQ(o.axisV, V(0, 0, -1));
    const Feature& first = out[0];
    EXPECT_EQ(first.vertices[0], V(0, 0, 0)); // y dropped
    EXPECT_EQ(first.vertices[1], V(2, 0, 0));
    EXPECT_EQ(first.vertices[2], V(0, 0, -1));
    EXPECT_EQ(first.indices, std::vector<uint32_t>({0, 1, 2}));
    EXPECT_EQ(first.segments.size(), 1u);
    EXPECT_EQ(first.featureType, uint32_t(FeatureType::Polygons));
    EXPECT_EQ(out[1].vertices[0], V(2.5, 0, 0));   // i = 1, j = 0
    EXPECT_EQ(out[4].vertices[0], V(0, 0, -1));    // i = 0, j = 1
    EXPECT_EQ(out[19].vertices[1], V(9.5, 0, -4)); // i = 3, j = 4
}

TEST(FeatureFill, TemplatesOffTheOrigin) {
    // A template in the negative quadrant is moved to the corner, keeping its shape (not mirrored).
    std::vector<Feature> out;
    Options o;
    o.output = &out;
    computeFeatureFill(triangle(-2, -1, 2, 1), A, B, C, &o);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out[0].vertices[0], V(0, 0, 0));
    EXPECT_EQ(out[0].vertices[1], V(2, 0, 0));
    EXPECT_EQ(out[0].vertices[2], V(0, 0, -1));
    // One away from the origin comes to the corner as well.
    computeFeatureFill(triangle(3, 4, 2, 1), A, B, C, &o);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out[0].vertices[0], V(0, 0, 0));
    EXPECT_EQ(out[6].vertices[2], V(2, 0, -2));
}

TEST(FeatureFill, DegenerateTemplatesAndOptions) {
    std::vector<Feature> out;
    Options o;
    o.output = &out;
    // No vertices: no extent, the raw counts are 0 and the copies are empty records.
    computeFeatureFill(Feature{}, A, B, C, &o);
    EXPECT_EQ(o.countU, 1);
    EXPECT_EQ(o.countV, 1);
    EXPECT_EQ(o.belowMinimum, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].vertices.empty());

    // Zero extent along z and no gap: any number fits, so the maximum with the flag.
    Feature flat = triangle(0, 0, 2, 0);
    computeFeatureFill(flat, A, B, C, &o);
    EXPECT_EQ(o.countU, 5);
    EXPECT_EQ(o.countV, 32);
    EXPECT_EQ(o.aboveMaximum, 1);
    EXPECT_EQ(o.belowMinimum, 0);
    EXPECT_EQ(out.size(), 160u);

    // Scaling sizes the copies: 2 x 1 scaled by 2.5 and 1 gives 2 along U.
    o.scaling[0] = 2.5;
    computeFeatureFill(triangle(0, 0, 2, 1), A, B, C, &o);
    EXPECT_EQ(o.countU, 2);
    EXPECT_EQ(out[1].vertices[1], V(10, 0, 0));

    // Without options only the working record changes; nothing observable happens.
    computeFeatureFill(triangle(0, 0, 2, 1), A, B, C, nullptr);
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(o.countU, 2);
}
