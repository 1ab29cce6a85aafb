/*
 * Checks how an area decides that a straight segment is blocked and which edges it offers as
 * attachment points for a position, then how the route service turns those answers into start and
 * end candidates. The area tests fill obstacles, regions and edges directly and query at once,
 * with coordinates chosen so that the expected distances can be worked out by hand. The service
 * test runs as one sequence on a single area: its configuration carries over from step to step, so
 * reordering the steps changes what they test.
 */
#include "route/Area.h"

#include "route/RouteService.h"

#include <gtest/gtest.h>

#include <cmath>

using Router::float3;
using Router::Polygon;

namespace {

// The ring is left open, without repeating its first corner, and lies at height 0; the arguments
// are two opposite corners, not a corner and a side length.
Polygon square(float x0, float z0, float x1, float z1) {
    return {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
}

// Adds an edge between two new nodes at `a` and `b`.
Router::Edge* edge(Router::Area& area, const char* name, float3 a, float3 b) {
    // Node names carry the area's name and the edge's own name, so each edge of an area needs a
    // different `name` to get two nodes of its own.
    const std::string from = area.name + ":" + name + "0", to = area.name + ":" + name + "1";
    area.addNode(from, 0, a.x, a.y, a.z, 0.0f);
    area.addNode(to, 0, b.x, b.y, b.z, 0.0f);
    return area.addEdge(from, to, 0, length(b - a), 1.0f, 1.0f);
}

} // namespace

TEST(Area, SegmentBlocking) {
    Router::Area area("Hall");
    // "pen" names both an obstacle and a region on purpose, and both regions contain the starting
    // points below. The cases depend on that overlap: renaming either one changes what they test.
    area.obstacles = {{"box", square(0, 0, 10, 10)}, {"pen", square(30, -5, 32, 5)}, {"wall", square(15, 3, 16, 20)}};
    area.regions = {{"pen", square(-100, -100, 100, 100)}, {"room", square(-20, -20, 50, 50)}};
    // Crossings count only between 0.001 and 0.999 of the segment. From x = -0.004 to 4.996 the
    // box side x = 0 is met at 0.004 / 5 = 0.0008, which is ignored; from -0.01 it is met at
    // 0.002, which blocks. An obstacle around the start does not block the way out, but another
    // one does: from x = 5 to 20 the wall at 15 is met at 10 / 15. The last case meets the
    // region's side z = 100 at 75 / 125 = 0.6.
    const struct {
        const char* name;
        float3 from, to;
        bool blocked;
    } cases[] = {
        {"through the box", {-5, 0, 5}, {5, 9, 5}, true},
        {"ends on a side (t = 1)", {-5, 0, 5}, {0, 0, 5}, false},
        {"starts on a side (t = 0)", {0, 0, 5}, {-5, 0, 5}, false},
        {"crossing in the first thousandth", {-0.004f, 0, 5}, {4.996f, 0, 5}, false},
        {"crossing just after it", {-0.01f, 0, 5}, {4.99f, 0, 5}, true},
        {"crossing in the last thousandth", {-4.996f, 0, 5}, {0.004f, 0, 5}, false},
        {"through a vertex (u = 0)", {-1, 0, 1}, {1, 0, -1}, true},
        {"along a side, through its corners", {-5, 0, 0}, {20, 0, 0}, true},
        {"from inside the box, not out of it", {5, 0, 5}, {12, 0, 5}, false},
        {"from inside the box, through the wall", {5, 0, 5}, {20, 0, 5}, true},
        {"from inside the box, through an obstacle named like its region", {5, 0, 0.5f}, {40, 0, 0.5f}, false},
        {"outside every obstacle, through the obstacle pen", {25, 0, 0}, {40, 0, 0}, true},
        {"leaving the first region", {25, 0, 25}, {25, 0, 150}, true},
    };
    for (const auto& c : cases) {
        // Starts outside the valid range, so a blocked answer that leaves the crossing unwritten
        // fails the check below.
        Router::Crossing crossing{-1, -1};
        EXPECT_EQ(area.isSegmentBlocked(c.from, c.to, &crossing), c.blocked) << c.name;
        if (c.blocked) {
            EXPECT_TRUE(crossing.first > 0.001f && crossing.first < 0.999f) << c.name;
        }
    }

    // The region "pen" contains every point here and sorts first, so it alone bounds the segment: leaving "room"
    // does not block.
    EXPECT_FALSE(area.isSegmentBlocked({25, 0, 25}, {25, 0, 60}));
    // Without obstacles nothing blocks, regions included.
    area.obstacles.clear();
    EXPECT_FALSE(area.isSegmentBlocked({25, 0, 25}, {25, 0, 150}));
}

TEST(Area, NearestEdge) {
    Router::Area area("Hall");
    Router::Edge* first = edge(area, "e", {0, 0, 0}, {10, 0, 0});
    Router::Edge* second = edge(area, "f", {0, 0, 4}, {10, 0, 4});
    // Beyond an end the distance is measured to that end: (14, 7) is 4 and 3 away from (10, 4),
    // which gives 5. At z = 2 both edges are 2 away, so only the order of adding decides.
    const struct {
        const char* name;
        float3 point;
        Router::Edge* edge;
        float t;
        float distance;
    } cases[] = {
        {"a tie: the first added", {5, 0, 2}, first, 0.5f, 2.0f},
        {"beyond the from end", {-3, 0, 0}, first, 0.0f, 3.0f},
        {"beyond the to end", {14, 0, 7}, second, 1.0f, 5.0f},
        {"far past any radius", {5, 0, 500}, second, 0.5f, 496.0f},
    };
    for (const auto& c : cases) {
        const RouteLib::EdgeCandidate found = area.findNearestEdge(c.point);
        EXPECT_EQ(found.edge, c.edge) << c.name;
        EXPECT_EQ(found.t, c.t) << c.name;
        EXPECT_FLOAT_EQ(found.distance, c.distance) << c.name;
        EXPECT_FLOAT_EQ(found.edgeLength, 10.0f) << c.name;
        EXPECT_EQ(found.point, c.point) << c.name;
    }
    // An edge whose nodes share one position attaches at its from node.
    Router::Edge* dot = edge(area, "g", {20, 0, 20}, {20, 0, 20});
    const RouteLib::EdgeCandidate onDot = area.findNearestEdge({21, 0, 20});
    EXPECT_EQ(onDot.edge, dot);
    // Such an edge has no direction, so a projection onto it would divide by its zero length; t
    // has to be exactly 0, not NaN.
    EXPECT_EQ(onDot.t, 0.0f);
    EXPECT_EQ(onDot.attachPoint, (float3{20, 0, 20}));

    EXPECT_EQ(Router::Area("Empty").findNearestEdge({0, 0, 0}).edge, nullptr);
}

TEST(Area, EdgesInRadiusAndFourDirections) {
    Router::Area area("Hall");
    Router::Edge* near = edge(area, "near", {-10, 0, 1}, {10, 0, 1});
    Router::Edge* mid = edge(area, "mid", {3, 0, -10}, {3, 0, 10});
    Router::Edge* far = edge(area, "far", {-10, 0, -6}, {10, 0, -6});
    // Lies about 70 from the origin, so it turns up only in the searches without a limit.
    edge(area, "away", {50, 0, 50}, {60, 0, 50});

    auto edges = [](const std::vector<RouteLib::EdgeCandidate>& list) {
        std::vector<Router::Edge*> out;
        for (const auto& c : list) {
            out.push_back(c.edge);
        }
        return out;
    };
    // Nearest first; exactly at the radius counts; 0 or less sets no limit.
    EXPECT_EQ(edges(area.findEdgesInRadius({0, 0, 0}, 6.0f)), (std::vector<Router::Edge*>{near, mid, far}));
    EXPECT_EQ(edges(area.findEdgesInRadius({0, 0, 0}, 5.9f)), (std::vector<Router::Edge*>{near, mid}));
    EXPECT_EQ(area.findEdgesInRadius({0, 0, 0}, 0.0f).size(), 4u);
    EXPECT_EQ(area.findEdgesInRadius({0, 0, 0}, -1.0f).size(), 4u);

    // Probes +z, -z, +x, -x of length 6: +z meets `near` at 1, -z meets `far` exactly at its tip, +x meets `mid`
    // at 3; -x meets nothing.
    const std::vector<RouteLib::EdgeCandidate> probes = area.findEdgesIn4Directions({0, 0, 0}, 6.0f);
    // The order is that of the probes, not of distance: `far` at 6 comes before `mid` at 3.
    EXPECT_EQ(edges(probes), (std::vector<Router::Edge*>{near, far, mid}));
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_FLOAT_EQ(probes[0].distance, 1.0f);
    EXPECT_FLOAT_EQ(probes[0].t, 0.5f) << "t is the position along the edge";
    EXPECT_EQ(probes[0].attachPoint, (float3{0, 0, 1}));
    EXPECT_FLOAT_EQ(probes[1].distance, 6.0f);
    EXPECT_FLOAT_EQ(probes[2].distance, 3.0f);
    EXPECT_TRUE(area.findEdgesIn4Directions({0, 0, 0}, 0.0f).empty()) << "probes of no length meet nothing";
    EXPECT_TRUE(area.findEdgesIn4Directions({40, 0, 40}, 5.0f).empty());
}

TEST(Area, RegionsKeepEndpointsInside) {
    // The point lies in region A; the nearest edge lies outside A, a farther one inside.
    Router::Area area("Hall");
    area.regions = {{"A", square(-5, -5, 5, 5)}};
    Router::Edge* outside = edge(area, "out", {-10, 0, 6}, {10, 0, 6});
    Router::Edge* inside = edge(area, "in", {-4, 0, -4}, {4, 0, -4});
    const float3 point{0, 0, 3};

    // The way to `outside` is 3 long and leaves A at z = 5; the way to `inside` is 7 long and
    // stays in A.
    EXPECT_EQ(area.findNearestEdge(point).edge, outside) << "without obstacles the nearest edge is taken";
    EXPECT_EQ(area.findNearestEdge(point).pointRegion, "A");
    EXPECT_EQ(area.findNearestEdge(point).attachRegion, "");
    // Unlike the nearest-edge search, the radius search drops the edge beyond the region's side
    // even while the area has no obstacles.
    EXPECT_EQ(area.findEdgesInRadius(point, 0.0f).size(), 1u);
    EXPECT_EQ(area.findEdgesInRadius(point, 0.0f)[0].edge, inside);
    // The post is nowhere near either way. Its mere presence makes the region's sides count,
    // because an area without obstacles blocks nothing.
    area.obstacles = {{"post", square(100, 100, 101, 101)}};
    EXPECT_EQ(area.findNearestEdge(point).edge, inside) << "with an obstacle, leaving A blocks";
}

TEST(RouteService, AttachesEndpointsAsTheAreaSays) {
    RouteLib::RouteService service;
    Router::Area& area = *service.site.area("Hall", true);
    area.regions = {{"A", square(-5, -5, 5, 5)}};
    Router::Edge* outside = edge(area, "out", {-10, 0, 6}, {10, 0, 6});
    Router::Edge* inside = edge(area, "in", {-4, 0, -4}, {4, 0, -4});
    const float3 point{0, 0, 3};

    // Nearest edge, then the region filter drops it: success with an empty list.
    area.pathConfig.checkRegion = true;
    EXPECT_EQ(service.findStartEdges(point, "Hall"), 0);
    EXPECT_TRUE(service.startEdges.empty());
    EXPECT_EQ(service.startArea, &area);
    EXPECT_EQ(service.startPoint, point);

    // Around the point within the radius: only the edge inside A.
    area.pathConfig.searchAroundEnd = true;
    // A radius of 0 means no limit, so the edge 7 away is still found.
    area.pathConfig.pathSearchRadius = 0.0f;
    EXPECT_EQ(service.findEndEdges(point, "Hall"), 0);
    ASSERT_EQ(service.endEdges.size(), 1u);
    EXPECT_EQ(service.endEdges[0].edge, inside);

    // Four directions that meet nothing fall back to the radius search with the same radius.
    area.pathConfig.checkRegion = false;
    area.pathConfig.searchAroundStart = true;
    area.pathConfig.use4DirectionSearch = true;
    area.pathConfig.pathSearchRadius = 2.0f;
    // From (11, 7) the probes of length 2 miss the edge, which ends at x = 10 and runs parallel to
    // the -x probe. Its end (10, 6) is still only sqrt(2) away, within the radius.
    EXPECT_EQ(service.findStartEdges({11, 0, 7}, "Hall"), 0);
    ASSERT_EQ(service.startEdges.size(), 1u);
    EXPECT_EQ(service.startEdges[0].edge, outside);
    EXPECT_FLOAT_EQ(service.startEdges[0].distance, std::sqrt(2.0f));
    EXPECT_EQ(service.findStartEdges({0, 0, 20}, "Hall"), 1) << "nothing within the radius";
    EXPECT_TRUE(service.startEdges.empty());

    // Candidates behind an obstacle are not offered.
    area.pathConfig.use4DirectionSearch = false;
    area.pathConfig.pathSearchRadius = 0.0f;
    area.pathConfig.checkLOS = true;
    // The screen spans z = 4 to 5, between the point at z = 3 and `outside` at z = 6. The regions
    // are cleared below so that only the screen can block.
    area.obstacles = {{"screen", square(-20, 4, 20, 5)}};
    area.regions.clear();
    EXPECT_EQ(service.findStartEdges(point, "Hall"), 0);
    ASSERT_EQ(service.startEdges.size(), 1u);
    EXPECT_EQ(service.startEdges[0].edge, inside);

    // The failure code tells which end was not attached: 1 for the start, 2 for the end. An
    // unknown area and an area without edges give the same code.
    EXPECT_EQ(service.findEndEdges(point, "Nowhere"), 2);
    EXPECT_EQ(service.findStartEdges(point, "Nowhere"), 1);
    service.site.area("Bare", true);
    EXPECT_EQ(service.findEndEdges(point, "Bare"), 2) << "an area without edges";
}
