#include "Tulm/Shape/ShapeOps.h"

#include "Tulm/Shape/detail/GeosContext.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Tulm::Impl::Feature;
using Tulm::ShapeOps::BufferOperation;
using Tulm::ShapeOps::DivideOperation;
using Tulm::ShapeOps::ShapeOperation;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;
namespace ShapeOps = Tulm::ShapeOps;

namespace {

Feature::Vertex ground(double x, double y) {
    return {x, 0.0, -y};
}

Feature square(double x, double y, double size) {
    Feature f;
    f.featureType = FeatureType::Polygons;
    const Feature::Vertex v[] = {ground(x, y), ground(x + size, y), ground(x + size, y + size), ground(x, y + size)};
    Feature::appendSegment(f, SegmentType::Ring, v, 4);
    return f;
}

Feature line(std::initializer_list<Feature::Vertex> vertices) {
    Feature f;
    f.featureType = FeatureType::Lines;
    Feature::appendSegment(f, SegmentType::Polyline, vertices.begin(), int32_t(vertices.size()));
    return f;
}

Feature point(double x, double y) {
    Feature f;
    f.featureType = FeatureType::Points;
    const Feature::Vertex v = ground(x, y);
    Feature::appendSegment(f, SegmentType::PointSet, &v, 1);
    return f;
}

Feature bowTie() {
    Feature f;
    f.featureType = FeatureType::Polygons;
    const Feature::Vertex v[] = {ground(0, 0), ground(2, 2), ground(2, 0), ground(0, 2)};
    Feature::appendSegment(f, SegmentType::Ring, v, 4);
    return f;
}

// Area of a polygon record, measured by GEOS; -1 when it converts to nothing.
double area(const Feature& f) {
    ShapeOps::GeosContext context(0);
    GEOSGeometry* g = context.toGeometry(f);
    if (!g)
        return -1.0;
    double a = 0;
    GEOSArea_r(context.handle(), g, &a);
    context.destroy(g);
    return a;
}

bool isEmptyRecord(const Feature& f) {
    return f.vertices.empty() && f.segments.empty();
}

} // namespace

TEST(ShapeOps, UnionOfOverlappingAndDisjointSquares) {
    const Feature a = square(0, 0, 2), b = square(1, 1, 2), far = square(10, 0, 2);

    ShapeOperation overlap;
    overlap.inputs = {&a, &b};
    ShapeOps::Union(overlap);
    ASSERT_EQ(overlap.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(overlap.outputs[0]));
    EXPECT_DOUBLE_EQ(area(overlap.outputs[0]), 7.0);

    ShapeOperation disjoint;
    disjoint.inputs = {&a, &far};
    ShapeOps::Union(disjoint);
    ASSERT_EQ(disjoint.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(disjoint.outputs[0]));
    EXPECT_DOUBLE_EQ(area(disjoint.outputs[0]), 8.0);

    ShapeOperation separate;
    separate.separate = 1;
    separate.inputs = {&a, &far};
    separate.outputs.push_back(point(5, 5)); // earlier outputs are left alone
    ShapeOps::Union(separate);
    ASSERT_EQ(separate.outputs.size(), 3u);
    EXPECT_EQ(separate.outputs[0].featureType, FeatureType::Points);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(separate.outputs[1]));
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(separate.outputs[2]));

    ShapeOperation none;
    ShapeOps::Union(none);
    EXPECT_TRUE(none.outputs.empty());

    // A record that converts to nothing is skipped.
    Feature nothing;
    ShapeOperation skipped;
    skipped.inputs = {&a, &nothing, &b};
    ShapeOps::Union(skipped);
    ASSERT_EQ(skipped.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(skipped.outputs[0]), 7.0);
}

TEST(ShapeOps, FoldsFollowInputOrder) {
    const Feature a = square(0, 0, 4), b = square(2, 0, 4), c = square(0, 2, 4);

    ShapeOperation abc;
    abc.inputs = {&a, &b, &c};
    ShapeOps::Difference(abc);
    ASSERT_EQ(abc.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(abc.outputs[0]), 4.0); // A less B is 2 x 4, less C leaves 2 x 2

    ShapeOperation ba;
    ba.inputs = {&b, &a};
    ShapeOps::Difference(ba);
    ASSERT_EQ(ba.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(ba.outputs[0]), 8.0);
    // B less A lies right of x = 4.
    for (const Feature::Vertex& v : ba.outputs[0].vertices)
        EXPECT_GE(v.x, 4.0);

    // The first two do not meet: nothing, whatever the third is.
    const Feature far = square(20, 20, 1);
    ShapeOperation early;
    early.inputs = {&a, &far, &a};
    ShapeOps::Intersection(early);
    EXPECT_TRUE(early.outputs.empty());

    ShapeOperation meet;
    meet.inputs = {&a, &b, &c};
    ShapeOps::Intersection(meet);
    ASSERT_EQ(meet.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(meet.outputs[0]), 4.0);

    // A xor A is empty, but the fold goes on: A xor A xor B is B.
    ShapeOperation sym;
    sym.inputs = {&a, &a, &b};
    ShapeOps::SymDifference(sym);
    ASSERT_EQ(sym.outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(area(sym.outputs[0]), 16.0);

    ShapeOperation symEmpty;
    symEmpty.inputs = {&a, &a};
    ShapeOps::SymDifference(symEmpty);
    EXPECT_TRUE(symEmpty.outputs.empty());

    const std::function<void(ShapeOperation&)> folds[] = {ShapeOps::Intersection, ShapeOps::Difference,
                                                          ShapeOps::SymDifference};
    for (const auto& fold : folds) {
        ShapeOperation single;
        single.inputs = {&a};
        fold(single);
        EXPECT_TRUE(single.outputs.empty());
    }
}

TEST(ShapeOps, BufferSegmentCounts) {
    const Feature p = point(0, 0);
    struct Case {
        int32_t quality;
        size_t vertices; // four quadrants, the closing repeat dropped
    };
    const Case cases[] = {{1, 32}, {2, 64}, {3, 128}, {7, 4}};
    for (const Case& c : cases) {
        BufferOperation op;
        op.distance = 1.0;
        op.quality = c.quality;
        op.inputs = {&p};
        ShapeOps::Buffer(op);
        ASSERT_EQ(op.outputs.size(), 1u) << c.quality;
        EXPECT_EQ(op.outputs[0].vertices.size(), c.vertices) << c.quality;
        EXPECT_TRUE(Tulm::Impl::isSinglePolygon(op.outputs[0]));
    }
    EXPECT_EQ(ShapeOps::quadrantSegments(0), 0);
    EXPECT_EQ(ShapeOps::quadrantSegments(2), 16);
}

TEST(ShapeOps, BufferResults) {
    const Feature p = point(0, 0), q = point(100, 0);
    BufferOperation twoPoints;
    twoPoints.distance = 1.0;
    twoPoints.inputs = {&p, &q};
    ShapeOps::Buffer(twoPoints);
    ASSERT_EQ(twoPoints.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(twoPoints.outputs[0]));

    BufferOperation shrunk;
    shrunk.distance = -1.0;
    shrunk.inputs = {&p};
    ShapeOps::Buffer(shrunk);
    ASSERT_EQ(shrunk.outputs.size(), 1u);
    EXPECT_TRUE(isEmptyRecord(shrunk.outputs[0]));

    // Separate: a square shrunk to nothing contributes no record.
    const Feature small = square(50, 50, 1);
    BufferOperation separate;
    separate.distance = -0.6;
    separate.separate = 1;
    const Feature big = square(0, 0, 10), other = square(20, 0, 10);
    separate.inputs = {&big, &small, &other};
    ShapeOps::Buffer(separate);
    ASSERT_EQ(separate.outputs.size(), 2u);
    EXPECT_NEAR(area(separate.outputs[0]), 8.8 * 8.8, 1e-9);

    // Flat ends on a single-sided line.
    const Feature l = line({ground(0, 0), ground(10, 0)});
    BufferOperation side;
    side.distance = 1.0;
    side.endCapStyle = 2;
    side.singleSided = 1;
    side.inputs = {&l};
    ShapeOps::Buffer(side);
    ASSERT_EQ(side.outputs.size(), 1u);
    EXPECT_NEAR(area(side.outputs[0]), 10.0, 1e-9);
}

TEST(ShapeOps, DivideSquareByLine) {
    const Feature sq = square(0, 0, 4);
    const Feature cut = line({ground(-2, 1), ground(6, 3)}); // runs out of the square on both sides
    DivideOperation op;
    op.cutter = &cut;
    op.separate = 1;
    op.inputs = {&sq};
    ShapeOps::Divide(op);
    ASSERT_EQ(op.outputs.size(), 2u);
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(op.outputs[0]));
    EXPECT_TRUE(Tulm::Impl::isSinglePolygon(op.outputs[1]));
    EXPECT_NEAR(area(op.outputs[0]) + area(op.outputs[1]), 16.0, 1e-9);
    EXPECT_NEAR(area(op.outputs[0]), 8.0, 1e-9);

    DivideOperation whole;
    whole.cutter = &cut;
    whole.inputs = {&sq};
    ShapeOps::Divide(whole);
    ASSERT_EQ(whole.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(whole.outputs[0]));
}

TEST(ShapeOps, DivideChoosesItsCutter) {
    const Feature p = square(0, 0, 4);
    const Feature l1 = line({ground(1, -1), ground(1, 5)});
    const Feature l2 = line({ground(-1, 2), ground(5, 2)});
    DivideOperation lines;
    lines.separate = 1;
    lines.inputs = {&p, &l1, &l2};
    ShapeOps::Divide(lines);
    EXPECT_EQ(lines.cutter, &l2);
    // P is cut along L2 (y = 2) into halves; L1 only joins L2's linework, which closes no piece.
    ASSERT_EQ(lines.outputs.size(), 2u);
    EXPECT_NEAR(area(lines.outputs[0]), 8.0, 1e-9);
    EXPECT_NEAR(area(lines.outputs[1]), 8.0, 1e-9);

    const Feature q = square(2, 2, 4);
    DivideOperation polygons;
    polygons.separate = 1;
    polygons.inputs = {&p, &q};
    ShapeOps::Divide(polygons);
    EXPECT_EQ(polygons.cutter, &p);
    ASSERT_EQ(polygons.outputs.size(), 2u); // Q cut by P's outline
    EXPECT_NEAR(area(polygons.outputs[0]) + area(polygons.outputs[1]), 16.0, 1e-9);

    DivideOperation single;
    single.inputs = {&p};
    ShapeOps::Divide(single);
    EXPECT_EQ(single.cutter, nullptr);
    EXPECT_TRUE(single.outputs.empty());
}

TEST(ShapeOps, LineMergeAndPolygonize) {
    const Feature a = line({ground(0, 0), ground(1, 0)});
    const Feature b = line({ground(1, 0), ground(1, 1)});
    const Feature c = line({ground(5, 5), ground(6, 6)});
    ShapeOperation merge;
    merge.inputs = {&a, &b, &c};
    ShapeOps::LineMerge(merge);
    ASSERT_EQ(merge.outputs.size(), 1u);
    EXPECT_EQ(merge.outputs[0].segments.size(), 2u);

    merge.outputs.clear();
    merge.separate = 1;
    ShapeOps::LineMerge(merge);
    EXPECT_EQ(merge.outputs.size(), 2u);

    // Four crossing lines close a square once the union has noded them; a polygon input adds its outline.
    const Feature bottom = line({ground(-1, 0), ground(3, 0)});
    const Feature right = line({ground(2, -1), ground(2, 3)});
    const Feature top = line({ground(3, 2), ground(-1, 2)});
    const Feature left = line({ground(0, 3), ground(0, -1)});
    const Feature sq = square(10, 10, 3);
    ShapeOperation faces;
    faces.separate = 1;
    faces.inputs = {&bottom, &right, &top, &left, &sq};
    ShapeOps::Polygonize(faces);
    ASSERT_EQ(faces.outputs.size(), 2u);
    EXPECT_NEAR(area(faces.outputs[0]) + area(faces.outputs[1]), 4.0 + 9.0, 1e-9);
    faces.outputs.clear();
    faces.separate = 0;
    ShapeOps::Polygonize(faces);
    ASSERT_EQ(faces.outputs.size(), 1u);
    EXPECT_TRUE(Tulm::Impl::isMultiPolygon(faces.outputs[0]));
}

// GEOS refuses or gives undefined results for self-intersecting polygons: every operation appends nothing.
TEST(ShapeOps, InvalidPolygonGivesEmptyResult) {
    const Feature bad = bowTie();
    const Feature good = square(0, 0, 2);
    const Feature cut = line({ground(-1, 1), ground(3, 1)});
    const Feature keep = point(9, 9);

    const std::function<void(ShapeOperation&)> shapeOps[] = {ShapeOps::Union, ShapeOps::Intersection,
                                                             ShapeOps::Difference, ShapeOps::SymDifference};
    for (const auto& run : shapeOps) {
        for (int order = 0; order < 2; ++order) {
            ShapeOperation op;
            op.inputs = order ? std::vector<const Feature*>{&good, &bad} : std::vector<const Feature*>{&bad, &good};
            op.outputs.push_back(keep);
            EXPECT_NO_THROW(run(op));
            ASSERT_EQ(op.outputs.size(), 1u);
            EXPECT_EQ(op.outputs[0].vertices, keep.vertices);
        }
    }
    ShapeOperation alone;
    alone.inputs = {&bad};
    ShapeOps::Union(alone);
    EXPECT_TRUE(alone.outputs.empty());

    BufferOperation buffer;
    buffer.distance = 0.5;
    buffer.inputs = {&good, &bad};
    EXPECT_NO_THROW(ShapeOps::Buffer(buffer));
    EXPECT_TRUE(buffer.outputs.empty());

    DivideOperation divide;
    divide.cutter = &cut;
    divide.inputs = {&good, &bad};
    EXPECT_NO_THROW(ShapeOps::Divide(divide));
    EXPECT_TRUE(divide.outputs.empty());
}
