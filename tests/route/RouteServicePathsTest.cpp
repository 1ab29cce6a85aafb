#include "route/RouteService.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using Router::float3;

namespace {

Router::Polygon square(float x0, float z0, float x1, float z1) {
    return {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
}

// One area "Hall" built node by node; `search` attaches the two points, as a request does, and runs findPaths.
struct Hall {
    RouteLib::RouteService service;
    Router::Area& area = *service.site.area("Hall", true);

    Router::Node* node(const std::string& name, float x, float z) {
        return area.addNode("Hall:" + name, 0, x, 0, z, 0.0f);
    }
    Router::Edge* edge(const std::string& from, const std::string& to, int32_t linkType = 0, float weight = 1.0f,
                       float weight_1 = 1.0f) {
        const Router::Node* a = area.findNode("Hall:" + from);
        const Router::Node* b = area.findNode("Hall:" + to);
        return area.addEdge(a->id, b->id, linkType, length(b->pos - a->pos), weight, weight_1);
    }
    int search(float3 start, float3 end, bool rebuild = true) {
        if (rebuild) {
            service.rebuild();
        }
        EXPECT_EQ(service.findStartEdges(start, "Hall"), 0);
        EXPECT_EQ(service.findEndEdges(end, "Hall"), 0);
        return service.findPaths();
    }
    std::vector<float3> points() const {
        std::vector<float3> out;
        for (const RouteLib::PathPoint& p : service.paths.front().points) {
            out.push_back(p.pos);
        }
        return out;
    }
    // The graph nodes the best path passes, by name.
    std::vector<std::string> nodes() const {
        std::vector<std::string> out;
        for (const RouteLib::PathPoint& p : service.paths.front().points) {
            if (p.node) {
                out.push_back(p.node->id.substr(5));
            }
        }
        return out;
    }
};

} // namespace

TEST(RouteService, SharedEdgeJoinsDirectlyWhereItMay) {
    const float3 s{2, 0, 1}, sa{2, 0, 0}, q{8, 0, 1}, qa{8, 0, 0};
    const struct {
        const char* name;
        float weight, weight_1, radius;
        bool obstacle;
        float3 start, end;
        std::vector<float3> points;
        float distance;
    } cases[] = {
        {"straight", 1, 1, 32, false, s, q, {s, s, q, q}, 6},
        {"straight against the edge's direction", 0, 1, 32, false, q, s, {q, q, s, s}, 6},
        {"along the edge past an obstacle", 1, 1, 32, true, s, q, {s, sa, qa, q}, 8},
        {"along the edge when farther apart than twice the radius", 1, 1, 2.9f, false, s, q, {s, sa, qa, q}, 8},
        {"within twice the radius", 1, 1, 3.1f, false, s, q, {s, s, q, q}, 6},
        // The forward direction forbidden: the pair goes through the graph, back to a and then on to b.
        {"a forbidden direction searches", 0, 1, 32, false, s, q, {s, sa, {0, 0, 0}, {10, 0, 0}, qa, q}, 18},
        {"the same t searches",
         1,
         1,
         32,
         false,
         {5, 0, 1},
         {5, 0, -1},
         {{5, 0, 1}, {5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {5, 0, -1}},
         14},
    };
    for (const auto& c : cases) {
        Hall h;
        h.node("a", 0, 0);
        h.node("b", 10, 0);
        h.edge("a", "b", 0, c.weight, c.weight_1);
        h.area.pathConfig.pathSearchRadius = c.radius;
        if (c.obstacle) {
            h.area.obstacles = {{"pillar", square(4, 0.5f, 6, 1.5f)}};
        }
        ASSERT_EQ(h.search(c.start, c.end), 0) << c.name;
        EXPECT_EQ(h.points(), c.points) << c.name;
        EXPECT_FLOAT_EQ(h.service.paths.front().distance, c.distance) << c.name;
        for (const RouteLib::PathPoint& p : h.service.paths.front().points) {
            EXPECT_EQ(p.segmentLength, 0.0f) << c.name;
            EXPECT_EQ(p.area, &h.area) << c.name;
        }
    }
}

TEST(RouteService, WaysBetweenTwoEdgesTieToTheLowest) {
    // E = a-b and F = c-d, with b joined to c and to d at 5 each: c and d are equally far from a and from b.
    const struct {
        const char* name;
        float eWeight, eWeight_1, fWeight, fWeight_1;
        const char *from, *to; // the way chosen; null: no path
    } cases[] = {
        {"all open: from b, the tie of c and d to c", 1, 1, 1, 1, "b", "c"},
        {"leaving E forward forbidden: from a, the tie to c", 0, 1, 1, 1, "a", "c"},
        {"entering F at c forbidden", 1, 1, 0, 1, "b", "d"},
        {"entering F at d forbidden", 0, 1, 1, 0, "a", "c"},
        {"only way 1 open", 0, 1, 0, 1, "a", "d"},
        {"every way forbidden gives no path", 0, 0, 1, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Hall h;
        h.node("a", 0, 0);
        h.node("b", 10, 0);
        h.node("c", 14, 3);
        h.node("d", 14, -3);
        h.edge("a", "b", 0, c.eWeight, c.eWeight_1);
        h.edge("b", "c");
        h.edge("b", "d");
        h.edge("c", "d", 0, c.fWeight, c.fWeight_1);
        const int code = h.search({5, 0, 1}, {15, 0, 0});
        if (!c.from) {
            EXPECT_EQ(code, 256) << c.name;
            EXPECT_TRUE(h.service.paths.empty()) << c.name;
            // The join itself answers way 0 at the largest cost; findPaths takes no such route.
            const RouteLib::NodeRoute r = h.service.routeBetweenEdges(*h.area.localGraph, h.service.startEdges[0],
                                                                      h.service.endEdges[0], h.service.edgeFilter());
            EXPECT_EQ(r.cost, FLT_MAX);
            ASSERT_FALSE(r.nodes.empty());
            EXPECT_EQ(r.nodes.front().node->id, "Hall:a");
            EXPECT_EQ(r.nodes.back().node->id, "Hall:c");
            continue;
        }
        ASSERT_EQ(code, 0) << c.name;
        const std::vector<std::string> nodes = h.nodes();
        ASSERT_FALSE(nodes.empty()) << c.name;
        EXPECT_EQ(nodes.front(), c.from) << c.name;
        EXPECT_EQ(nodes.back(), c.to) << c.name;
    }
}

TEST(RouteService, EdgeFilterFollowsTheConnectionType) {
    RouteLib::RouteService service;
    Router::Node target;
    const int32_t transits[] = {0, 1, 5, 6, 7, 8, 15};
    const struct {
        int32_t type;
        std::vector<int32_t> refused;
    } cases[] = {{0, {}}, {1, {6, 7}}, {2, {5, 7}}, {3, {5, 6}}, {7, {}}, {-1, {}}};
    for (const auto& c : cases) {
        service.setConnectionType(c.type);
        for (int32_t transit : transits) {
            const bool refused = std::find(c.refused.begin(), c.refused.end(), transit) != c.refused.end();
            EXPECT_EQ(service.acceptsEdge(RouteEdge{&target, 1, 1, transit}), !refused)
                << "type " << c.type << ", transit " << transit;
        }
        EXPECT_FALSE(service.acceptsEdge(RouteEdge{nullptr, 1, 1, 0})) << "an edge without target, type " << c.type;
    }
}

TEST(RouteService, ConnectionTypeChoosesTheWayAndNoCacheOutlivesIt) {
    // From edge s0-s1 to edge e0-e1: a short way over m1 and a long one over m2, each of one transit type.
    Hall h;
    h.node("s0", 0, 0);
    h.node("s1", 10, 0);
    h.node("m1", 20, 0);
    h.node("m2", 20, 20);
    h.node("e0", 30, 0);
    h.node("e1", 40, 0);
    h.edge("s0", "s1");
    h.edge("e0", "e1");
    Router::Edge* ways[4] = {h.edge("s1", "m1"), h.edge("m1", "e0"), h.edge("s1", "m2"), h.edge("m2", "e0")};
    auto via = [&](int32_t type, bool rebuild) -> std::string {
        h.service.setConnectionType(type);
        if (h.search({5, 0, -1}, {35, 0, -1}, rebuild) != 0) {
            return "no path";
        }
        const std::vector<std::string> nodes = h.nodes();
        return std::find(nodes.begin(), nodes.end(), "m1") != nodes.end() ? "m1" : "m2";
    };
    const struct {
        int32_t shortWay, longWay;
        int32_t type;
        const char* via;
    } cases[] = {
        {6, 7, 0, "m1"}, {6, 7, 3, "m2"}, {6, 7, 2, "m1"},      {6, 7, 1, "no path"}, {6, 7, 7, "m1"},
        {5, 0, 3, "m2"}, {5, 0, 1, "m1"}, {5, 6, 3, "no path"}, {7, 5, 3, "m1"},      {0, 5, 3, "m1"},
    };
    for (const auto& c : cases) {
        ways[0]->linkType = ways[1]->linkType = c.shortWay;
        ways[2]->linkType = ways[3]->linkType = c.longWay;
        EXPECT_EQ(via(c.type, true), c.via) << "type " << c.type << " over " << c.shortWay << "/" << c.longWay;
    }

    // One graph, the type changed between requests: a search cached under one type must not answer another.
    ways[0]->linkType = ways[1]->linkType = 6;
    ways[2]->linkType = ways[3]->linkType = 7;
    h.service.rebuild();
    for (const auto& [type, expected] : {std::pair{0, "m1"}, {3, "m2"}, {0, "m1"}, {1, "no path"}, {2, "m1"}}) {
        EXPECT_EQ(via(type, false), expected) << "type " << type << " without a rebuild";
    }

    // Nor does a graph rebuilt past the service (by the site alone).
    ASSERT_EQ(via(0, false), "m1");
    ways[0]->width = 500.0f;
    h.service.site.rebuild();
    EXPECT_EQ(via(0, false), "m2");
}

TEST(RouteService, PathsThroughTheGraph) {
    // a - b - c along x; the end attaches to b - c.
    Hall h;
    h.node("a", 0, 0);
    h.node("b", 10, 0);
    h.node("c", 20, 0);
    h.edge("a", "b");
    h.edge("b", "c");

    // A start on its edge brings no attach point of its own; the end's approach of 1 counts twice.
    // The way chosen runs from b to b, which the graph gives as two steps.
    ASSERT_EQ(h.search({5, 0, 0}, {15, 0, 1}), 0);
    EXPECT_EQ(h.points(), (std::vector<float3>{{5, 0, 0}, {10, 0, 0}, {10, 0, 0}, {15, 0, 0}, {15, 0, 1}}));
    EXPECT_FLOAT_EQ(h.service.paths.front().distance, 0 + 1 + (5 + 5 + 1));
    EXPECT_EQ(h.nodes(), (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(h.service.paths.front().points[0].node, nullptr);
    EXPECT_EQ(h.service.paths.front().points[1].region, "");

    // Every pair of candidates gives a path, best first.
    h.area.pathConfig.searchAroundStart = true;
    h.area.pathConfig.searchAroundEnd = true;
    h.area.pathConfig.pathSearchRadius = 0.0f;
    ASSERT_EQ(h.search({9, 0, 1}, {11, 0, 1}), 0);
    ASSERT_EQ(h.service.paths.size(), 4u);
    for (size_t k = 1; k < h.service.paths.size(); ++k) {
        EXPECT_LE(h.service.paths[k - 1].distance, h.service.paths[k].distance);
    }

    // No pair joins: a start in an area part that no edge reaches from the end's.
    Hall apart;
    apart.node("a", 0, 0);
    apart.node("b", 10, 0);
    apart.node("c", 50, 0);
    apart.node("d", 60, 0);
    apart.edge("a", "b");
    apart.edge("c", "d");
    EXPECT_EQ(apart.search({5, 0, 1}, {55, 0, 1}), 256);
    EXPECT_TRUE(apart.service.paths.empty());
    // An escalator as the start's own edge under "Stair Only": the end cannot be reached from both of its nodes.
    Hall escalator;
    escalator.node("a", 0, 0);
    escalator.node("b", 10, 0);
    escalator.node("c", 20, 0);
    escalator.edge("a", "b", 5);
    escalator.edge("b", "c");
    escalator.service.setConnectionType(3);
    EXPECT_EQ(escalator.search({5, 0, 1}, {15, 0, 1}), 256);
}

TEST(RouteService, StartAndEndStepOutOfObstacles) {
    const struct {
        const char* name;
        bool startInObject, endInObject;
        float stepBack;
        float3 first, last;
    } cases[] = {
        {"start moved short of the outline", true, false, 0.5f, {5, 0, 1.5f}, {15, 0, 4}},
        {"start moved onto its attach point", true, false, 3.0f, {5, 0, 0}, {15, 0, 4}},
        {"end moved likewise", false, true, 0.5f, {5, 0, 4}, {15, 0, 1.5f}},
        {"both left in place", false, false, 0.5f, {5, 0, 4}, {15, 0, 4}},
    };
    for (const auto& c : cases) {
        Hall h;
        h.node("a", 0, 0);
        h.node("b", 10, 0);
        h.node("c", 20, 0);
        h.edge("a", "b");
        h.edge("b", "c");
        h.area.obstacles = {{"kiosk", square(3, 2, 7, 6)}, {"stall", square(13, 2, 17, 6)}};
        h.area.pathConfig.startPointInObject = c.startInObject;
        h.area.pathConfig.endPointInObject = c.endInObject;
        h.area.pathConfig.stepBackDist = c.stepBack;
        ASSERT_EQ(h.search({5, 0, 4}, {15, 0, 4}), 0) << c.name;
        const std::vector<float3> points = h.points();
        EXPECT_EQ(points.front(), c.first) << c.name;
        EXPECT_EQ(points.back(), c.last) << c.name;
        EXPECT_EQ(points[1], (float3{5, 0, 0})) << c.name << ": the other points stay";
    }
}

TEST(RouteService, CrossesObstacleTakesTheFirstSideInOrder) {
    Router::Area area("Hall");
    area.obstacles = {{"b", square(6, -1, 8, 1)}, {"a", square(2, -1, 4, 1)}, {"c", {{0, 0, 5}}}};
    area.regions = {{"r", square(-1, -2, 1, 2)}};
    Router::Crossing crossing{-1, -1};
    // Coming from x = 10, the segment meets "b" first, but "a" comes first by name and decides.
    ASSERT_TRUE(area.crossesObstacle({10, 0, 0}, {0, 0, 0}, &crossing));
    EXPECT_FLOAT_EQ(crossing.first, 0.6f) << "the side of \"a\" at x = 4";
    EXPECT_TRUE(area.crossesObstacle({3, 0, 0}, {5, 0, 0})) << "from inside an obstacle, out of it";
    EXPECT_FALSE(area.crossesObstacle({0, 0, 0}, {0, 0, 5})) << "regions and one-vertex polygons play no part";
    EXPECT_FALSE(area.crossesObstacle({2, 0, -3}, {2, 0, -1})) << "ending on a side";
}
