/*
 * Tests the route graph together with the Dijkstra search that runs over it. A case starts from a
 * fresh Graph whose six nodes are already registered, adds its own edges, and then checks the
 * stored records, the labels of a search or the path rebuilt from those labels. A Dijkstra is
 * bound to the Route before its first search; edits made to the graph afterwards need no second
 * bind.
 */
#include "route/Route.h"

#include "route/Node.h"

#include <gtest/gtest.h>

namespace {

// Nodes in one array, so their handles order as their indexes.
struct Graph {
    Router::Node n[6];
    Route route;
    Graph() {
        for (Router::Node& node : n) {
            // With node weights of 0 and edge factors of 1, the expected distances are plain sums
            // of edge lengths.
            route.addNode(&node, 0.0f);
        }
    }
};

} // namespace

TEST(Route, FirstEntriesWin) {
    Graph g;
    g.route.addNode(&g.n[0], 9.0f);
    EXPECT_EQ(g.route.routeNode(&g.n[0])->weight, 0.0f);
    RouteNode other{&g.n[0], 5.0f, {}};
    // insertNode keeps the existing record too, so the weight stays 0 and does not become 5.
    g.route.insertNode(&g.n[0], other);
    EXPECT_EQ(std::as_const(g.route).routeNode(&g.n[0])->weight, 0.0f);

    EXPECT_TRUE(g.route.addEdge(&g.n[0], &g.n[1], true, 6, 3.0f, 2.0f));
    // Repeating an edge answers true but changes nothing: the record keeps length 3, factor 2 and
    // type 6, not 8, 1 and 7.
    EXPECT_TRUE(g.route.addEdge(&g.n[0], &g.n[1], false, 7, 8.0f, 1.0f));
    const RouteEdge& e = g.route.routeNode(&g.n[0])->edges.at(&g.n[1]);
    EXPECT_EQ(e.to, &g.n[1]);
    EXPECT_EQ(e.length, 3.0f);
    EXPECT_EQ(e.factor, 2.0f);
    EXPECT_EQ(e.transitType, 6);
    EXPECT_EQ(g.route.routeNode(&g.n[1])->edges.at(&g.n[0]).length, 3.0f) << "both ways";

    Router::Node outside;
    EXPECT_FALSE(g.route.addEdge(&outside, &g.n[1], false, 0, 1.0f, 1.0f));
    EXPECT_FALSE(g.route.addEdge(&g.n[1], &outside, true, 0, 1.0f, 1.0f)) << "both ways needs both nodes";
    EXPECT_TRUE(g.route.addEdge(&g.n[1], &outside, false, 0, 1.0f, 1.0f)) << "one way needs only its source";
    // The accepted one-way edge did not register its target as a node.
    EXPECT_EQ(g.route.nodeCount(), 6u);
}

TEST(Route, BuildPath) {
    Graph g;
    // 0 <-> 1 <-> 2 (lengths 2 and 3), and a one-way hop 2 -> 3 of length 4.
    g.route.addEdge(&g.n[0], &g.n[1], true, 0, 2.0f, 1.0f);
    g.route.addEdge(&g.n[1], &g.n[2], true, 0, 3.0f, 1.0f);
    g.route.addEdge(&g.n[2], &g.n[3], false, 0, 4.0f, 1.0f);
    Dijkstra dijkstra;
    dijkstra.bind(&g.route);
    const Dijkstra::Result fromStart = dijkstra.search(&g.n[0]);

    using Steps = std::vector<std::pair<Router::Node*, float>>;
    auto steps = [](const std::vector<Route::Step>& path) {
        Steps out;
        for (const Route::Step& s : path) {
            out.push_back({s.node, s.length});
        }
        return out;
    };
    EXPECT_EQ(steps(g.route.buildPath(&g.n[0], &g.n[0], fromStart)), (Steps{{&g.n[0], 0}, {&g.n[0], 0}}));
    // A step carries the length of its node's edge back to the step before, so node 1 has 2 and
    // the start 0.
    EXPECT_EQ(steps(g.route.buildPath(&g.n[0], &g.n[1], fromStart)), (Steps{{&g.n[0], 0}, {&g.n[1], 2}}));
    // The hop 2 -> 3 has no edge back, so its step carries 0.
    EXPECT_EQ(steps(g.route.buildPath(&g.n[0], &g.n[3], fromStart)),
              (Steps{{&g.n[0], 0}, {&g.n[1], 2}, {&g.n[2], 3}, {&g.n[3], 0}}));
    EXPECT_EQ(steps(g.route.buildPath(&g.n[0], &g.n[5], fromStart)), (Steps{{&g.n[0], 0}, {&g.n[5], 0}}))
        << "an unlabelled goal";

    // Reversed: the result of a search from the goal, walked from the start.
    const Dijkstra::Result fromGoal = dijkstra.search(&g.n[2]);
    // In this direction a step carries the length towards the next node, which puts 2 and 3 first
    // and leaves 0 for the goal.
    EXPECT_EQ(steps(g.route.buildPath(&g.n[0], &g.n[2], fromGoal, true)),
              (Steps{{&g.n[0], 2}, {&g.n[1], 3}, {&g.n[2], 0}}));
    // A result from another node than the start ends the walk at that node's root instead of looping.
    EXPECT_EQ(g.route.buildPath(&g.n[3], &g.n[1], fromStart).size(), 3u);
}

TEST(Route, SearchesSeeEveryChangeOfTheGraph) {
    Graph g;
    g.route.addEdge(&g.n[0], &g.n[1], false, 0, 5.0f, 1.0f);
    Dijkstra dijkstra;
    dijkstra.bind(&g.route);
    EXPECT_EQ(dijkstra.search(&g.n[0]).find(&g.n[1])->distance, 5.0f);

    g.route.addEdge(&g.n[0], &g.n[2], false, 0, 1.0f, 1.0f);
    g.route.addEdge(&g.n[2], &g.n[1], false, 0, 1.0f, 1.0f);
    const Dijkstra::Result after = dijkstra.search(&g.n[0]);
    // The detour 0 -> 2 -> 1 costs 1 + 1 = 2 and beats the direct edge of 5.
    EXPECT_EQ(after.find(&g.n[1])->distance, 2.0f);
    EXPECT_EQ(after.find(&g.n[1])->previous, &g.n[2]);

    // The heavier node 2 makes the detour dearer than the direct edge, so the distance returns to
    // 5.
    g.route.routeNode(&g.n[2])->weight = 10.0f;
    EXPECT_EQ(dijkstra.search(&g.n[0]).find(&g.n[1])->distance, 5.0f) << "an edited record counts too";

    Router::Node late;
    g.route.addNode(&late, 0.0f);
    g.route.addEdge(&g.n[1], &late, false, 0, 1.0f, 1.0f);
    // 5 to node 1 plus 1 for the new hop.
    EXPECT_EQ(dijkstra.search(&g.n[0]).find(&late)->distance, 6.0f);
    EXPECT_EQ(after.find(&g.n[1])->distance, 2.0f) << "an earlier result keeps its own labels";
}
