#include "route/RouteLocalClient.h"
#include "route/RouteService.h"

#include "RouteTestSupport.h"

#include <gtest/gtest.h>

using filament::math::double3;
using Tulm::Route::RouteLocalClient;
using Tulm::Route::RoutePoint;
using Tulm::Route::RouteResult;

namespace {

const std::string L1 = "Level 1: Lobby", L2 = "Level 2", L3 = "Level 3";

// Three floors at heights 0, 4 and 8, each a corridor n0 (x 0) - n1 (x 10) - n2 (x 20). Stairs (7) join the
// floors 1 and 2 at their n2, an escalator (5) the floors 2 and 3 at their n0; both ways unless told otherwise.
struct Floors {
    struct Options {
        bool stairsBothWays = true;
        int32_t floor2Edges = 0; // transit type of the corridor edges of floor 2
        bool stepBack = false;
    };

    RouteLocalClient client;

    explicit Floors(const Options& o) {
        const std::string floors[3] = {L1, L2, L3};
        for (const std::string& f : floors) {
            client.setArea(f, true);
        }
        Tulm::Route::RoutePathConfig config;
        config.stepBackOnTransition = o.stepBack;
        for (int k = 0; k < 3; ++k) {
            client.setArea(floors[k], false);
            client.setPathConfig(config);
            const double y = 4.0 * k;
            for (int n = 0; n < 3; ++n) {
                client.addNode("n" + std::to_string(n), {10.0 * n, y, 0}, 0, 0.0f);
            }
        }
        for (int k = 0; k < 3; ++k) {
            client.setArea(floors[k], false);
            const int32_t type = k == 1 ? o.floor2Edges : 0;
            client.addEdge("n0", "n1", type, 10, 1, 1);
            client.addEdge("n1", "n2", type, 10, 1, 1);
            if (k == 0) {
                client.addConnection("n2", "n2", L2, 7, 4, 1);
            }
            if (k == 1) {
                if (o.stairsBothWays) {
                    client.addConnection("n2", "n2", L1, 7, 4, 1);
                }
                client.addConnection("n0", "n0", L3, 5, 4, 1);
            }
            if (k == 2) {
                client.addConnection("n0", "n0", L2, 5, 4, 1);
            }
            client.commitArea();
        }
        client.rebuild();
    }

    RouteResult route(const std::string& fromArea, double3 from, const std::string& toArea, double3 to) {
        return client.request(RoutePoint{"", fromArea, from, 0}, RoutePoint{"", toArea, to, 0});
    }
};

std::vector<std::string> ids(const RouteResult& r) {
    std::vector<std::string> out;
    for (const RoutePoint& p : r.points) {
        out.push_back(p.nodeId);
    }
    return out;
}

} // namespace

TEST(RouteService, PathAcrossThreeFloors) {
    Floors f({});
    routetest::LogCapture log;
    const RouteResult r = f.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1});
    ASSERT_TRUE(r.ok) << log.all();
    // Temporary nodes for both points and their split nodes; repeated nodes collapse.
    EXPECT_EQ(ids(r), (std::vector<std::string>{L1 + ":startPoint", L1 + ":sp", L1 + ":n1", L1 + ":n2", L2 + ":n2",
                                                L2 + ":n1", L2 + ":n0", L3 + ":n0", L3 + ":ep", L3 + ":endPoint"}));
    const std::vector<std::string> areas = {L1, L1, L1, L1, L2, L2, L2, L3, L3, L3};
    for (size_t k = 0; k < r.points.size(); ++k) {
        EXPECT_EQ(r.points[k].area, areas[k]) << k;
    }
    EXPECT_EQ(r.points[0].position, (double3{2.5, 0, 1}));
    EXPECT_EQ(r.points[1].position, (double3{2.5, 0, 0})) << "the split node at the attach point";
    EXPECT_EQ(r.points[4].position, (double3{20, 4, 0}));
    // Within the floors 1 + 7.5 + 10, 10 + 10 and 2.5 + 1; the two hops between floors do not count.
    EXPECT_DOUBLE_EQ(r.distance, 42.0);

    // The steps, in the log: a split at t = 0.25 of an edge of 10 links 7.5 ahead (and 2.5 behind); the start
    // side's link to its portal and the portal shortcuts are negative, the end side's positive.
    for (const char* line :
         {"[DEBUG] Global Node Level 1: Lobby:startPoint : 0, (2.5, 0, 1)",
          "[DEBUG] Global Node Level 1: Lobby:sp : 1, (2.5, 0, 0)",
          "[DEBUG] Global Node Level 1: Lobby:n1 : 7.5, (10, 0, 0)",
          "[DEBUG] Global Node Level 1: Lobby:n2 : -11, (20, 0, 0)", "[DEBUG] Global Node Level 2:n2 : 4, (20, 4, 0)",
          "[DEBUG] Global Node Level 2:n0 : -22, (0, 4, 0)", "[DEBUG] Global Node Level 3:ep : 2.5, (2.5, 8, 0)",
          "[DEBUG] Local Node Level 2:n1 : 10, (10, 4, 0)",
          "[DEBUG] foundPath Node Level 1: Lobby:startPoint : 0, (2.5, 0, 1)", "[DEBUG] totalDist : 42)"}) {
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.all();
    }
}

TEST(RouteService, PathAcrossFloorsEdgeCases) {
    // A start whose foot lies beyond its edge's end attaches at t = 0: no split node.
    {
        Floors f({});
        const RouteResult r = f.route(L1, {-1, 0, 0}, L2, {15, 4, 1});
        ASSERT_TRUE(r.ok);
        const std::vector<std::string> got = ids(r);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2),
                  (std::vector<std::string>{L1 + ":startPoint", L1 + ":n0"}));
        EXPECT_EQ(got.back(), L2 + ":endPoint");
    }
    // "Stair Only": the only connection into floor 3 is an escalator.
    {
        Floors f({});
        f.client.setConnectionType(3);
        routetest::LogCapture log;
        EXPECT_FALSE(f.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1}).ok);
        EXPECT_TRUE(log.contains("[WARN] Route::RouteLocalClient::request() -> error occured, code : 256"))
            << log.all();
        EXPECT_TRUE(f.route(L1, {2.5, 0, 1}, L2, {2.5, 4, 1}).ok) << "the stairs are still open";
        f.client.setConnectionType(0);
        EXPECT_TRUE(f.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1}).ok);
    }
    // Escalator edges inside a floor are still used under "Stair Only": searches within a floor are not filtered.
    {
        Floors f({.floor2Edges = 5});
        f.client.setConnectionType(3);
        const RouteResult r = f.route(L1, {2.5, 0, 1}, L2, {2.5, 4, 1});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(ids(r).at(5), L2 + ":n1");
    }
    // Connections that only lead into the end's floor: the end is entered where they arrive, not only where the
    // floor's own connections leave (which would run the route past n0).
    {
        Floors f({.stairsBothWays = false});
        const RouteResult r = f.route(L1, {2.5, 0, 1}, L2, {2.5, 4, 1});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(ids(r), (std::vector<std::string>{L1 + ":startPoint", L1 + ":sp", L1 + ":n1", L1 + ":n2", L2 + ":n2",
                                                    L2 + ":n1", L2 + ":ep", L2 + ":endPoint"}));
        EXPECT_FALSE(f.route(L2, {2.5, 4, 1}, L1, {2.5, 0, 1}).ok) << "and not against them";
    }
}

TEST(RouteService, PathAcrossFloorsStepsBackAtEachChange) {
    Floors plain({});
    Floors stepping({.stepBack = true});
    const RouteResult a = plain.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1});
    const RouteResult b = stepping.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1});
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.points.size(), b.points.size());
    // Each last point before a change and first after it moves 0.5 toward its neighbour on its own floor.
    const std::map<size_t, double3> moved = {{3, {19.5, 0, 0}}, {4, {19.5, 4, 0}}, {6, {0.5, 4, 0}}, {7, {0.5, 8, 0}}};
    for (size_t k = 0; k < a.points.size(); ++k) {
        const auto it = moved.find(k);
        EXPECT_EQ(b.points[k].position, it == moved.end() ? a.points[k].position : it->second) << k;
    }
    EXPECT_EQ(a.distance, b.distance) << "the length is measured before the moves";
}

TEST(RouteService, PathAcrossFloorsLeavesNothingBehind) {
    Floors f({});
    const Router::Site& site = f.client.site();
    const uint64_t globalNodes = site.globalGraph->nodeCount();
    const RouteResult first = f.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1});
    const RouteResult second = f.route(L1, {2.5, 0, 1}, L3, {2.5, 8, 1});
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(ids(first), ids(second));
    EXPECT_EQ(first.distance, second.distance);
    for (size_t k = 0; k < first.points.size(); ++k) {
        EXPECT_EQ(first.points[k].position, second.points[k].position) << k;
    }
    EXPECT_EQ(site.globalGraph->nodeCount(), globalNodes) << "no temporary node stays in the global graph";
    EXPECT_TRUE(site.searchCache.empty()) << "nor in the site's cache";
    EXPECT_TRUE(f.client.service().paths.empty()) << "the temporary nodes went with the request";
    for (const auto& [name, area] : site.areas) {
        for (const auto& [node, result] : area->searchCache) {
            EXPECT_NE(area->nodes.count(node->id), 0u) << "an area cache holds only the area's own nodes";
        }
    }
}
