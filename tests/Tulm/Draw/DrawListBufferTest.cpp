// The geometry encoders and their preparations on one buffer: what points, segments, polylines and triangles
// become, how arrays grow, how transform and clip volume cut the input into pieces; the frustum and frame
// alignment they share.
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace filament::math;
using Tulm::DrawList;

namespace {

const DrawList::PointAttributes kPoint{0x11223344u, 0x55667788u, 4.0f, 1.0f, 1.0f, 0.5f};
const DrawList::LineAttributes kLine{0xFF0000FFu, {2, 0, 0, 0}};

// Copies the vertex bytes out as line vertices; use it only on a buffer that lines were appended
// to, since the cast does not check the type.
std::vector<DrawList::LineVertex> lineVertices(const DrawList::Buffer& b) {
    const auto* v = reinterpret_cast<const DrawList::LineVertex*>(b.vertices.data);
    return std::vector<DrawList::LineVertex>(v, v + b.vertices.count);
}

TEST(DrawListBuffer, ArraysGrowToTheFirstNeedThenInPowersOfTwo) {
    DrawList::Buffer b(36);
    std::vector<double3> p(9, double3(0.0));
    // The first append of 5 allocates exactly 5. A sixth point needs room for 6 and gets 8, and a
    // ninth gets 16. Clearing resets the counts but keeps the capacity for the next filling.
    b.appendPoints(p.data(), 5, nullptr, kPoint);
    EXPECT_EQ(b.vertices.capacity, 5u);
    b.appendPoints(p.data(), 1, nullptr, kPoint);
    EXPECT_EQ(b.vertices.capacity, 8u);
    b.appendPoints(p.data(), 3, nullptr, kPoint);
    EXPECT_EQ(b.vertices.capacity, 16u);
    EXPECT_EQ(b.vertices.count, 9u);
    b.clear();
    EXPECT_EQ(b.vertices.count + b.indices.count + b.ranges.count, 0u);
    EXPECT_EQ(b.vertices.capacity, 16u);
}

TEST(DrawListBuffer, PointsCarryTheirAttributesAndIndexThemselves) {
    DrawList::Buffer b(36);
    // A point already in the buffer makes the index offset and the vertex numbers start at 1, so
    // an index counted from the start of each call would fail.
    const double3 first(9, 9, 9);
    b.appendPoints(&first, 1, nullptr, kPoint);
    const double3 p[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Only the pointer's value is compared, so an invented address will do; appending must never
    // follow it.
    auto* mi = reinterpret_cast<filament::MaterialInstance*>(0x40);
    const DrawList::DrawRange* r = b.appendPoints(p, 3, mi, kPoint);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->primitiveType, 0u);
    EXPECT_EQ(r->indexOffset, 1u);
    EXPECT_EQ(r->indexCount, 3u);
    EXPECT_EQ(r->minIndex, 1u);
    EXPECT_EQ(r->maxIndex, 3u);
    EXPECT_EQ(r->instance, mi);
    EXPECT_EQ(b.indices.data[1], 1u);
    EXPECT_EQ(b.indices.data[3], 3u);
    const auto* v = reinterpret_cast<const DrawList::PointVertex*>(b.vertices.data) + 2;
    EXPECT_EQ(v->position[1], 5.0f);
    EXPECT_EQ(v->fill, kPoint.fill);
    EXPECT_EQ(v->border, kPoint.border);
    EXPECT_EQ(v->params[0], 4.0f);
    EXPECT_EQ(v->params[2], 1.0f);
    EXPECT_EQ(v->params[3], 0.5f);
    EXPECT_EQ(b.appendPoints(p, 0, mi, kPoint), nullptr);
}

TEST(DrawListBuffer, PolylinesCloseByTheirRule) {
    // The fifth point repeats the first. Closing adds a segment back to the start only for three
    // or more points whose last differs from the first: 4 points give 4 segments, 5 give 4 as
    // well, and 2 give 1.
    const double3 square[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    struct Case {
        size_t n;
        bool closed;
        size_t segments;
    } cases[] = {
        {3, true, 3},  {3, false, 2}, {2, true, 1}, {2, false, 1}, {1, true, 0},
        {5, false, 4}, {5, true, 4},  {4, true, 4}, {4, false, 3},
    };
    for (const Case& c : cases) {
        DrawList::Buffer b(36);
        const DrawList::DrawRange* r = b.appendPolyline(square, c.n, nullptr, c.closed, kLine);
        EXPECT_EQ(b.vertices.count, 4 * c.segments) << c.n << (c.closed ? " closed" : " open");
        EXPECT_EQ(b.indices.count, 6 * c.segments);
        EXPECT_EQ(r != nullptr, c.segments > 0);
    }
}

TEST(DrawListBuffer, SegmentQuadsShareTheirDataAndStartAtMultiplesOfFour) {
    DrawList::Buffer b(36);
    const double3 p[3] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
    const DrawList::DrawRange* r = b.appendPolyline(p, 3, nullptr, false, kLine);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->primitiveType, 4u);
    const auto v = lineVertices(b);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].length, 5.0f);
    EXPECT_FLOAT_EQ(v[0].direction[0], 0.6f);
    EXPECT_FLOAT_EQ(v[0].direction[1], 0.8f);
    // Vertices 0 and 3 hold the same bytes, so only the vertex number can tell these corners of a
    // quad apart. The numbering has to stay at four per segment, as the expected indices show.
    EXPECT_EQ(std::memcmp(&v[0], &v[3], sizeof(v[0])), 0);
    EXPECT_EQ(v[4].start[0], 3.0f);
    EXPECT_EQ(v[4].length, 12.0f);
    EXPECT_EQ(v[4].params[0], 2);
    const uint32_t expected[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_TRUE(std::equal(expected, expected + 12, b.indices.data));
}

TEST(DrawListBuffer, ZeroLengthSegmentsGetNoDirection) {
    DrawList::Buffer b(36);
    const double3 p[2] = {{1, 1, 1}, {1, 1, 1}};
    // The quad is still written, but dividing by its length of zero would put NaN into the
    // direction.
    b.appendSegments(p, 2, nullptr, 0, nullptr, kLine);
    const auto v = lineVertices(b);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].length, 0.0f);
    EXPECT_FALSE(std::isnan(v[0].direction[0]));
}

TEST(DrawListBuffer, IndicesPastTheInputAreSkipped) {
    DrawList::Buffer lines(36), triangles(16);
    const double3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t pairs[6] = {0, 1, 1, 7, 2, 0};
    lines.appendSegments(p, 3, pairs, 6, nullptr, kLine);
    EXPECT_EQ(lines.vertices.count, 8u) << "the pair naming vertex 7 is dropped";
    // The second triangle names vertex 3 of a three point input, so only the first three indices
    // remain, while the input vertices are written in full.
    const uint32_t tris[6] = {0, 1, 2, 0, 2, 3};
    const DrawList::DrawRange* r = triangles.appendTriangles(p, 3, tris, 6, nullptr, 0xFFu);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->indexCount, 3u);
    EXPECT_EQ(triangles.vertices.count, 3u);
}

TEST(DrawListBuffer, TrianglesReserveEveryInputVertex) {
    DrawList::Buffer b(16);
    const double3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    const uint32_t tri[3] = {2, 1, 0};
    b.appendTriangles(p, 4, tri, 3, nullptr, 0xAABBCCDDu);
    EXPECT_EQ(b.vertices.count, 4u);
    const auto* v = reinterpret_cast<const DrawList::TriangleVertex*>(b.vertices.data);
    EXPECT_EQ(v[3].color, 0xAABBCCDDu) << "vertices no triangle uses are still written";
    EXPECT_EQ(b.indices.data[0], 2u);
    // Fewer than 3 indices: the vertices are counted but no range is added.
    EXPECT_EQ(b.appendTriangles(p, 4, tri, 2, nullptr, 0), nullptr);
    EXPECT_EQ(b.vertices.count, 8u);
}

// The volume -1..1 on every axis.
Tulm::Impl::Frustum unitCube() {
    Tulm::Impl::Frustum f;
    f.setMatrix(mat4());
    return f;
}

TEST(Frustum, PlanesOfTheIdentityAreTheUnitCubesFaces) {
    const Tulm::Impl::Frustum f = unitCube();
    // Plane normals point outwards: for (-1, 0, 0, -1) a point gives -x - 1, which is -1 at the
    // origin, 0 on the face and positive beyond it.
    EXPECT_EQ(f.planes[0], double4(-1, 0, 0, -1) / std::sqrt(1.0));
    EXPECT_EQ(f.planes[4], double4(0, 0, 1, -1));
    EXPECT_TRUE(f.containsPoint({1, 0, 0})) << "on a plane is inside";
    EXPECT_TRUE(f.containsPoint({0, 0, 0}));
    EXPECT_FALSE(f.containsPoint({0, 1.001, 0}));
    // A perspective volume keeps its apex side out.
    Tulm::Impl::Frustum p;
    p.setMatrix(mat4::perspective(90.0, 1.0, 1.0, 100.0));
    // The camera looks down -z, so 10 in front is inside, 10 behind is not, and 0.5 in front lies
    // before the near plane at 1.
    EXPECT_TRUE(p.containsPoint({0, 0, -10}));
    EXPECT_FALSE(p.containsPoint({0, 0, 10}));
    EXPECT_FALSE(p.containsPoint({0, 0, -0.5}));
}

TEST(Frustum, SegmentsAreCutAtThePlanes) {
    const Tulm::Impl::Frustum f = unitCube();
    struct Case {
        double3 p0, p1;
        bool visible;
        // Fractions of the way from p0 to p1 where the visible part begins and ends. From x = -3
        // to 3 the faces are met at 2 / 6 and 4 / 6 of the way.
        double t0, t1;
    } cases[] = {
        {{-3, 0, 0}, {3, 0, 0}, true, 1.0 / 3.0, 2.0 / 3.0}, // through the whole volume
        {{0, 0, 0}, {2, 0, 0}, true, 0.0, 0.5},              // leaving
        {{2, 0, 0}, {0, 0, 0}, true, 0.5, 1.0},              // entering
        {{2, 0, 0}, {3, 5, 0}, false, 0, 0},                 // beyond one plane
        {{-0.5, 0.5, 0}, {0.5, -0.5, 0}, true, 0.0, 1.0},    // inside
        {{-3, 2.5, 0}, {3, 2.5, 0}, false, 0, 0},            // above the top
        {{1.5, -3, 0}, {3, 1.5, 0}, false, 0, 0},            // passes the corner outside
    };
    for (const Case& c : cases) {
        double3 q0, q1;
        // No fraction is negative, so -1 shows an output that was never set.
        double t0 = -1, t1 = -1;
        ASSERT_EQ(f.clipSegment(c.p0, c.p1, q0, q1, &t0, &t1), c.visible) << c.p0.x << "," << c.p0.y;
        if (c.visible) {
            EXPECT_NEAR(t0, c.t0, 1e-12);
            EXPECT_NEAR(t1, c.t1, 1e-12);
            EXPECT_NEAR(length(q0 - (c.p0 + (c.p1 - c.p0) * c.t0)), 0.0, 1e-12);
        }
    }
}

TEST(DrawListBuffer, PreparationsTransformAndClipIntoPieces) {
    const Tulm::Impl::Frustum f = unitCube();
    const mat4 half = mat4::scaling(double3(0.5));
    DrawList::Buffer points(36);
    const double3 p[4] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {-2, 2, 2}};
    // The transform comes before the clip: (2, 0, 0) would be outside but halves to (1, 0, 0),
    // which lies on a face and stays. (-2, 2, 2) ends on a corner and stays too.
    ASSERT_EQ(points.preparePoints(p, 4, &half, &f), 1u);
    EXPECT_EQ(points.pieces.data[0].pointCount, 3u) << "(3, 0, 0) halves to 1.5, outside";
    EXPECT_EQ(points.pieces.data[0].points[1], double3(1, 0, 0));

    // A polyline that leaves and comes back: two open pieces.
    DrawList::Buffer lines(36);
    const double3 zigzag[4] = {{-0.5, 0, 0}, {2, 0, 0}, {2, 0.5, 0}, {0, 0.5, 0}};
    // The first segment is cut at x = 1, the second runs wholly at x = 2 and vanishes, and the
    // third enters again at x = 1.
    ASSERT_EQ(lines.preparePolyline(zigzag, 4, nullptr, &f, false), 2u);
    const DrawList::Piece a = lines.pieces.data[0], b = lines.pieces.data[1];
    ASSERT_EQ(a.pointCount, 2u);
    EXPECT_EQ(a.points[a.firstPoint + 1], double3(1, 0, 0));
    ASSERT_EQ(b.pointCount, 2u);
    EXPECT_EQ(b.points[b.firstPoint], double3(1, 0.5, 0));
    EXPECT_EQ(b.points[b.firstPoint + 1], double3(0, 0.5, 0));

    // Closed without a frustum: the first point comes back at the end.
    ASSERT_EQ(lines.preparePolyline(zigzag, 4, nullptr, nullptr, true), 1u);
    // The pieces of the call before are replaced, so data[0] is now the whole polyline: four
    // points plus the repeated first.
    EXPECT_EQ(lines.pieces.data[0].pointCount, 5u);

    // Indexed segments keep only the visible pairs, re-indexed in order.
    const uint32_t pairs[4] = {0, 1, 2, 3};
    const double3 s[4] = {{3, 3, 3}, {4, 4, 4}, {0, 0, 0}, {0.5, 0, 0}};
    // Pair (0, 1) lies outside and is dropped, so the points once numbered 2 and 3 become 0 and 1.
    ASSERT_EQ(lines.prepareSegments(s, 4, pairs, 4, nullptr, &f), 1u);
    EXPECT_EQ(lines.pieces.data[0].pointCount, 2u);
    EXPECT_EQ(lines.pieces.data[0].indexCount, 2u);
    EXPECT_EQ(lines.pieces.data[0].indices[1], 1u);

    DrawList::Buffer triangles(16);
    const double3 t[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const uint32_t tri[3] = {0, 1, 2};
    ASSERT_EQ(triangles.prepareTriangles(t, 3, tri, 3, &half), 1u);
    EXPECT_EQ(triangles.pieces.data[0].points[1], double3(5, 0, 0)) << "transformed, never clipped";
}

TEST(DrawListBuffer, TransformsDivideByW) {
    mat4 m;
    // With w = 2 for the point, (4, 6, 8) must come out halved; the input is float and the
    // prepared points are double.
    m[3][3] = 2.0;
    DrawList::Buffer b(36);
    const float3 p(4, 6, 8);
    b.preparePoints(&p, 1, &m, nullptr);
    EXPECT_EQ(b.pieces.data[0].points[0], double3(2, 3, 4));
}

TEST(DrawListAlignFrame, TurnsTheChosenAxisOntoItsTarget) {
    const double3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct Case {
        double3 normal, expectX, expectZ;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, -1}, {1, 0, 0}},
        {{0, 0.6, 0.8}, {1, 0, 0}, {0, 0.6, 0.8}},
    };
    for (const Case& c : cases) {
        // oz goes in as the direction z is turned to, and ox comes back as the turned x. Turning z
        // onto (1, 0, 0) is a quarter turn about y, which carries x to (0, 0, -1). For (0, 0, -1)
        // the cross product with z vanishes and names no axis, so the table pins the choice: a
        // half turn about y.
        double3 ox, oz = c.normal;
        DrawList::alignFrame(x, y, z, &ox, nullptr, &oz, -1);
        EXPECT_NEAR(length(ox - c.expectX), 0.0, 1e-12) << c.normal.x << "," << c.normal.y << "," << c.normal.z;
        EXPECT_NEAR(length(oz - c.expectZ), 0.0, 1e-12);
    }
    double3 oy = double3(0, -1, 0), oz;
    DrawList::alignFrame(x, y, z, nullptr, &oy, &oz, 1);
    EXPECT_NEAR(length(oy - double3(0, -1, 0)), 0.0, 1e-12);
    // A half turn about x and one about z both take y to -y, so the sign of oz is left open.
    EXPECT_NEAR(std::abs(oz.z), 1.0, 1e-12);
}

} // namespace
