/*
 * Tests whether a feature's segments count as simple, and whether a hole ring gets the index of
 * its outer ring as parent. The tables describe shapes as lists of Part, which make turns into
 * features, and run each case in double and in float. Expected parents stand in segment order, so
 * the order of the parts matters. The last test builds features from country outlines and notes
 * each ring's outer ring while building, to compare afterwards.
 */
#include "Tulm/Shape/FeatureRings.h"

#include "Tulm/Shape/PolygonFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Tulm::Impl::assignRingParents;
using Tulm::Impl::FeatureT;
using Tulm::Impl::isSimpleFeature;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

// A segment given by its 2D ground-plane points (x, y), stored as vertices (x, height, -y).
struct Part {
    uint32_t type;
    std::vector<std::array<double, 2>> points;
    int32_t parent = -1;
    double height = 0;
};

// Lays the vertices of all parts one after another in a single array, one segment per part. The
// parent is set after appendSegment, on the segment just added, because that call takes none.
template <typename T> FeatureT<T, uint32_t> make(const std::vector<Part>& parts) {
    using F = FeatureT<T, uint32_t>;
    F f;
    f.featureType = FeatureType::Polygons;
    for (const Part& p : parts) {
        std::vector<typename F::Vertex> v;
        for (const auto& pt : p.points)
            v.push_back({T(pt[0]), T(p.height), T(-pt[1])});
        F::appendSegment(f, p.type, v.data(), int32_t(v.size()));
        f.segments.back().parent = p.parent;
    }
    return f;
}

constexpr uint32_t Ring = SegmentType::Ring;
constexpr uint32_t Line = SegmentType::Polyline;

const Part kSquare = {Ring, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}};

} // namespace

TEST(FeatureRings, SimplicityOfShapes) {
    struct Case {
        const char* name;
        std::vector<Part> parts;
        bool simple;
    };
    // Rings close by themselves, so a stored closing vertex adds an edge of zero length. Meeting
    // in the point (10, 10) passes, sharing the wall from (10, 0) to (10, 10) does not. Two
    // polylines of 2 vertices may cross at (5, 5), but the set of four points, followed as a path,
    // crosses itself there and fails.
    const Case cases[] = {
        {"square", {kSquare}, true},
        {"square storing its closing vertex", {{Ring, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}}, false},
        {"vertex on a straight edge", {{Ring, {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}}, true},
        {"L-shaped room", {{Ring, {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}}, true},
        {"consecutive vertices 1e-5 apart", {{Line, {{0, 0}, {1e-5, 0}, {5, 5}}}}, false},
        {"bow-tie", {{Ring, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}}}, false},
        {"rings touching at a vertex", {kSquare, {Ring, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}}}, true},
        {"vertex on another ring's edge", {kSquare, {Ring, {{10, 5}, {15, 0}, {20, 5}, {15, 10}}}}, true},
        {"rings sharing a wall", {kSquare, {Ring, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}}}, false},
        {"edge doubling back", {{Line, {{0, 0}, {10, 5}, {5, 2.5}, {0, 8}}}}, false},
        {"edge doubling back along an axis", {{Line, {{0, 0}, {10, 0}, {5, 0}, {5, 5}}}}, false},
        {"axis-parallel crossing of two rings",
         {{Ring, {{0, 0}, {10, 0}, {10, 2}, {0, 2}}}, {Ring, {{4, -3}, {6, -3}, {6, 5}, {4, 5}}}},
         false},
        {"axis-parallel crossing in one polyline", {{Line, {{-5, 0}, {5, 0}, {5, 5}, {0, 5}, {0, -5}}}}, false},
        {"2-vertex polylines crossing", {{Line, {{0, 0}, {10, 10}}}, {Line, {{0, 10}, {10, 0}}}}, true},
        {"edge shorter than 0.01 across another",
         {{Line, {{0, 0}, {10, 0}, {10, 5}}}, {Line, {{5, -0.002}, {5.001, 0.002}, {6, 3}}}},
         true},
        {"point set of 3 or more swept as a polyline",
         {{SegmentType::PointSet, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}}},
         false},
        {"nothing of 3 vertices", {{Line, {{0, 0}, {1, 1}}}}, true},
        {"no segments", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSimpleFeature(make<double>(c.parts)), c.simple);
        EXPECT_EQ(isSimpleFeature(make<float>(c.parts)), c.simple);
    }
}

TEST(FeatureRings, EdgesThatTheSweepCannotOrder) {
    // An edge that rises straight up projects to one ground point.
    auto f = make<double>({kSquare});
    // After the insertion the ring runs (0, 0, 0), (10, 0, 0), (10, 3, 0) and on, so its second
    // edge has both ends at the ground point (10, 0). The count must grow from 4 to 5 by hand, or
    // the last corner would drop out of the ring.
    f.vertices[1].y = 3;
    f.vertices.insert(f.vertices.begin() + 1, {10, 0, 0});
    f.segments[0].count = 5;
    EXPECT_FALSE(isSimpleFeature(f));

    auto broken = make<double>({kSquare});
    // NaN compares false with every number, so this corner has no place in an order along x.
    broken.vertices[2].x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(isSimpleFeature(broken));

    auto outside = make<double>({kSquare});
    outside.segments[0].count = 9;
    EXPECT_FALSE(isSimpleFeature(outside));
}

TEST(FeatureRings, RingParents) {
    // Outer rings counter-clockwise, holes clockwise in the ground plane (as GeoJSON has them).
    const Part hole = {Ring, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}};
    const Part island = {Ring, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
    struct Case {
        const char* name;
        std::vector<Part> parts;
        uint8_t plane;
        std::vector<int32_t> parents;
    };
    Part outerMarked = kSquare;
    outerMarked.parent = 1; // a head keeps whatever it had
    Part closedHole = hole;
    closedHole.points.push_back(hole.points.front());
    // The ring from (32, 2) to (38, 8) lies in segment 1, the one from (2, 2) to (8, 8) in segment
    // 0. Below the hole at (5, 9) the nearest edge is another hole's, at y = 8, yet its parent
    // must be the outer ring 0. Plane 3 leaves the parents as they were.
    const Case cases[] = {
        {"hole in its outer ring", {outerMarked, hole}, 0, {1, 0}},
        {"island in the hole is a head", {kSquare, hole, island}, 0, {-1, 0, -1}},
        {"hole storing its closing vertex", {kSquare, closedHole}, 2, {-1, 0}},
        {"ring of zero width stays a head", {kSquare, {Ring, {{20, 0}, {20, 5}, {20, 10}}}}, 0, {-1, -1}},
        {"two polygons with a hole each",
         {kSquare, {Ring, {{30, 0}, {40, 0}, {40, 10}, {30, 10}}}, {Ring, {{32, 2}, {32, 8}, {38, 8}, {38, 2}}}, hole},
         1,
         {-1, -1, 1, 0}},
        {"hole above another hole's upper edge",
         {{Ring, {{0, 0}, {20, 0}, {20, 10}, {0, 10}}}, hole, {Ring, {{5, 9}, {5, 9.5}, {12, 9.5}, {12, 9}}}},
         0,
         {-1, 0, 0}},
        {"plane selector out of range", {kSquare, hole}, 3, {-1, -1}},
        {"polyline rings of 3 vertices are not rings", {kSquare, {Ring | Line, {{2, 2}, {5, 8}, {8, 2}}}}, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = make<double>(c.parts);
        auto f = make<float>(c.parts);
        assignRingParents(d, c.plane);
        assignRingParents(f, c.plane);
        for (size_t i = 0; i < c.parents.size(); ++i) {
            EXPECT_EQ(d.segments[i].parent, c.parents[i]) << "segment " << i;
            EXPECT_EQ(f.segments[i].parent, c.parents[i]) << "float, segment " << i;
        }
    }
}

namespace {

struct Country {
    FeatureT<double, uint32_t> feature;
    std::vector<int32_t> outerOf; // per segment: the segment index of its outer ring, -1 for outer rings
};

// Each country of Natural Earth as one ground-plane feature of rings, outer rings counter-clockwise and holes
// clockwise as GeoJSON has them. Consecutive points closer than the zero-length limit are merged, as an import
// would.
std::vector<Country> countries() {
    std::vector<Country> world;
    int object = -1;
    for (const PolygonFixtures::Polygon& p : PolygonFixtures::naturalEarth()) {
        // Relies on the polygons of one country standing next to each other. Objects are numbered
        // from 0, so the first polygon differs from -1 and opens a country before world.back() is
        // used.
        if (p.object != object) {
            world.emplace_back();
            world.back().feature.featureType = FeatureType::Polygons;
            object = p.object;
        }
        Country& c = world.back();
        // Taken before this polygon's rings are appended, so it is the index that its first ring
        // will get.
        const int32_t outer = int32_t(c.feature.segments.size());
        for (size_t r = 0; r < p.rings.size(); ++r) {
            const PolygonFixtures::Ring ring = PolygonFixtures::openRing(p.rings[r]);
            std::vector<FeatureT<double, uint32_t>::Vertex> v;
            for (auto it = ring.rbegin(); it != ring.rend(); ++it) { // shapefiles wind the other way round
                const FeatureT<double, uint32_t>::Vertex next = {(*it)[0], 0.0, -(*it)[1]};
                // The distance is measured to the last vertex kept, not the last one read, so a
                // run of points that all lie close to its first shrinks to that one.
                if (v.empty() || length(next - v.back()) >= 1e-4)
                    v.push_back(next);
            }
            // Applies the same limit from the last vertex back to the first, but leaves at least 3
            // vertices of a tiny ring.
            while (v.size() > 3 && length(v.back() - v.front()) < 1e-4)
                v.pop_back();
            FeatureT<double, uint32_t>::appendSegment(c.feature, Ring, v.data(), int32_t(v.size()));
            c.outerOf.push_back(r == 0 ? -1 : outer);
        }
    }
    return world;
}

} // namespace

// Real outlines, with borders along meridians and parallels: every hole finds its outer ring, and the countries
// are simple but for the one whose outline has a spike that doubles back on itself.
TEST(FeatureRings, CountriesOfTheWorld) {
    const std::vector<Country> world = countries();
    // An unreadable shapefile gives an empty list; stopping here keeps the loop from passing over
    // nothing.
    ASSERT_GE(world.size(), 177u);
    int holes = 0, simple = 0;
    for (const Country& c : world) {
        simple += isSimpleFeature(c.feature);
        auto f = c.feature;
        assignRingParents(f, 0);
        for (size_t i = 0; i < f.segments.size(); ++i) {
            // Counts the expected holes, so that the check after the loop proves that parents
            // other than -1 were compared.
            holes += c.outerOf[i] >= 0;
            EXPECT_EQ(f.segments[i].parent, c.outerOf[i]) << "segment " << i;
        }
    }
    EXPECT_GT(holes, 0); // Lesotho in South Africa
    EXPECT_EQ(simple, int(world.size()) - 1);
}
