// Plan shapes: edge numbering, derived values (checked against shapely on a polygon with a hole), screen picks on
// a fixed top-down pick record, containment, the rubber band, vertex guides and the closest point of two lines.
#include "TopDownPick.h"

#include "TestPaths.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/Plan/Lines.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Plan/SnapGeometry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>

using namespace filament::math;
using Tulm::Plan::Object;
using Tulm::Plan::Shape;
namespace SegmentType = Tulm::Impl::SegmentType;
namespace FeatureType = Tulm::Impl::FeatureType;

namespace {

// Passed as the end of an index range to the pick calls, meaning up to the last vertex or edge.
constexpr int kAll = Object::ALL;

// A GeoJSON plane position (x, y) on the ground: (x, 0, -y).
double3 ground(double x, double y) {
    // Negating y means that a minimum in the plane becomes a maximum in z, which matters wherever
    // bounds are compared. For example, (2, 1) becomes (2, 0, -1).
    return {x, 0.0, -y};
}

// Appends one segment of the given type, so it serves for polylines and point sets as well as
// rings. The parent is the index of the segment that a hole belongs to, or -1 for none.
void addRing(Shape& shape, uint32_t type, std::initializer_list<double3> points, int32_t parent = -1) {
    const std::vector<double3> v(points);
    Tulm::Impl::Feature::appendSegment(shape.feature, type, v.data(), int32_t(v.size()));
    shape.feature.segments.back().parent = parent;
    // Appending to the feature directly does not go through the shape, so the flag is set by hand
    // to have the derived values computed anew when they are next asked for.
    shape.flags |= Object::CHANGED;
}

// A shape of the given segments, each of `count` vertices numbered on from 0 along x.
void fillNumbered(Shape& shape, std::initializer_list<std::pair<uint32_t, int>> segments) {
    for (const auto& [type, count] : segments) {
        std::vector<double3> v;
        for (int i = 0; i < count; ++i) {
            // The vertex count grows only when the segment is appended after this loop, so count
            // plus i is the vertex's index in the whole shape. Tests can then read an index
            // straight from x.
            v.push_back(double3(double(shape.vertexCount() + i), 0.0, 0.0));
        }
        Tulm::Impl::Feature::appendSegment(shape.feature, type, v.data(), count);
    }
}

// The shell's exit status is 0 only if Python runs and the import succeeds; any other result makes
// the caller skip its test.
bool haveShapely() {
    return std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") == 0;
}

// The JSON travels as one single-quoted shell argument, so the input must not contain a single
// quote. The callers' fixed keys and numbers never do.
nlohmann::json runPolygonOracle(const nlohmann::json& input) {
    const std::string command = std::string("/usr/bin/python3 ") + velmoratest::testData() +
                                "/plan/polygon_oracle.py '" + input.dump() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // fread returns 0 at the end of the output, and the chunks are appended by length, so an
        // answer longer than the buffer is kept whole.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    // With exceptions turned off, empty or broken output gives a discarded value instead of a
    // throw, and the caller's is_object() check then fails the test.
    return nlohmann::json::parse(output, nullptr, false);
}

} // namespace

TEST(Shape, EdgesAreNumberedAcrossSegments) {
    // A polyline of 3 (edges 0, 1), a ring of 3 (2, 3, 4 wrapping), points (none), a ring of two (5), a polyline
    // of one (none).
    Shape shape;
    fillNumbered(shape, {{SegmentType::Polyline, 3},
                         {SegmentType::Ring, 3},
                         {SegmentType::PointSet, 2},
                         {SegmentType::Ring, 2},
                         {SegmentType::Polyline, 1}});
    // The edges add up as 2 + 3 + 0 + 1 + 0. A ring of two counts one edge, since its closing edge
    // would only run back over the first.
    EXPECT_EQ(shape.edgeCount(), 6);
    // Edge 4 closes the first ring from vertex 5 back to 3. Edge 5 starts at vertex 8 because the
    // point set takes up vertices 6 and 7 without adding edges. 6 and -1 lie just outside the
    // valid range.
    struct Case {
        int edge;
        bool found;
        int first, second;
    } cases[] = {{0, true, 0, 1}, {1, true, 1, 2}, {2, true, 3, 4}, {4, true, 5, 3},
                 {5, true, 8, 9}, {6, false, 0, 0}, {-1, false, 0, 0}};
    for (const Case& c : cases) {
        int a = -1, b = -1;
        EXPECT_EQ(shape.segmentIndices(c.edge, a, b), c.found) << c.edge;
        if (c.found) {
            EXPECT_EQ(a, c.first) << c.edge;
            EXPECT_EQ(b, c.second) << c.edge;
        }
        // For an edge that does not exist, segment() answers two zero points, so a caller that
        // must tell this from a real edge at the origin needs segmentIndices().
        const auto [p, q] = shape.segment(c.edge);
        EXPECT_EQ(p.x, c.found ? double(c.first) : 0.0);
        EXPECT_EQ(q.x, c.found ? double(c.second) : 0.0);
    }

    // The closing edge of a ring of four vertices that starts at vertex 10.
    Shape offsetRing;
    // The ten points have no edges, so the ring's edges still start at 0 while its vertices are 10
    // to 13. Edge 3 must wrap to the ring's own first vertex, not to vertex 0.
    fillNumbered(offsetRing, {{SegmentType::PointSet, 10}, {SegmentType::Ring, 4}});
    int a = 0, b = 0;
    ASSERT_TRUE(offsetRing.segmentIndices(3, a, b));
    EXPECT_EQ(a, 13);
    EXPECT_EQ(b, 10);
}

TEST(Shape, DerivedValuesOfAPolygonWithAHoleMatchShapely) {
    if (!haveShapely()) {
        GTEST_SKIP() << "python3-shapely is not installed";
    }
    // An L-shaped outline with a square hole off its centre, and a stray two-vertex ring no triangle uses.
    const std::vector<double2> shell = {{0, 0}, {10, 0}, {10, 3}, {4, 3}, {4, 8}, {0, 8}};
    // The hole is away from the outline's centroid, so leaving it out would show: the outline
    // alone has its centroid at (3.8, 3.1), and with the hole cut out it moves to about (3.875,
    // 3.167).
    const std::vector<double2> hole = {{1, 1}, {3, 1}, {3, 2}, {1, 2}};
    Shape shape;
    shape.feature.featureType = FeatureType::Polygons;
    std::vector<double3> v;
    for (const double2& p : shell) {
        v.push_back(ground(p.x, p.y));
    }
    Tulm::Impl::Feature::appendSegment(shape.feature, SegmentType::Ring, v.data(), int32_t(v.size()));
    v.clear();
    for (const double2& p : hole) {
        v.push_back(ground(p.x, p.y));
    }
    Tulm::Impl::Feature::appendSegment(shape.feature, SegmentType::Ring, v.data(), int32_t(v.size()));
    // The hole belongs to segment 0, the outline. This has to come before the stray ring is
    // appended, as back() means the latest segment.
    shape.feature.segments.back().parent = 0;
    // Far outside the outline, so the bounds would reach x = 51 instead of 10 if these vertices
    // were counted.
    const double3 stray[2] = {ground(50, 50), ground(51, 50)};
    Tulm::Impl::Feature::appendSegment(shape.feature, SegmentType::Ring, stray, 2);
    shape.flags |= Object::CHANGED;

    nlohmann::json input;
    input["shell"] = nlohmann::json::array();
    for (const double2& p : shell) {
        input["shell"].push_back({p.x, p.y});
    }
    input["holes"] = nlohmann::json::array({nlohmann::json::array()});
    for (const double2& p : hole) {
        input["holes"][0].push_back({p.x, p.y});
    }
    std::vector<double2> points;
    // A grid of 23 by 19 points that reaches half a unit past the outline. Steps of 0.5 are exact
    // in binary, so many points fall precisely on edges and corners, where containment is hardest
    // to get right.
    for (double x = -0.5; x <= 10.5; x += 0.5) {
        for (double y = -0.5; y <= 8.5; y += 0.5) {
            points.push_back({x, y});
        }
    }
    input["points"] = nlohmann::json::array();
    for (const double2& p : points) {
        input["points"].push_back({p.x, p.y});
    }
    const nlohmann::json oracle = runPolygonOracle(input);
    ASSERT_TRUE(oracle.is_object()) << "the oracle gave no answer";

    // position() brings the derived values up to date and clears the flag, so it has to run before
    // the centre and half extents are read below.
    const double3 centroid = shape.position();
    EXPECT_EQ(shape.flags & Object::CHANGED, 0u);
    // Triangle areas are summed in single precision.
    EXPECT_NEAR(centroid.x, oracle["centroid"][0].get<double>(), 1e-5);
    EXPECT_NEAR(-centroid.z, oracle["centroid"][1].get<double>(), 1e-5);
    // Because z is the negated y, the low y bound is read from hi.z and the high one from lo.z:
    // the outline's y from 0 to 8 is z from -8 to 0.
    const double3 lo = shape.center - shape.halfExtents;
    const double3 hi = shape.center + shape.halfExtents;
    EXPECT_DOUBLE_EQ(lo.x, oracle["bounds"][0].get<double>());
    EXPECT_DOUBLE_EQ(-hi.z, oracle["bounds"][1].get<double>());
    EXPECT_DOUBLE_EQ(hi.x, oracle["bounds"][2].get<double>()) << "the stray vertices are in no triangle";
    EXPECT_DOUBLE_EQ(-lo.z, oracle["bounds"][3].get<double>());
    for (size_t i = 0; i < points.size(); ++i) {
        const double3 p = ground(points[i].x, points[i].y);
        // In shapely, covers takes a point on the boundary as inside, so contains() has to accept
        // points on the outline and on the hole's edge too.
        EXPECT_EQ(shape.contains(p, 0), oracle["covers"][i].get<bool>()) << points[i].x << "," << points[i].y;
    }
    // The other planes read other coordinates: a point above the ground lies off the polygon seen in (x, y).
    EXPECT_TRUE(shape.contains(double3(2, 1, -5), 0));
    // Plane 0 ignores the height and sees (2, 5), inside the upright arm of the L. Plane 1 reads x
    // and y, where the flat polygon is only a line at y = 0 and the point is one unit above it.
    EXPECT_FALSE(shape.contains(double3(2, 1, -5), 1));
}

TEST(Shape, DegenerateShapesGiveZeroNotNaN) {
    Shape empty;
    EXPECT_EQ(empty.position(), double3(0.0));
    EXPECT_EQ(empty.halfExtents, double3(0.0));

    // Three vertices on one line triangulate to nothing (or to zero area).
    Shape flat;
    // The triangles have no area, so an area-weighted mean would divide zero by zero; the centroid
    // has to come out as zero instead.
    addRing(flat, SegmentType::Ring, {ground(0, 0), ground(1, 0), ground(2, 0)});
    const double3 c = flat.position();
    EXPECT_FALSE(std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z));
    EXPECT_EQ(c, double3(0.0));

    // A line shape's centroid is its vertices' mean and its box spans all of them.
    Shape line;
    // The mean of the three vertices is (8/3, 2/3), while the box centre is (2, 1), so the two
    // cannot be mistaken for each other. The point (3, 0.5) would be inside if the polyline were
    // closed and filled.
    line.feature.featureType = FeatureType::Lines;
    addRing(line, SegmentType::Polyline, {ground(0, 0), ground(4, 0), ground(4, 2)});
    EXPECT_NEAR(length(line.position() - ground(8.0 / 3.0, 2.0 / 3.0)), 0.0, 1e-12);
    EXPECT_EQ(line.center, ground(2, 1));
    EXPECT_FALSE(line.contains(ground(3, 0.5), 0)) << "only filled shapes contain points";
}

TEST(Shape, TranslateKeepsTheDerivedValues) {
    Shape shape;
    addRing(shape, SegmentType::Ring, {ground(0, 0), ground(2, 0), ground(2, 2), ground(0, 2)});
    // addRing() leaves the shape marked as changed, so the derived values are computed first;
    // translate() then only has to shift them along with the vertices.
    shape.refresh();
    shape.translate(double3(1.0, 0.0, 0.0));
    EXPECT_EQ(shape.flags & Object::CHANGED, 0u);
    EXPECT_EQ(shape.centroid, ground(2, 1));
    EXPECT_EQ(shape.center, ground(2, 1));
    // setPosition() moves the centroid to the target: from (2, 1) to the origin is a shift of (-2,
    // -1), which takes vertex 0 from (1, 0) to (-1, -1).
    shape.setPosition(ground(0, 0));
    EXPECT_EQ(shape.vertex(0), ground(-1, -1));
    // The return value tells whether any height changed. A real change marks the derived values as
    // out of date, and repeating the same height answers false.
    EXPECT_TRUE(shape.setElevation(2.5));
    EXPECT_EQ(shape.vertex(3).y, 2.5);
    EXPECT_NE(shape.flags & Object::CHANGED, 0u);
    EXPECT_FALSE(shape.setElevation(2.5));
}

// One ground unit is ten pixels here and pixel (400, 300) looks at the origin, so pixel (415, 302)
// is the ground point (1.5, 0.2). The pick radius is 8 pixels throughout the table.
TEST(Shape, ScreenPicksOnATopDownView) {
    struct Case {
        const char* what;
        std::vector<double3> vertices;
        uint32_t segment;
        double px, py;
        int vertex;  // pickVertex
        int edge;    // pickSegment
    } cases[] = {
        {"equal distance keeps the earlier vertex", {{-0.5, 0, 0}, {0.5, 0, 0}}, SegmentType::PointSet, 400, 300, 0,
         -1},
        {"a nearer but deeper vertex loses", {{0.5, 5, 0}, {0.1, 0, 0}}, SegmentType::PointSet, 400, 300, 0, -1},
        {"a nearer vertex at the same depth does not win either", {{0.5, 0, 0}, {0.1, 0, 0}}, SegmentType::PointSet,
         400, 300, 0, -1},
        {"a vertex outside the radius", {{0.8, 0, 0}}, SegmentType::PointSet, 400, 300, -1, -1},
        {"an edge under a hundredth of a pixel", {{0, 0, 0}, {0.0005, 0, 0}}, SegmentType::Polyline, 400, 300, 0, -1},
        {"beyond an edge's end", {{0, 0, 0}, {3, 0, 0}}, SegmentType::Polyline, 440, 300, -1, -1},
        {"on an edge", {{0, 0, 0}, {3, 0, 0}}, SegmentType::Polyline, 415, 302, -1, 0},
        {"the nearer of two edges", {{0, 0, 0}, {3, 0, 0}, {3, 0, -0.4}}, SegmentType::Polyline, 427, 302, 1, 0},
        {"the second edge", {{0, 0, 0}, {3, 0, 0}, {3, 0, -4}}, SegmentType::Polyline, 429, 320, -1, 1},
    };
    for (const Case& c : cases) {
        Shape shape;
        // The feature type has to suit the segment: as a filled polygon, the shape would be picked
        // by its triangles instead.
        shape.feature.featureType = c.segment == SegmentType::Polyline ? FeatureType::Lines : FeatureType::Points;
        Tulm::Impl::Feature::appendSegment(shape.feature, c.segment, c.vertices.data(), int32_t(c.vertices.size()));
        const Tulm::PickContext pick = TopDownPick::at(c.px, c.py);
        // No vertex in the table is at (-1, -1, -1), so a pick that returns an index without
        // writing its point fails the comparison.
        double3 out(-1.0);
        EXPECT_EQ(shape.pickVertex(&pick, &out, 0, kAll, 8.0), c.vertex) << c.what;
        if (c.vertex >= 0) {
            EXPECT_EQ(out, c.vertices[size_t(c.vertex)]) << c.what;
        }
        // Reset so that a point left by pickVertex() cannot pass for one written by pickSegment();
        // its y of -1 would fail the check.
        out = double3(-1.0);
        EXPECT_EQ(shape.pickSegment(&pick, &out, 0, kAll, 8.0), c.edge) << c.what;
        if (c.edge >= 0) {
            EXPECT_NEAR(out.y, 0.0, 1e-9) << c.what << ": the point lies on the edge";
        }
    }

    // A filled shape picks by its triangles, the ray through its box first.
    Shape filled;
    addRing(filled, SegmentType::Ring, {ground(0, 0), ground(2, 0), ground(2, 2), ground(0, 2)});
    // The box and triangles must exist before picking, as the ray is tested against the box first.
    filled.refresh();
    // The square spans pixels 400 to 420 in x. The first cursor is inside it; the second is 5
    // pixels past its right edge, within the radius of 8, and still misses because a filled shape
    // is hit only by its triangles.
    const Tulm::PickContext inside = TopDownPick::at(405, 305);
    const Tulm::PickContext outside = TopDownPick::at(425, 305);
    double3 hit(-1.0);
    // The result is only required to be non-negative, so the test does not depend on the order in
    // which the triangles are made.
    EXPECT_GE(filled.pick(&inside, &hit, 0, kAll, 8.0), 0);
    EXPECT_NEAR(length(hit - ground(0.5, 0.5)), 0.0, 1e-9);
    EXPECT_EQ(filled.pick(&outside, nullptr, 0, kAll, 8.0), -1);
    // The ranges: no vertex at index 4 or beyond, and an empty range picks nothing.
    EXPECT_EQ(filled.pickVertex(&inside, nullptr, 4, kAll, 100.0), -1);
    // The wide radius of 100 pixels keeps distance out of these checks, so the range alone
    // decides.
    EXPECT_EQ(filled.pickVertex(&inside, nullptr, 2, 2, 100.0), -1);
    // The end is exclusive and a negative start counts as 0, so -3 to 1 leaves just vertex 0.
    EXPECT_EQ(filled.pickVertex(&inside, nullptr, -3, 1, 100.0), 0);
}

TEST(Shape, RubberBandAndFrustum) {
    const mat4 toPixels = TopDownPick::toPixels();
    // The rectangle covers one unit to each side of the origin on the ground, and the matrix takes
    // the shape's vertices to the same pixel coordinates.
    auto rect = [&](const Shape& s) {
        return s.intersectsRect(double3(390, 290, 0), double3(410, 310, 0), toPixels);
    };
    Shape one;
    addRing(one, SegmentType::PointSet, {ground(0, 0)});
    EXPECT_FALSE(rect(one)) << "one vertex inside is not enough";
    Shape two;
    addRing(two, SegmentType::Polyline, {ground(0, 0), ground(5, 0)});
    EXPECT_TRUE(rect(two));
    Shape big;
    // The ring's edges are ten units out and none of them meets the rectangle. Only vertices and
    // edges count, not the filled area.
    addRing(big, SegmentType::Ring, {ground(-10, -10), ground(10, -10), ground(10, 10), ground(-10, 10)});
    EXPECT_FALSE(rect(big)) << "a rectangle wholly inside a filled shape";
    Shape crossing; // a ring whose closing edge alone runs across the rectangle
    // The three listed edges stay five units away at x = -5, y = 5 and x = 5; the edge from the
    // last vertex back to the first passes through the origin.
    addRing(crossing, SegmentType::Ring, {ground(-5, 0), ground(-5, 5), ground(5, 5), ground(5, 0)});
    EXPECT_TRUE(rect(crossing));

    Tulm::Impl::Frustum cube;
    cube.setMatrix(mat4());
    Shape near;
    addRing(near, SegmentType::Ring, {ground(0.5, 0.5), ground(3, 0.5), ground(3, 3)});
    // The visibility test needs the bounds, which span x from 0.5 to 3 and so overlap the cube.
    // translate() carries them along to 3.5 to 6, clear of it, without another refresh.
    near.refresh();
    EXPECT_TRUE(near.isVisible(cube));
    near.translate(double3(3.0, 0.0, 0.0));
    EXPECT_FALSE(near.isVisible(cube));
}

TEST(Shape, VertexGuidesOfARingOfFive) {
    Shape shape;
    addRing(shape, SegmentType::Ring, {ground(0, 0), ground(4, 0), ground(5, 3), ground(2, 5), ground(-1, 3)});
    Tulm::Plan::SnapGeometry guides;
    // Vertex 1 touches edges 0 and 1; the guides take these and one further edge on each side,
    // wrapping around to edge 4. Edge 3, the only one left, gives no line.
    shape.vertexGuides(1, guides);
    ASSERT_EQ(guides.lines.size(), 4u);
    // The edges 4, 0, 1 and 2: each line starts at the edge's first vertex and steps one unit away from the second.
    const int firsts[4] = {4, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(guides.lines[size_t(k)].a, shape.vertex(firsts[k])) << k;
        EXPECT_NEAR(length(guides.lines[size_t(k)].b - guides.lines[size_t(k)].a), 1.0, 1e-12);
    }
    ASSERT_EQ(guides.crossings.size(), 6u);
    EXPECT_EQ(guides.crossings[0].first, 0);
    EXPECT_EQ(guides.crossings[5].second, 3);
    // Lines 1 and 2 are the two edges at vertex 1: they cross there.
    EXPECT_NEAR(length(guides.crossings[3].point - shape.vertex(1)), 0.0, 1e-9);
    // Releasing also resets the bounds, with the minimum back at its largest value so that the
    // first point added later will replace it.
    guides.release();
    EXPECT_TRUE(guides.lines.empty());
    EXPECT_EQ(guides.boundsMin.x, DBL_MAX);
}

// The answer always lies on the first line. The degenerate and parallel cases have no unique
// solution to divide out, so each has its own rule for which point is given.
TEST(Lines, ClosestPointOnLine) {
    double3 out;
    Tulm::Plan::closestPointOnLine(double3(1, 0, 0), double3(1, 0, 0), double3(0), double3(0, 0, 1), out);
    EXPECT_EQ(out, double3(1, 0, 0)) << "a degenerate first line answers its point";
    Tulm::Plan::closestPointOnLine(double3(0), double3(4, 0, 0), double3(1, 0, 1), double3(3, 0, 1), out);
    EXPECT_EQ(out, double3(1, 0, 0)) << "parallel lines: the projection of the other line's first point";
    Tulm::Plan::closestPointOnLine(double3(0), double3(4, 0, 0), double3(2, 0, 3), double3(2, 0, 3), out);
    EXPECT_EQ(out, double3(2, 0, 0)) << "a degenerate second line: its point projected";
    // The second line runs along z at x = 3 and one unit above the first, so the two never meet
    // and the nearest point on the first is (3, 0, 0).
    Tulm::Plan::closestPointOnLine(double3(0), double3(4, 0, 0), double3(3, 1, -1), double3(3, 1, 1), out);
    EXPECT_NEAR(length(out - double3(3, 0, 0)), 0.0, 1e-12);

    // The -1 values show that both parameters are written even when both lines have shrunk to
    // points.
    double s = -1, t = -1;
    Tulm::Plan::closestPointsBetweenLines(double3(1), double3(1), double3(2), double3(2), &out, &s, &t);
    EXPECT_EQ(out, double3(1));
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(t, 0.0);
    Tulm::Plan::closestPointsBetweenLines(double3(0), double3(2, 0, 0), double3(1, 0, 1), double3(3, 0, 1), &out, &s,
                                          &t);
    EXPECT_EQ(out, double3(1, 0, 0)) << "parallel: the point on line 1 is C's projection";
    EXPECT_EQ(t, 1.5) << "and t the parameter of D projected onto line 1";
}
