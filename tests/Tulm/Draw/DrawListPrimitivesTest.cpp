// The draw list's geometric operations: which buffers each fills by the shape flags, the corners and rings they
// compute, the solids' vertex and index counts, and the path builder.
#include "SharedContext.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Shape/Feature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace filament::math;
using Tulm::DrawList;

namespace {

// Calls one drawing operation at a time and checks the arrays it leaves in the list's triangle,
// line and point buffers; no renderable is built. Most checks compare a Counts value, and the rest
// read positions by viewing the raw vertex data as the vertex struct of that buffer. Buffers
// accumulate until endFrame(), so a test either starts afresh through withFlags() or endFrame(),
// or expects the sum of its calls. The outline test compares two lists that were given the same
// state.
struct Counts {
    uint64_t triangleIndices, segments, points;
    bool operator==(const Counts& o) const {
        return triangleIndices == o.triangleIndices && segments == o.segments && points == o.points;
    }
};

// Lets a failed EXPECT_EQ print the three numbers; without it gtest would dump the struct as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{" << c.triangleIndices << " triangle indices, " << c.segments << " segments, " << c.points
              << " points}";
}

struct DrawListPrimitives : ::testing::Test {
    void SetUp() override { list = DrawList::create(sharedContext()); }
    void TearDown() override { sharedContext()->destroy(list); }
    DrawList::Buffer& buffer(int kind) { return list->impl()->buffer(kind); }
    // A segment takes 4 vertices in the line buffer, hence the division. Triangles are counted by
    // index, so 2 triangles read as 6.
    Counts counts() {
        return {buffer(DrawList::TRIANGLES).indices.count, buffer(DrawList::LINES).vertices.count / 4,
                buffer(DrawList::POINTS).vertices.count};
    }
    // Ends the frame first, so counts() afterwards covers only what the test draws next. The flags
    // are bits: 1 draws the vertices, 2 the outline and 4 the fill, so 3 gives outline and
    // vertices and 7 gives all three.
    void withFlags(int flags) {
        list->endFrame();
        list->pushStyleInt(12, flags);
    }
    DrawList* list = nullptr;
};

TEST_F(DrawListPrimitives, BasicOperationsBelowTheirMinimumDrawNothing) {
    const double3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t tri[3] = {0, 1, 2};
    // The cast picks the double3 overload, which a bare nullptr would leave open.
    list->addPoints(static_cast<const double3*>(nullptr), 3);
    list->addPoints(p, 0);
    list->addPolyline(p, 1, true);
    list->addLines(p, 1, nullptr, 0);
    list->addTriangles(p, 3, tri, 2);
    list->addTriangles(p, 2, tri, 3);
    list->addTriangles(p, 3, nullptr, 3);
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));
    // A refused call must not leave vertices behind either; the index count alone would not show
    // them.
    EXPECT_EQ(buffer(DrawList::TRIANGLES).vertices.count, 0u);
    // Points 0 and 1 make the one segment. Point 2 has no partner and is dropped.
    list->addLines(p, 3, nullptr, 0);
    EXPECT_EQ(counts(), (Counts{0, 1, 0})) << "unindexed lines pair the points";
}

// A square of 4 vertices with a triangular hole of 3. Vertices are numbered through both rings, so
// the hole has indices 4 to 6, and parent = 0 ties it to the first ring. The 9 fill indices are
// there to be counted and do not cover the whole area.
Tulm::Impl::Feature twoRingPolygon() {
    Tulm::Impl::Feature f;
    const double3 outer[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const double3 hole[3] = {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}};
    Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, outer, 4);
    Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, hole, 3);
    f.segments[1].parent = 0;
    f.featureType = Tulm::Impl::FeatureType::Polygons;
    f.indices = {0, 1, 4, 1, 2, 5, 2, 3, 6};
    return f;
}

TEST_F(DrawListPrimitives, ShapesDrawByTheirFlagsAndTheStyles) {
    const Tulm::Impl::Feature polygon = twoRingPolygon();
    withFlags(3);
    list->addShape(polygon);
    // Closed rings have as many edges as vertices: 4 + 3 = 7 segments, and 4 + 3 = 7 points.
    EXPECT_EQ(counts(), (Counts{0, 4 + 3, 7})) << "two closed outlines and every vertex";
    withFlags(7);
    list->addShape(polygon);
    EXPECT_EQ(counts(), (Counts{9, 7, 7}));

    Tulm::Impl::Feature points = polygon;
    points.featureType = Tulm::Impl::FeatureType::Points;
    withFlags(2);
    list->addShape(points);
    EXPECT_EQ(counts(), (Counts{0, 0, 0})) << "a point set with segments has no outline";
    points.segments.clear();
    // No new frame is started here. The call before drew nothing, so the 7 segments all come from
    // this one.
    list->addShape(points);
    EXPECT_EQ(counts(), (Counts{0, 7, 0})) << "without segments: one closed outline through all";

    // A segment that claims vertices the record lacks is skipped.
    Tulm::Impl::Feature broken = polygon;
    broken.segments[1].count = 40;
    withFlags(2);
    list->addShape(broken);
    // Only the outer ring's 4 edges remain, as a count of 40 runs past the 7 vertices stored.
    EXPECT_EQ(counts(), (Counts{0, 4, 0}));

    // The float instance of the feature template, so addShape() is also tried with a type other
    // than that of the polygon. Three open points give 2 segments, and the fill bit in 7 has no
    // effect on lines.
    Tulm::Impl::FeatureT<float, uint32_t> lines;
    const float3 l[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    Tulm::Impl::FeatureT<float, uint32_t>::appendSegment(lines, Tulm::Impl::SegmentType::Polyline, l, 3);
    lines.featureType = Tulm::Impl::FeatureType::Lines;
    withFlags(7);
    list->addShape(lines);
    EXPECT_EQ(counts(), (Counts{0, 2, 3})) << "an open polyline, never filled";
}

TEST_F(DrawListPrimitives, BoxesQuadsAndRectsFollowTheShapeFlags) {
    // A box has 6 faces of 2 triangles, so 6 * 2 * 3 = 36 indices, with 12 edges and 8 corners. A
    // quad has 2 triangles, so 6 indices. A rect is never filled, which is why its first row is
    // all zero.
    struct Case {
        int flags;
        Counts box, quad, rect;
    } cases[] = {
        {4, {36, 0, 0}, {6, 0, 0}, {0, 0, 0}},
        {2, {0, 12, 0}, {0, 4, 0}, {0, 4, 0}},
        {3, {0, 12, 8}, {0, 4, 4}, {0, 4, 4}},
    };
    for (const Case& c : cases) {
        withFlags(c.flags);
        list->addBox({0, 0, 0}, {1, 2, 3});
        EXPECT_EQ(counts(), c.box) << "box, flags " << c.flags;
        withFlags(c.flags);
        list->addOrientedBox(mat4());
        EXPECT_EQ(counts(), c.box) << "oriented box, flags " << c.flags;
        withFlags(c.flags);
        list->addQuad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        EXPECT_EQ(counts(), c.quad) << "quad, flags " << c.flags;
        withFlags(c.flags);
        list->addRect(0, 0, 10, 5, 0);
        EXPECT_EQ(counts(), c.rect) << "rect, flags " << c.flags;
    }
    // Corner numbering: addBox has corners 0-3 on +z, addOrientedBox on -Z.
    withFlags(1);
    list->addBox({0, 0, 0}, {1, 2, 3});
    list->addOrientedBox(mat4());
    // Both boxes are in one array: addBox() fills 0 to 7 and addOrientedBox() 8 to 15. The z
    // values 3 and -3 show that addBox() takes a centre and half sizes, and the identity matrix
    // gives a box from -1 to 1.
    const auto* v = reinterpret_cast<const DrawList::PointVertex*>(buffer(DrawList::POINTS).vertices.data);
    EXPECT_EQ(v[0].position[2], 3.0f);
    EXPECT_EQ(v[7].position[0], 1.0f);
    EXPECT_EQ(v[7].position[2], -3.0f);
    EXPECT_EQ(v[8].position[2], -1.0f);
    EXPECT_EQ(v[15].position[2], 1.0f);
}

TEST_F(DrawListPrimitives, CirclesStartWithAnEdgeOrAVertexFacingUp) {
    // Four points start at 45 degrees, which puts an edge on top; three start at 90 degrees, which
    // puts a vertex there. Both then go counterclockwise in steps of 360 / n.
    struct Case {
        int n;
        std::vector<double3> points;
    } cases[] = {
        {4, {{0.7071, 0.7071, 0}, {-0.7071, 0.7071, 0}, {-0.7071, -0.7071, 0}, {0.7071, -0.7071, 0}}},
        {3, {{0, 1, 0}, {-0.8660, -0.5, 0}, {0.8660, -0.5, 0}}},
    };
    for (const Case& c : cases) {
        withFlags(7);
        list->addCircle({0, 0, 0}, {0, 0, 1}, c.n, false, 1.0);
        const DrawList::Buffer& points = buffer(DrawList::POINTS);
        ASSERT_EQ(points.vertices.count, size_t(c.n));
        const auto* v = reinterpret_cast<const DrawList::PointVertex*>(points.vertices.data);
        for (int k = 0; k < c.n; ++k) {
            EXPECT_NEAR(v[k].position[0], c.points[k].x, 1e-4) << "n " << c.n << " point " << k;
            EXPECT_NEAR(v[k].position[1], c.points[k].y, 1e-4) << "n " << c.n << " point " << k;
        }
        EXPECT_EQ(counts().segments, uint64_t(c.n)) << "closed outline";
        // A fan from the first vertex has n - 2 triangles: 6 indices for n = 4 and 3 for n = 3.
        EXPECT_EQ(counts().triangleIndices, uint64_t(3 * (c.n - 2)));
    }
    // Still the fan of the last case, n = 3; it has to be read before withFlags() ends the frame.
    const uint32_t* fan = buffer(DrawList::TRIANGLES).indices.data;
    EXPECT_EQ(std::vector<uint32_t>(fan, fan + 3), (std::vector<uint32_t>{0, 1, 2}));
    withFlags(7);
    list->addCircle({0, 0, 0}, {0, 0, 1}, 1, false, 1.0);
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));
    // The single-point circle left nothing, so these counts belong to this call alone. Closing the
    // outline would have drawn the same segment twice.
    list->addCircle({0, 0, 0}, {0, 0, 1}, 2, false, 1.0);
    EXPECT_EQ(counts(), (Counts{0, 1, 2})) << "two points: a segment, no fan";
}

TEST_F(DrawListPrimitives, SolidsAreAlwaysFilled) {
    // Asks for the outline only, yet the cylinder below must still come out as triangles.
    withFlags(2);
    const DrawList::Buffer& t = buffer(DrawList::TRIANGLES);
    list->addCylinder({0, 0, 0}, {0, 0, 2}, 4, false, 1.0);
    EXPECT_EQ(t.vertices.count, 8u);
    // Four sides of 2 triangles take 24 indices and two caps of 4 - 2 triangles take 12, together
    // 36.
    EXPECT_EQ(t.indices.count, 36u);
    list->endFrame();
    list->addCone({0, 0, 0}, {0, 0, 2}, 4, false, 1.0);
    EXPECT_EQ(t.vertices.count, 5u);
    // Four side triangles take 12 indices and the base of 2 triangles takes 6. The 5 vertices are
    // the base ring and the apex.
    EXPECT_EQ(t.indices.count, 18u);
    list->endFrame();
    list->addTorusArc({0, 0, 0}, {0, 0, 1}, 2, 2, false, 2.0, 0.5, 0.0, M_PI);
    EXPECT_EQ(t.vertices.count, 6u);
    // Two sweep steps need 3 rings of 2 vertices. A two-point profile gives one strip and not a
    // closed tube, so 2 steps * 1 strip * 6 = 12.
    EXPECT_EQ(t.indices.count, 12u);
    list->endFrame();
    list->addTorusArc({0, 0, 0}, {0, 0, 1}, 8, 6, false, 2.0, 0.5, 0.0, 2 * M_PI);
    // 8 steps make 9 rings of 6 vertices even on a full turn: the last ring repeats the first
    // instead of sharing its vertices.
    EXPECT_EQ(t.vertices.count, 54u);
    EXPECT_EQ(t.indices.count, 8u * 6u * 6u);
    // The tube keeps the profile radius around the sweep circle.
    const auto* v = reinterpret_cast<const DrawList::TriangleVertex*>(t.vertices.data);
    for (size_t k = 0; k < t.vertices.count; ++k) {
        // r is the distance from the axis, so (r - 2, z) is the offset from the sweep circle of
        // radius 2, and its length must be the profile radius 0.5.
        const double r = std::hypot(v[k].position[0], v[k].position[1]);
        EXPECT_NEAR(std::hypot(r - 2.0, v[k].position[2]), 0.5, 1e-5) << k;
    }
    // The cylinder's second ring is the first moved along the axis.
    list->endFrame();
    list->addCylinder({1, 1, 1}, {1, 1, 4}, 5, false, 1.0);
    // With 5 sides the second ring starts at vertex 5, and the axis runs from z = 1 to z = 4. v
    // was taken before endFrame(), so this needs the array to stay in place; the 10 vertices are
    // fewer than the 54 it held before.
    EXPECT_NEAR(v[5].position[2] - v[0].position[2], 3.0, 1e-6);
    EXPECT_NEAR(std::hypot(v[0].position[0] - 1.0, v[0].position[1] - 1.0), 1.0, 1e-6);
}

TEST_F(DrawListPrimitives, TransformAndClipApplyToEveryOperation) {
    withFlags(3);
    // An identity clip matrix makes the clip volume the cube from -1 to 1. The first rect spans
    // -0.5 to 0.5 and is kept whole; the second starts at 5.
    list->pushClip(mat4());
    list->addRect(-0.5, -0.5, 1, 1, 0);
    EXPECT_EQ(counts(), (Counts{0, 4, 4}));
    list->addRect(5, 5, 1, 1, 0);
    EXPECT_EQ(counts(), (Counts{0, 4, 4})) << "wholly outside: nothing";
    list->pushTransform(mat4::translation(double3(0, 0, 5)), false);
    const double3 t[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t tri[3] = {0, 1, 2};
    // The transform moves these to z = 5, outside the clip cube, and the 3 indices are still
    // added. The fill bit is not set either: explicit triangles do not depend on it.
    list->addTriangles(t, 3, tri, 3);
    EXPECT_EQ(counts().triangleIndices, 3u) << "triangles are not clipped";
    const auto* v = reinterpret_cast<const DrawList::TriangleVertex*>(buffer(DrawList::TRIANGLES).vertices.data);
    EXPECT_EQ(v[0].position[2], 5.0f);
}

// A box outline is its twelve edges through the segment path, byte for byte, whatever part of it the clip volume
// holds and whatever the transform: inside, across a plane, outside, around the camera, under a projection.
TEST_F(DrawListPrimitives, BoxOutlinesAreTheSegmentsOfTheirEdges) {
    DrawList* edges = DrawList::create(sharedContext());
    const double nan = std::nan("");
    const mat4 turned = mat4::rotation(0.7, double3(0.3, 1.0, 0.2));
    // The first three columns are the half axes, turned and scaled; the last is the centre.
    auto box = [&](const double3& c, double size) {
        mat4 b = turned * mat4::scaling(double3(size, 0.5 * size, 2.0 * size));
        b[3] = double4(c, 1.0);
        return b;
    };
    // For the frustum below, whose half width equals the depth, these lie inside, across the right
    // plane at x = 10, and outside; then around the camera, across the near plane at 1, and beyond
    // the far plane at 100. The last three are a NaN centre, a box of no size and values near the
    // limit of double.
    const std::vector<mat4> boxes = {
        box({0.0, 0.0, -10.0}, 1.0),   box({9.5, 0.0, -10.0}, 1.0),    box({40.0, 0.0, -10.0}, 1.0),
        box({0.0, 0.0, 0.0}, 3.0),     box({0.0, 0.0, -1.2}, 0.5),     box({0.0, 0.0, -500.0}, 0.25),
        box({nan, 0.0, -10.0}, 1.0),   box({0.0, 0.0, -10.0}, 0.0),    box({1e300, 0.0, -10.0}, 1e300),
    };
    struct Case {
        const char* name;
        const mat4* clip;
        mat4 transform;
        bool transformed;
    };
    const mat4 frustum = mat4::frustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
    const mat4 cube;
    // The third case reaches the frustum by another route: the transform projects, and the clip is
    // just the cube.
    const Case cases[] = {
        {"clip only", &frustum, mat4(), false},
        {"camera-relative", &frustum, mat4::translation(double3(-0.5, 0.25, 3.0)), true},
        {"projected into the unit cube", &cube, frustum, true},
        {"a projection, no clip", nullptr, frustum, true},
        {"neither", nullptr, mat4(), false},
    };
    for (const Case& c : cases) {
        for (DrawList* l : {list, edges}) {
            l->endFrame();
            l->pushStyleInt(12, 2);
            l->pushStyleColor(7, 0x80FF8040u);
            if (c.clip) {
                l->pushClip(*c.clip);
            }
            if (c.transformed) {
                l->pushTransform(c.transform, false);
            }
        }
        // The 24 indices are 12 edges. The reference takes them from the list itself, because
        // another edge order would give the same picture but different bytes.
        const uint32_t* order = edges->impl()->boxEdges;
        for (const mat4& b : boxes) {
            list->addOrientedBox(b);
            double3 corners[8];
            for (int k = 0; k < 8; ++k) {
                // Bits 0, 1 and 2 of k choose the sign along each half axis; k = 5 is +, -, +.
                // Since the results are compared by bytes, the order of these additions counts
                // too: another order could round differently.
                double3 p = b[3].xyz;
                p = k & 1 ? p + b[0].xyz : p - b[0].xyz;
                p = k & 2 ? p + b[1].xyz : p - b[1].xyz;
                p = k & 4 ? p + b[2].xyz : p - b[2].xyz;
                corners[k] = p;
            }
            edges->addLines(corners, 8, order, 24);
        }
        DrawList::Buffer& ours = buffer(DrawList::LINES);
        DrawList::Buffer& theirs = edges->impl()->buffer(DrawList::LINES);
        // Two empty buffers would compare equal and prove nothing. The vertex counts must also
        // match before memcmp() reads that many bytes from both.
        ASSERT_GT(theirs.vertices.count, 0u) << c.name;
        ASSERT_EQ(ours.vertices.count, theirs.vertices.count) << c.name;
        // Comparing bytes also works for NaN values, which never compare equal as floats.
        EXPECT_EQ(std::memcmp(ours.vertices.data, theirs.vertices.data, ours.vertices.count * ours.vertexSize), 0)
            << c.name;
        ASSERT_EQ(ours.indices.count, theirs.indices.count) << c.name;
        EXPECT_TRUE(std::equal(ours.indices.data, ours.indices.data + ours.indices.count, theirs.indices.data))
            << c.name;
        // The lists were filled by different calls, so their ranges are merged first and compared
        // after that.
        ASSERT_EQ(list->impl()->mergeRanges(ours), edges->impl()->mergeRanges(theirs)) << c.name;
        EXPECT_EQ(ours.ranges.data[0].indexCount, theirs.ranges.data[0].indexCount) << c.name;
        EXPECT_EQ(ours.ranges.data[0].maxIndex, theirs.ranges.data[0].maxIndex) << c.name;
    }
    sharedContext()->destroy(edges);
}

TEST_F(DrawListPrimitives, PathsAreBuiltFromSegmentsAndCurves) {
    DrawList::PathBuilder& path = list->path();
    // The 3 asks for points in between: x = 1, 2, 3, and with both ends that makes 5.
    path.moveTo({0, 0, 0}).lineTo({4, 0, 0}, 3);
    ASSERT_EQ(path.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(path.points()[k].x, double(k));
    }
    // moveTo() starts the path over. With 0 steps the control point itself becomes the middle
    // point; the curve would pass through (1, 0.5).
    path.moveTo({0, 0, 0}).quadTo({1, 1, 0}, {2, 0, 0}, 0);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path.points()[1], double3(1, 1, 0));
    // One step samples the curve at its middle: 0.5 * (1, 2) + 0.25 * (2, 0) = (1, 1).
    path.moveTo({0, 0, 0}).quadTo({1, 2, 0}, {2, 0, 0}, 1);
    EXPECT_EQ(path.points()[1], double3(1, 1, 0));
    // At the middle the weights are 1/8, 3/8, 3/8, 1/8, which gives x = 3/8 + 1/8 = 0.5 and y =
    // 6/8 = 0.75.
    path.moveTo({0, 0, 0}).cubicTo({0, 1, 0}, {1, 1, 0}, {1, 0, 0}, 1);
    EXPECT_EQ(path.points()[1], double3(0.5, 0.75, 0));

    path.moveTo({0, 0, 0}).lineTo({1, 0, 0}).lineTo({1, 1, 0});
    path.close();
    EXPECT_EQ(path.size(), 3u) << "three points: only marked closed";
    EXPECT_TRUE(path.isClosed());
    // The end is 0.0004 from the start, less than 2^-10, which is about 0.00098.
    path.moveTo({0, 0, 0}).lineTo({1, 0, 0}).lineTo({1, 1, 0}).lineTo({0.0004, 0, 0});
    path.close();
    EXPECT_EQ(path.size(), 4u) << "ends within 2^-10: nothing appended";
    path.moveTo({0, 0, 0}).lineTo({1, 0, 0}).lineTo({1, 1, 0}).lineTo({0, 1, 0});
    // The last point is 1 away from the first, so the first close() appends a copy of the start.
    // The second finds the ends together and adds nothing.
    path.close().close();
    EXPECT_EQ(path.size(), 5u) << "appended once";
    // The path survives the frame; stroking draws it open.
    list->endFrame();
    EXPECT_EQ(path.size(), 5u);
    path.stroke();
    EXPECT_EQ(counts().segments, 4u) << "the repeated first point closes it";
    path.drawPoints();
    EXPECT_EQ(counts().points, 5u);
    // Growth past the first block keeps every point.
    path.moveTo({0, 0, 0});
    // With the start that makes 41 points, and the capacity ends at the next power of two, 64.
    for (int k = 1; k <= 40; ++k) {
        path.lineTo({double(k), 0, 0});
    }
    EXPECT_EQ(path.size(), 41u);
    EXPECT_EQ(path.capacity(), 64u);
    EXPECT_EQ(path.points()[40].x, 40.0);
}

} // namespace
