/*
 * Tests the shortest-path search from one node: its costs, its tie-breaking, its edge filter and
 * its behaviour at the borders of the graph, first on tiny hand-built graphs and then on random
 * sites against an external oracle. A search returns a label for each node it reached, holding the
 * distance and the previous node, and the start is labelled as its own predecessor. The random
 * test also builds paths from those labels and adds up their edge costs, so labels, path building
 * and edgeCost have to agree with each other as well as with the oracle.
 */
#include "route/Dijkstra.h"

#include "route/Route.h"
#include "route/Site.h"

#include "RouteTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <random>
#include <set>

namespace {

// Six nodes of weight 0, so with the factor 1 that edge() passes a cost equals the edge's length.
// Edges go one way only. The members are declared in order of use: the route points to the nodes
// and the search to the route, so the nodes must outlive both.
struct Graph {
    Router::Node n[6];
    Route route;
    Dijkstra dijkstra;
    Graph() {
        for (Router::Node& node : n) {
            route.addNode(&node, 0.0f);
        }
        // Binding comes before any edge is added; the search reads the route as it stands when it
        // runs.
        dijkstra.bind(&route);
    }
    void edge(int from, int to, float length, int32_t transit = 0) {
        route.addEdge(&n[from], &n[to], false, transit, length, 1.0f);
    }
};

} // namespace

TEST(Dijkstra, EqualCostsKeepTheLabelFoundFirst) {
    // Two equal ways 0 -> a -> 3 and 0 -> b -> 3: a and b leave the queue in handle order, and the first to label
    // 3 keeps it.
    for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 1}}) {
        Graph g;
        g.edge(0, a, 1);
        g.edge(0, b, 1);
        g.edge(a, 3, 1);
        g.edge(b, 3, 1);
        const Dijkstra::Result r = g.dijkstra.search(&g.n[0]);
        EXPECT_EQ(r.find(&g.n[3])->distance, 2.0f);
        // Node 1 wins in both rounds, although the second adds the edge to node 2 first: the order
        // in which edges were added does not settle this tie.
        EXPECT_EQ(r.find(&g.n[3])->previous, &g.n[1]) << "a = " << a;
    }
    // A direct edge found first stays against an equal way found later.
    Graph g;
    g.edge(0, 4, 2);
    g.edge(0, 1, 1);
    g.edge(1, 4, 1);
    // Both ways cost 2, and an equal distance does not replace a label; only a smaller one would.
    EXPECT_EQ(g.dijkstra.search(&g.n[0]).find(&g.n[4])->previous, &g.n[0]);
}

TEST(Dijkstra, CostsAndFilters) {
    Graph g;
    g.route.routeNode(&g.n[0])->weight = 0.5f;
    g.route.addEdge(&g.n[0], &g.n[1], false, 5, -3.0f, 2.0f);
    g.route.addEdge(&g.n[0], &g.n[2], false, 0, 0.0f, 1.0f);
    g.edge(2, 1, 10);
    // |-3 x 2| + 0.5 = 6.5, so the sign of a length has no effect.
    EXPECT_EQ(g.dijkstra.edgeCost(&g.n[0], &g.n[1]), 6.5f) << "|length x factor| + the source's weight";
    EXPECT_EQ(g.dijkstra.edgeCost(&g.n[0], &g.n[2]), 0.5f) << "an edge of length 0 still costs the weight";
    EXPECT_EQ(g.dijkstra.edgeCost(&g.n[1], &g.n[0]), FLT_MAX);

    const Dijkstra::Result all = g.dijkstra.search(&g.n[0]);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.find(&g.n[1])->distance, 6.5f);

    const Dijkstra::Result noEscalators =
        g.dijkstra.search(&g.n[0], [](const RouteEdge& e) { return e.transitType != 5; });
    // Without the transit edge the way leads over node 2: 0.5 for the first edge, then 10 plus
    // that node's weight of 0.
    EXPECT_EQ(noEscalators.find(&g.n[1])->distance, 10.5f);
    EXPECT_EQ(noEscalators.find(&g.n[1])->previous, &g.n[2]);

    const Dijkstra::Result none = g.dijkstra.search(&g.n[0], [](const RouteEdge&) { return false; });
    EXPECT_EQ(none.size(), 1u);
    EXPECT_EQ(none.find(&g.n[0])->previous, &g.n[0]);
    EXPECT_FALSE(none.contains(&g.n[2]));
}

TEST(Dijkstra, StartsAndTargetsOutsideTheGraph) {
    Graph g;
    Router::Node stranger, beyond;
    // The start gets its label even when the graph does not know it, so callers can look it up
    // without a special case.
    const Dijkstra::Result alone = g.dijkstra.search(&stranger);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone.find(&stranger)->distance, 0.0f);
    EXPECT_EQ(alone.find(&stranger)->previous, &stranger);
    EXPECT_FALSE(alone.contains(&g.n[0]));

    Dijkstra unbound;
    EXPECT_EQ(unbound.search(&g.n[0]).size(), 1u);
    EXPECT_FALSE(unbound.isExpandable(&g.n[0]));

    // An edge may lead to a node the table does not hold: it is labelled, never expanded.
    g.edge(0, 1, 1);
    g.route.addEdge(&g.n[1], &beyond, false, 0, 2.0f, 1.0f);
    const Dijkstra::Result r = g.dijkstra.search(&g.n[0]);
    EXPECT_EQ(r.find(&beyond)->distance, 3.0f);
    EXPECT_EQ(r.find(&beyond)->previous, &g.n[1]);
    EXPECT_FALSE(g.dijkstra.isExpandable(&beyond));
    EXPECT_TRUE(g.dijkstra.isExpandable(&g.n[1]));
}

TEST(Dijkstra, NegativeNodeWeightsCannotMakeItRunForever) {
    // Raw weights of the global graph can be negative; a cycle of negative cost would never settle.
    Graph g;
    g.route.routeNode(&g.n[0])->weight = -5.0f;
    g.route.routeNode(&g.n[1])->weight = -5.0f;
    g.edge(0, 1, 1);
    g.edge(1, 0, 1);
    g.edge(1, 2, 4);
    const Dijkstra::Result r = g.dijkstra.search(&g.n[0]);
    // 1 - 5 = -4 would lower the distance on every round of the cycle. The expected 0 shows that a
    // step cannot cost less than nothing, and the step to node 2, 4 - 5 = -1, is raised to 0
    // likewise.
    EXPECT_EQ(r.find(&g.n[1])->distance, 0.0f);
    EXPECT_EQ(r.find(&g.n[2])->distance, 0.0f);
}

// Local graphs from the rebuild of a generated site, searched from several nodes, against networkx on costs
// computed from the same raw weights (factor w for w > 0, else 1 / (1 - w)). Every cost is a multiple of 1/4, so
// both sides sum exactly and distances compare equal.
TEST(Dijkstra, DistancesAndPathsEqualNetworkx) {
    if (!routetest::havePythonModule("networkx")) {
        GTEST_SKIP() << "python3-networkx is not installed";
    }
    using json = nlohmann::json;
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        const int n = 150;
        // These raw weights give the factors 1/4, 1/2, 1, 1/2 and 2, which binary floating point
        // holds exactly. A value such as 0.3 would break the exact comparisons below.
        const float weights[] = {-3.0f, -1.0f, 0.0f, 0.5f, 2.0f};
        std::uniform_int_distribution<int> pick(0, n - 1), length(1, 20), weight(0, 4);

        Router::Site site;
        Router::Area* area = site.area("Hall", true);
        std::vector<Router::Node*> nodes;
        json input = {{"weights", json::array()}, {"edges", json::array()}, {"sources", json::array()}};
        std::vector<float> nodeWeights;
        for (int i = 0; i < n; ++i) {
            nodeWeights.push_back(weights[weight(random)]);
            input["weights"].push_back(nodeWeights.back());
            nodes.push_back(area->addNode("Hall:" + std::to_string(i), 0, 0, 0, 0, nodeWeights.back()));
        }
        std::set<std::pair<int, int>> used;
        for (int k = 0; k < 4 * n; ++k) {
            const int a = pick(random), b = pick(random);
            // Drops loops and a second edge between the same two nodes in either direction, hence
            // the ordered pair. One added edge already covers both directions, each with its own
            // weight.
            if (a == b || !used.insert({std::min(a, b), std::max(a, b)}).second) {
                continue;
            }
            const float len = float(length(random)), forward = weights[weight(random)],
                        backward = weights[weight(random)];
            area->addEdge("Hall:" + std::to_string(a), "Hall:" + std::to_string(b), 0, len, forward, backward);
            input["edges"].push_back({a, b, len, forward, backward});
        }
        // Must follow the last addNode and addEdge, since the searches below run on the local
        // graph that this builds.
        site.rebuild();
        const std::vector<int> sources = {0, 17, 99};
        for (int s : sources) {
            input["sources"].push_back(s);
        }
        // With exceptions turned off, unreadable output parses to a discarded value, which the
        // assertion below reports as a failure instead of a throw.
        const json oracle = json::parse(routetest::runOracle("dijkstra_oracle.py", input.dump()), nullptr, false);
        ASSERT_TRUE(oracle.is_object()) << "the networkx oracle gave no answer";

        std::map<const Router::Node*, int> number;
        for (int i = 0; i < n; ++i) {
            number[nodes[i]] = i;
        }
        int unique = 0;
        for (int s : sources) {
            const json& answer = oracle[std::to_string(s)];
            const Dijkstra::Result r = area->search(nodes[s]);
            // Equal sizes, together with finding each of the oracle's targets below, prove that
            // both sides reach the same nodes.
            ASSERT_EQ(r.size(), answer["dist"].size()) << "seed " << seed << ", source " << s;
            for (const auto& [target, distance] : answer["dist"].items()) {
                const int t = std::stoi(target);
                const std::optional<Dijkstra::Label> label = r.find(nodes[t]);
                ASSERT_TRUE(label) << t;
                EXPECT_EQ(label->distance, distance.get<double>()) << "seed " << seed << ", " << s << " -> " << t;

                // Our path is a shortest one; where the shortest path is unique it is networkx's.
                std::vector<int> path;
                for (const Route::Step& step : area->localGraph->buildPath(nodes[s], nodes[t], r)) {
                    path.push_back(number.at(step.node));
                }
                // A repeated source would be priced as an edge from the node to itself, which does
                // not exist and so costs FLT_MAX.
                if (s == t) {
                    path.pop_back();
                }
                double cost = 0;
                for (size_t i = 0; i + 1 < path.size(); ++i) {
                    cost += area->dijkstra.edgeCost(nodes[path[i]], nodes[path[i + 1]]);
                }
                EXPECT_EQ(cost, distance.get<double>()) << s << " -> " << t;
                if (answer["paths"].contains(target)) {
                    EXPECT_EQ(path, answer["paths"][target].get<std::vector<int>>()) << s << " -> " << t;
                    ++unique;
                }
            }
        }
        // Guards against a test that passes without comparing paths: three sources with 150
        // targets each allow at most 450 comparisons.
        EXPECT_GT(unique, 100) << "seed " << seed;
    }
}
