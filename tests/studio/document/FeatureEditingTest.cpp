// Vertex and segment edits of feature records: locating, inserting and erasing across segments, the degenerate
// and parallelogram tests, parts and outlines.
#include "studio/document/FeatureEditing.h"

#include <gtest/gtest.h>

using Tulm::Impl::Feature;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;
namespace FE = Tulm::Impl::FeatureEditing;

namespace {

// The seven vertices share one array: indexes 0 to 2 belong to segment 0 and 3 to 6 to segment 1.
// No two x values are equal, so a test can tell from the text of xs() which vertex ended up where.
Feature twoSegments() {
    // A polyline of 3 vertices (x 0..2) then a ring of 4 (x 10..13).
    Feature f;
    f.featureType = FeatureType::Lines;
    const Feature::Vertex a[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const Feature::Vertex b[4] = {{10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0}};
    Feature::appendSegment(f, SegmentType::Polyline, a, 3);
    Feature::appendSegment(f, SegmentType::Ring, b, 4);
    return f;
}

// Writes one bracket per segment, reading through the segment's own offset and count, so a stale
// offset shows as wrong numbers. A fresh twoSegments() gives "[0 1 2][10 11 12 13]". Offsets are
// not checked here, so they must lie within the vertices; x is cut to a whole number.
std::string xs(const Feature& f) {
    std::string text;
    for (const auto& s : f.segments) {
        text += "[";
        for (int32_t i = 0; i < s.count; ++i) {
            text += (i ? " " : "") + std::to_string(int(f.vertices[size_t(s.offset + i)].x));
        }
        text += "]";
    }
    return text;
}

TEST(FeatureEditing, LocateInsertAndRemoveAcrossSegments) {
    Feature f = twoSegments();
    // Index 3 is the first vertex of the ring, not the end of the polyline. Index 7 equals the
    // vertex count: it is refused without allowEnd, and with it names position 4, one past the
    // last vertex of the last segment. A negative index fails either way.
    struct Case {
        int64_t index;
        bool allowEnd;
        int32_t position, vertexIndex, segment;
    } cases[] = {{0, false, 0, 0, 0},    {2, false, 2, 2, 0}, {3, false, 0, 3, 1},   {6, false, 3, 6, 1},
                 {7, false, -1, -1, -1}, {7, true, 4, 7, 1},  {-1, true, -1, -1, -1}};
    for (const Case& c : cases) {
        const FE::VertexLocator at = FE::locateVertex(f, c.index, c.allowEnd);
        EXPECT_EQ(at.position, c.position) << c.index;
        EXPECT_EQ(at.vertexIndex, c.vertexIndex) << c.index;
        EXPECT_EQ(at.segment, c.segment) << c.index;
    }
    // Without a segment there is nothing to hold an end position, so allowEnd does not help.
    EXPECT_FALSE(FE::locateVertex(Feature{}, 0, true).valid());

    const Feature::Vertex v{5, 0, 0};
    // The new vertex goes behind vertex 1, and the locator returned names the vertex it follows,
    // not the new one at index 2.
    const FE::VertexLocator after = FE::insertVertices(f, 1, &v, 1);
    EXPECT_EQ(after.vertexIndex, 1);
    EXPECT_EQ(xs(f), "[0 1 5 2][10 11 12 13]");
    // Segments after the edited one must move with the shared array: the ring's offset goes from 3
    // to 4.
    EXPECT_EQ(f.segments[1].offset, 4);
    const Feature::Vertex end{99, 0, 0};
    // The index is now 8, the vertex count, which appends to the last segment.
    FE::insertVertices(f, int64_t(f.vertices.size()), &end, 1);
    EXPECT_EQ(xs(f), "[0 1 5 2][10 11 12 13 99]");

    // The array holds 0 1 5 2 10 11 12 13 99, so index 5 is x = 11. The ring starts at 4, hence
    // position 1: the locator tells where the vertex was.
    const FE::VertexLocator removed = FE::removeVertex(f, 5);
    EXPECT_EQ(removed.segment, 1);
    EXPECT_EQ(removed.position, 1);
    EXPECT_EQ(xs(f), "[0 1 5 2][10 12 13 99]");
    EXPECT_FALSE(FE::removeVertex(f, 100).valid());
    EXPECT_TRUE(f.segmentsInBounds());
}

TEST(FeatureEditing, CursorClampsAndCountsEdges) {
    Feature f = twoSegments();
    FE::SegmentCursor cursor{&f};
    // Both ranges are half open. The open polyline of 3 vertices has 2 edges, so the ring's edges
    // start at 2; the ring's closing edge counts, which gives 4 more and an end of 6.
    ASSERT_TRUE(cursor.seek(1));
    EXPECT_EQ(cursor.firstEdge, 2);
    EXPECT_EQ(cursor.endEdge, 6);
    EXPECT_EQ(cursor.firstVertex, 3);
    EXPECT_EQ(cursor.endVertex, 7);
    // A failed seek still moves the cursor, to the segment count above the range or to -1 below
    // it.
    EXPECT_FALSE(cursor.seek(5));
    EXPECT_EQ(cursor.segment, 2);
    EXPECT_FALSE(cursor.seek(-1));
    EXPECT_EQ(cursor.segment, -1);

    // The last seek left the cursor on no segment, so it has to be placed again before editing.
    cursor.seek(0);
    const Feature::Vertex v{7, 0, 0};
    cursor.insert(100, &v, 1); // past the end: appended to the segment
    cursor.insert(-4, &v, 1);  // before the start: at 0
    EXPECT_EQ(xs(f), "[7 0 1 2 7][10 11 12 13]");
    // Erasing clamps to the last vertex, position 4 of 5, while inserting clamps to the count.
    EXPECT_EQ(cursor.erase(100).position, 4);
    EXPECT_EQ(xs(f), "[7 0 1 2][10 11 12 13]");

    Feature empty;
    Feature::appendSegment(empty, SegmentType::Polyline, nullptr, 0);
    FE::SegmentCursor none{&empty};
    none.seek(0);
    EXPECT_FALSE(none.erase(0).valid());
}

// Each type is tried just below and at its least count: 3 for a ring, 2 for a polyline, 1 for a
// point set. The vertices are initialised alike, so a ring of three passes by count and not by
// shape.
TEST(FeatureEditing, DegenerateSegments) {
    struct Case {
        uint32_t type;
        int32_t count;
        bool degenerate;
    } cases[] = {{SegmentType::Ring, 2, true},     {SegmentType::Ring, 3, false},
                 {SegmentType::Polyline, 1, true}, {SegmentType::Polyline, 2, false},
                 {SegmentType::PointSet, 0, true}, {SegmentType::PointSet, 1, false}};
    for (const Case& c : cases) {
        Feature f;
        const Feature::Vertex v[3] = {};
        Feature::appendSegment(f, c.type, v, c.count);
        EXPECT_EQ(FE::hasDegenerateSegment(f), c.degenerate) << c.type << " x" << c.count;
    }
}

TEST(FeatureEditing, EnsureSegmentFollowsTheKindAndMakesUpNoVertex) {
    struct Case {
        uint32_t kind, segment;
    } cases[] = {{FeatureType::Points, SegmentType::PointSet},
                 {FeatureType::Lines, SegmentType::Polyline},
                 {FeatureType::Polygons, SegmentType::Ring},
                 {8, 16}};
    for (const Case& c : cases) {
        Feature f;
        f.featureType = c.kind;
        // Vertices without any segment: the one made must take in all three, and a ring gets no
        // repeated closing vertex.
        f.vertices.assign(3, Feature::Vertex(1.0));
        FE::ensureSegment(f);
        ASSERT_EQ(f.segments.size(), 1u);
        EXPECT_EQ(f.segments[0].type, c.segment);
        EXPECT_EQ(f.segments[0].count, 3);
        EXPECT_EQ(f.vertices.size(), 3u);
        // A second call finds the segment and adds none.
        FE::ensureSegment(f);
        EXPECT_EQ(f.segments.size(), 1u);
    }
}

// Builds a polygon of one ring. The first corner is not repeated at the end, since a ring closes
// itself.
Feature ring(std::initializer_list<Feature::Vertex> corners) {
    Feature f;
    f.featureType = FeatureType::Polygons;
    std::vector<Feature::Vertex> v(corners);
    Feature::appendSegment(f, SegmentType::Ring, v.data(), int32_t(v.size()));
    return f;
}

TEST(FeatureEditing, ParallelogramsPartsAndOutlines) {
    // Opposite sides must match as vectors. Here both run 4 along x; in the next shape one runs 4
    // and the other 6 - 1 = 5; the third has only three corners.
    EXPECT_TRUE(FE::isParallelogram(ring({{0, 0, 0}, {4, 0, 0}, {5, 0, -2}, {1, 0, -2}})));
    EXPECT_FALSE(FE::isParallelogram(ring({{0, 0, 0}, {4, 0, 0}, {6, 0, -2}, {1, 0, -2}})));
    EXPECT_FALSE(FE::isParallelogram(ring({{0, 0, 0}, {4, 0, 0}, {1, 0, -2}})));

    Feature two = ring({{0, 0, 0}, {1, 0, 0}, {1, 0, -1}});
    const Feature::Vertex outer[4] = {{10, 0, 0}, {14, 0, 0}, {14, 0, -4}, {10, 0, -4}};
    const Feature::Vertex hole[3] = {{11, 0, -1}, {12, 0, -1}, {12, 0, -2}};
    Feature::appendSegment(two, SegmentType::Ring, outer, 4);
    Feature::appendSegment(two, SegmentType::Ring, hole, 3);
    // The parent is a segment index and makes the last ring a hole of segment 1, so three rings
    // form two parts.
    two.segments[2].parent = 1;
    EXPECT_EQ(FE::partCount(two), 2);
    // Extraction renumbers from zero: the hole's parent goes from 1 to 0 and its offset from 7 to
    // 4, with 4 + 3 = 7 vertices kept.
    const Feature second = FE::extractPart(two, 1);
    ASSERT_EQ(second.segments.size(), 2u);
    EXPECT_EQ(second.segments[0].parent, -1);
    EXPECT_EQ(second.segments[1].parent, 0);
    EXPECT_EQ(second.segments[1].offset, 4);
    EXPECT_EQ(second.vertices.size(), 7u);
    EXPECT_TRUE(FE::extractPart(two, 2).segments.empty());
    // A lone ring counts 0 parts, not 1.
    EXPECT_EQ(FE::partCount(ring({{0, 0, 0}, {1, 0, 0}, {1, 0, -1}})), 0);

    // A polyline does not close itself, so each ring repeats its first corner at the end: 4
    // vertices become 5.
    const Feature outline = FE::toOutline(two);
    EXPECT_EQ(outline.featureType & FeatureType::Mask, uint32_t(FeatureType::Lines));
    ASSERT_EQ(outline.segments.size(), 3u);
    EXPECT_EQ(outline.segments[1].count, 5);
    EXPECT_EQ(outline.segments[1].type, uint32_t(SegmentType::Polyline));
    EXPECT_EQ(outline.vertices[size_t(outline.segments[1].offset + 4)], outer[0]);
    EXPECT_TRUE(outline.segmentsInBounds());

    // Ground point (x, -z): inside the outer ring, not in its hole.
    EXPECT_TRUE(FE::containsGroundPoint(two, 13, 3));
    // At x = 11.8 the hole spans 1 to 1.8 in -z, so 1.5 falls in it.
    EXPECT_FALSE(FE::containsGroundPoint(two, 11.8, 1.5));
    // Lines enclose no area, even when closed.
    EXPECT_FALSE(FE::containsGroundPoint(outline, 13, 3));
}

} // namespace
