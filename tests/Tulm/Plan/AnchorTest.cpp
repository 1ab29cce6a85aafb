// Plan anchors: which edge and parameter a nearest-segment attach chooses, the failures that leave an anchor as it
// was, and what each kind resolves to once its target has moved or lost the edge.
#include "Tulm/Plan/Anchor.h"

#include "Tulm/Plan/GraphNode.h"
#include "Tulm/Plan/Shape.h"

#include <gtest/gtest.h>

using namespace filament::math;
using Tulm::Plan::Anchor;
using Tulm::Plan::Shape;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

// Replaces the shape's whole geometry with one segment. Clearing first matters where a test
// refills a shape to take edges away from under an anchor.
void fill(Shape& shape, uint32_t type, std::initializer_list<double3> points) {
    shape.clear();
    const std::vector<double3> v(points);
    Tulm::Impl::Feature::appendSegment(shape.feature, type, v.data(), int32_t(v.size()));
}

} // namespace

// The point is projected on the edges, t is held within 0 to 1, and of equally near edges the
// lowest index wins.
TEST(Anchor, NearestSegment) {
    Shape polyline;
    // Five points make edges 0 to 3. The last is only 0.0005 long and counts as degenerate.
    fill(polyline, SegmentType::Polyline, {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}, {-0.0005, 0, -10}});
    // For (4, 0, 2) the projection on edge 0 is x = 4, so t = 4 / 10 = 0.4. (7, 0, -3) is 3 away
    // from both edge 0 and edge 1, and edge 0 wins with t = 0.7. (-1, 0, -10) is 1 from the end of
    // edge 2 but 0.9995 from the second vertex of edge 3, so edge 3 wins.
    struct Case {
        const char* what;
        double3 at;
        int edge;
        double t;
    } cases[] = {
        {"before the start", {-5, 0, 1}, 0, 0.0},
        {"along the first edge", {4, 0, 2}, 0, 0.4},
        {"past the end: the degenerate last edge, measured from its second vertex", {-1, 0, -10}, 3, 1.0},
        {"equally far from two edges: the earlier", {7, 0, -3}, 0, 0.7},
        {"at the corner shared by two edges: the earlier", {12, 0, 2}, 0, 1.0},
    };
    for (const Case& c : cases) {
        Anchor anchor;
        ASSERT_TRUE(anchor.attachNearestSegment(&polyline, c.at)) << c.what;
        EXPECT_EQ(anchor.kind, Anchor::SEGMENT);
        EXPECT_EQ(anchor.index, c.edge) << c.what;
        EXPECT_NEAR(anchor.t, c.t, 1e-12) << c.what;
        EXPECT_GE(anchor.t, 0.0);
        EXPECT_LE(anchor.t, 1.0);
    }

    Shape line;
    fill(line, SegmentType::Polyline, {{0, 0, 0}, {10, 0, 0}});
    Anchor past;
    // Unclamped, t would be 15 / 10 = 1.5; held at 1 it resolves to the end vertex exactly.
    ASSERT_TRUE(past.attachNearestSegment(&line, double3(15, 0, 1)));
    EXPECT_EQ(past.t, 1.0) << "past a polyline's end";
    EXPECT_EQ(past.resolve(double3(0.0)), double3(10, 0, 0));

    // A degenerate edge on its own anchors at its second vertex.
    Shape stub;
    // The query point lies before the first vertex, where an ordinary edge would give t = 0; a
    // degenerate one gives 1 instead.
    fill(stub, SegmentType::Polyline, {{3, 0, 0}, {3.001, 0, 0}});
    Anchor anchor;
    ASSERT_TRUE(anchor.attachNearestSegment(&stub, double3(0.0)));
    EXPECT_EQ(anchor.t, 1.0);
    EXPECT_EQ(anchor.resolve(double3(9.0)), double3(3.001, 0, 0));
}

TEST(Anchor, FailuresLeaveTheAnchorAsItWas) {
    Shape ring;
    // Three vertices make three edges, as a ring also has the closing one, index 2, from the last
    // vertex to the first.
    fill(ring, SegmentType::Ring, {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}});
    Tulm::Plan::GraphNode node;
    Shape points;
    fill(points, SegmentType::PointSet, {{1, 0, 1}});
    Anchor anchor;
    // Starts from a valid attachment with unusual values, so that a failed call which reset or
    // half changed the anchor would show.
    ASSERT_TRUE(anchor.attachSegment(&ring, 2, 0.25));
    const Anchor before = anchor;
    auto same = [&] {
        return anchor.kind == before.kind && anchor.target == before.target && anchor.index == before.index &&
               anchor.t == before.t;
    };
    EXPECT_FALSE(anchor.attachSegment(&ring, 3, 0.5)) << "the edge count is no edge";
    EXPECT_FALSE(anchor.attachSegment(&ring, -1, 0.5));
    EXPECT_FALSE(anchor.attachSegment(&node, 0, 0.5)) << "not a shape";
    EXPECT_FALSE(anchor.attachNearestSegment(&points, double3(0.0))) << "no edge";
    EXPECT_FALSE(anchor.attachVertex(&ring, 3));
    EXPECT_FALSE(anchor.attachNearestVertex(&node, double3(0.0)));
    EXPECT_FALSE(anchor.attachOffset(nullptr, double3(0.0)));
    // One check covers the failed calls above: none of them may touch kind, target, index or t.
    EXPECT_TRUE(same());
    EXPECT_TRUE(anchor.attachSegment(&ring, 1, 7.0)) << "t as given, not clamped";
    EXPECT_EQ(anchor.t, 7.0);
}

// One ring is moved and then cut down while offset, vertex and segment anchors hold on to it.
TEST(Anchor, ResolveFollowsTheTarget) {
    Shape ring;
    fill(ring, SegmentType::Ring, {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}});
    // The position a caller passes in, which comes back when the anchor has nothing to resolve to.
    // It lies off the ring so that the two cannot be confused.
    const double3 own(9.0, 0.0, 9.0);

    Anchor none;
    EXPECT_EQ(none.resolve(own), own);

    Anchor offset;
    ASSERT_TRUE(offset.attachOffset(&ring, double3(6, 0, -2)));
    EXPECT_EQ(offset.offset, double3(4, 0, 0)); // from the centroid (2, 0, -2)
    // The centroid moves to (3, 0, -2); adding the offset (4, 0, 0) gives (7, 0, -2).
    ring.translate(double3(1, 0, 0));
    EXPECT_EQ(offset.resolve(own), double3(7, 0, -2)) << "the target moved by d: so does the anchored point";
    // The offset is taken anew from the moved centroid: (0, 0, 0) - (3, 0, -2) = (-3, 0, 2).
    offset.update(double3(0, 0, 0));
    EXPECT_EQ(offset.resolve(own), double3(0, 0, 0)) << "an update keeps the new position";

    Anchor vertex;
    // The moved corners are (1, 0, 0), (5, 0, 0), (5, 0, -4) and (1, 0, -4), so index 2 is one
    // unit away.
    ASSERT_TRUE(vertex.attachNearestVertex(&ring, double3(5, 0, -5)));
    EXPECT_EQ(vertex.index, 2);
    EXPECT_EQ(vertex.resolve(own), double3(5, 0, -4));
    // An update searches again instead of keeping the index: (1, 0, 0) is now the nearest corner.
    vertex.update(double3(0, 0, 1));
    EXPECT_EQ(vertex.index, 0);

    Anchor segment;
    // Edge 1 runs from (5, 0, 0) to (5, 0, -4), and the point projects on its middle.
    ASSERT_TRUE(segment.attachNearestSegment(&ring, double3(7, 0, -2)));
    EXPECT_EQ(segment.index, 1);
    EXPECT_EQ(segment.resolve(own), double3(5, 0, -2));
    // The shape loses its last edges: the anchor's edge is gone, so it answers the own position.
    fill(ring, SegmentType::Polyline, {{0, 0, 0}, {4, 0, 0}});
    EXPECT_EQ(segment.resolve(own), own);
    // Past the two vertices that are left, so a vertex anchor falls back in the same way.
    vertex.index = 5;
    EXPECT_EQ(vertex.resolve(own), own);
    // The search runs over the edges that exist now, and only edge 0 is left.
    segment.update(double3(1, 0, 1));
    EXPECT_EQ(segment.index, 0) << "fixed on the next update";
}
