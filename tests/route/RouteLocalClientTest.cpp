#include "route/RouteLocalClient.h"

#include "route/ConnectionType.h"
#include "route/RouteService.h"
#include "route/TransitType.h"

#include "RouteTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using filament::math::double3;
using Tulm::Route::RouteLocalClient;
using Tulm::Route::RoutePathConfig;
using Tulm::Route::RoutePoint;
using Tulm::Route::RouteResult;

namespace {

RoutePathConfig config(float radius, std::vector<RoutePathConfig::Layer> layers) {
    RoutePathConfig c;
    c.pathSearchRadius = radius;
    c.layers = std::move(layers);
    return c;
}

RouteResult route(RouteLocalClient& client, const std::string& fromArea, double3 from, const std::string& toArea,
                  double3 to) {
    return client.request(RoutePoint{"", fromArea, from, 0}, RoutePoint{"", toArea, to, 0});
}

} // namespace

TEST(RouteLocalClient, BuildingOperations) {
    RouteLocalClient c;
    const double3 triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const double3 pair[2] = {{5, 1, 5}, {6, 1, 6}};
    const RoutePathConfig walls = config(7, {{"walls", false, false}, {"walls", false, true}, {"zones", true, false}});
    const RoutePathConfig wallsAsRegions = config(7, {{"walls", true, false}});
    const struct {
        const char* name;
        std::function<bool(RouteLocalClient&)> op;
        bool result;
        bool dirty;  // the operation marks the site
        int pending; // gathered connections afterwards
    } steps[] = {
        {"setPathConfig without an area", [&](auto& c) { return c.setPathConfig(walls); }, false, false, 0},
        {"addNode without an area",
         [](auto& c) {
             return c.addNode("n0", {0, 0, 0}, 0, 0);
         },
         false, false, 0},
        {"setLayer without an area", [](auto& c) { return c.setLayer("walls"); }, false, false, 0},
        {"commitArea without an area", [](auto& c) { return c.commitArea(); }, false, false, 0},
        {"setArea of a missing area, not created", [](auto& c) { return c.setArea("A", false); }, false, false, 0},
        {"setArea, created", [](auto& c) { return c.setArea("A", true); }, true, true, 0},
        {"setArea B, created", [](auto& c) { return c.setArea("B", true); }, true, true, 0},
        {"addNode m0 in B",
         [](auto& c) {
             return c.addNode("m0", {0, 4, 0}, 7, 0);
         },
         true, true, 0},
        {"back to A", [](auto& c) { return c.setArea("A", false); }, true, true, 0},
        {"addNode n0",
         [](auto& c) {
             return c.addNode("n0", {0, 0, 0}, 6, 0);
         },
         true, true, 0},
        {"addNode n0 again",
         [](auto& c) {
             return c.addNode("n0", {5, 5, 5}, 7, 2);
         },
         true, true, 0},
        {"addNode n1",
         [](auto& c) {
             return c.addNode("n1", {10, 0, 0}, 0, 0);
         },
         true, true, 0},
        {"addEdge", [](auto& c) { return c.addEdge("n0", "n1", 6, 10, 1, 1); }, true, true, 0},
        {"addEdge to an unknown node", [](auto& c) { return c.addEdge("n0", "ghost", 0, 1, 1, 1); }, false, false, 0},
        {"addConnection to a missing area", [](auto& c) { return c.addConnection("n1", "m0", "C", 7, 4, 1); }, false,
         false, 0},
        {"addConnection to an unknown node", [](auto& c) { return c.addConnection("n1", "mX", "B", 7, 4, 1); }, false,
         false, 0},
        {"addConnection", [](auto& c) { return c.addConnection("n1", "m0", "B", 7, 4, 1); }, true, true, 1},
        {"setArea of the current area keeps the gathered", [](auto& c) { return c.setArea("A", true); }, true, false,
         1},
        {"setArea of another area drops them", [](auto& c) { return c.setArea("B", false); }, true, true, 0},
        {"back to A", [](auto& c) { return c.setArea("A", false); }, true, true, 0},
        {"addConnection", [](auto& c) { return c.addConnection("n1", "m0", "B", 7, 4, 1); }, true, true, 1},
        {"commitArea", [](auto& c) { return c.commitArea(); }, true, true, 0},
        {"setPathConfig", [&](auto& c) { return c.setPathConfig(walls); }, true, true, 0},
        {"setLayer: the first entry of the name with a flag", [](auto& c) { return c.setLayer("walls"); }, true, false,
         0},
        {"addPolygon on a line-of-sight layer", [&](auto& c) { return c.addPolygon("p", triangle, 3); }, true, true, 0},
        {"addPolygon of the same name", [&](auto& c) { return c.addPolygon("p", pair, 2); }, true, true, 0},
        {"setLayer of a region layer", [](auto& c) { return c.setLayer("zones"); }, true, false, 0},
        {"addPolygon on a region layer", [&](auto& c) { return c.addPolygon("z", triangle, 3); }, true, true, 0},
        {"setLayer of a layer not kept", [](auto& c) { return c.setLayer("floor"); }, false, false, 0},
        {"addPolygon without a layer", [&](auto& c) { return c.addPolygon("q", triangle, 3); }, false, false, 0},
        {"setPathConfig changing only the layer flags", [&](auto& c) { return c.setPathConfig(wallsAsRegions); }, true,
         false, 0},
        {"setConnectionType of the current type", [](auto& c) { return c.setConnectionType(0); }, false, false, 0},
        {"setConnectionType", [](auto& c) { return c.setConnectionType(3); }, true, true, 0},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(c.rebuild());
        ASSERT_FALSE(c.dirty());
        EXPECT_EQ(step.op(c), step.result) << step.name;
        EXPECT_EQ(c.dirty(), step.dirty) << step.name;
        EXPECT_EQ(c.pendingConnectionCount(), size_t(step.pending)) << step.name;
        if (std::string(step.name).rfind("setLayer: ", 0) == 0) {
            ASSERT_NE(c.currentLayer(), nullptr);
            EXPECT_TRUE(c.currentLayer()->checkLOS) << "the second entry named walls";
        }
    }

    const Router::Site& site = c.site();
    const Router::Area& a = *site.areas.at("A");
    const Router::Node* n0 = a.findNode("A:n0");
    ASSERT_NE(n0, nullptr);
    EXPECT_EQ(n0->pos, (filament::math::float3{0, 0, 0})) << "the first node of a name stays";
    EXPECT_EQ(n0->nodeType, 6);
    ASSERT_EQ(a.edges.size(), 1u);
    EXPECT_EQ(a.edges[0]->width, 10.0f);
    EXPECT_EQ(a.edges[0]->linkType, 6);
    const std::vector<Router::Edge>& joints = site.connections.at("A");
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0].to, site.areas.at("B")->findNode("B:m0"));
    EXPECT_EQ(joints[0].weight_1, 1.0f);
    EXPECT_EQ(joints[0].width, 4.0f);
    ASSERT_EQ(a.obstacles.count("p"), 1u);
    EXPECT_EQ(a.obstacles.at("p"), (Router::Polygon{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 1, 5}, {6, 1, 6}}))
        << "both lists, in order";
    EXPECT_EQ(a.regions.count("z"), 1u);
    EXPECT_EQ(a.regions.count("p"), 0u);
    EXPECT_EQ(a.pathConfig.pathSearchRadius, 7.0f);
    EXPECT_TRUE(a.pathConfig.checkRegion);
    EXPECT_FALSE(a.pathConfig.checkLOS);
    EXPECT_EQ(c.currentLayer(), nullptr);
    EXPECT_TRUE(c.service().stairOnly && !c.service().anyTransit);

    // clear empties the areas and forgets the current one; the areas and their settings stay.
    c.clear();
    EXPECT_TRUE(c.dirty());
    EXPECT_EQ(site.areas.size(), 2u);
    EXPECT_TRUE(a.nodes.empty() && a.edges.empty() && a.obstacles.empty() && a.regions.empty());
    EXPECT_TRUE(site.connections.empty());
    EXPECT_EQ(a.pathConfig.pathSearchRadius, 7.0f);
    EXPECT_EQ(c.currentArea(), nullptr);
    EXPECT_FALSE(c.addNode("n0", {0, 0, 0}, 0, 0));
    ASSERT_TRUE(c.rebuild());
    EXPECT_EQ(site.globalGraph->nodeCount(), 0u);
}

TEST(RouteLocalClient, RequestFailuresSayWhy) {
    RouteLocalClient c;
    c.setArea("Hall", true);
    c.addNode("a", {0, 0, 0}, 0, 0);
    c.addNode("b", {10, 0, 0}, 0, 0);
    c.addNode("x", {50, 0, 0}, 0, 0);
    c.addNode("y", {60, 0, 0}, 0, 0);
    c.addEdge("a", "b", 0, 10, 1, 1);
    c.addEdge("x", "y", 0, 10, 1, 1);
    c.setArea("Bare", true);
    const struct {
        const char* name;
        std::string from, to;
        double3 end;
        const char* line;
    } cases[] = {
        {"areas never set",
         "Upper",
         "Lower",
         {0, 0, 0},
         "[WARN] Route::RouteLocalClient::request() -> area not found, from : Upper, to : Lower"},
        {"no edge at the start",
         "Bare",
         "Hall",
         {0, 0, 0},
         "[WARN] Route::RouteLocalClient::request() -> starting edge not found"},
        {"no edge at the end",
         "Hall",
         "Bare",
         {0, 0, 0},
         "[WARN] Route::RouteLocalClient::request() -> ending edge not found"},
        {"no path",
         "Hall",
         "Hall",
         {55, 0, 1},
         "[WARN] Route::RouteLocalClient::request() -> error occured, code : 256"},
    };
    for (const auto& k : cases) {
        routetest::LogCapture log;
        const RouteResult r = route(c, k.from, {5, 0, 1}, k.to, k.end);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_TRUE(r.points.empty()) << k.name;
        EXPECT_EQ(r.distance, 0.0) << k.name;
        EXPECT_EQ(log.sink->lines, std::vector<std::string>{k.line}) << k.name;
    }
    EXPECT_EQ(c.site().areas.size(), 2u) << "a request creates no area";
}

TEST(RouteLocalClient, ResultPoints) {
    RouteLocalClient c;
    for (const char* area : {"A", "B"}) {
        c.setArea(area, true);
        c.addNode("n0", {0, 0, 0}, 0, 0);
        c.addNode("n1", {100, 0, 0}, int32_t(Tulm::Route::TransitType::Elevator), 0);
        c.addNode("n2", {200, 0, 0}, 0, 0);
        c.addEdge("n0", "n1", 0, 100, 1, 1);
        c.addEdge("n1", "n2", 0, 100, 1, 1);
    }
    c.setArea("A", false);
    c.addConnection("n1", "n1", "B", 6, 1, 1);
    c.commitArea();

    // One area name: the search within the area, however far apart the points are.
    const RouteResult within = route(c, "A", {50, 0, 1}, "A", {150, 0, 1});
    ASSERT_TRUE(within.ok);
    // The way chosen runs from n1 to n1 (two steps of one node).
    ASSERT_EQ(within.points.size(), 6u);
    EXPECT_EQ(within.points[0].nodeId, "") << "request points carry no id";
    EXPECT_EQ(within.points[1].nodeId, "") << "nor do attach points";
    EXPECT_EQ(within.points[2].nodeId, "A:n1");
    EXPECT_EQ(within.points[2].nodeType, 6);
    EXPECT_EQ(within.points[2].position, (double3{100, 0, 0}));
    for (const RoutePoint& p : within.points) {
        EXPECT_EQ(p.area, "A");
    }
    EXPECT_EQ(within.points[3].nodeId, "A:n1");
    EXPECT_FLOAT_EQ(float(within.distance), 1 + 1 + (1 + 50 + 0 + 50 + 1));

    // Two names: always across areas.
    const RouteResult across = route(c, "A", {50, 0, 1}, "B", {150, 0, 1});
    ASSERT_TRUE(across.ok);
    EXPECT_EQ(across.points.front().nodeId, "A:startPoint");
    EXPECT_EQ(across.points.back().nodeId, "B:endPoint");
    EXPECT_EQ(across.points.back().area, "B");

    EXPECT_STREQ(Tulm::Route::connectionTypeLabel(3), "Stair Only");
    EXPECT_EQ(Tulm::Route::connectionTypeLabel(4), nullptr);
    EXPECT_STREQ(Tulm::Route::transitTypeLabel(8), "Moving Walk");
    EXPECT_EQ(Tulm::Route::transitTypeLabel(16), nullptr);
}
