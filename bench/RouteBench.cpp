// Dijkstra search of the route graph: a generated graph of 1,000,000 directed edges with integer lengths (a
// 500 x 500 grid of two-way streets plus 2,000 one-way shortcuts), searched from 20 sources. Peer: Boost Graph's
// dijkstra_shortest_paths (4-ary heap with decrease-key over an adjacency list) on the same edges. Both answer
// every node's distance and predecessor; the costs are checked equal before timing. Counters: the time ratio
// (target at most 1.2) and the peak resident memory each needs for its graph and one search. `BM_RouteOverBoostVenue`
// does the same on venue-sized graphs of the same kind, 32 x 32 and 100 x 100 grids (1,024 and 10,000 nodes, with a
// shortcut per 125 nodes), where a search's fixed costs weigh more.
#include "route/Dijkstra.h"
#include "route/Node.h"
#include "route/Route.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 500;
constexpr int kEdges = 1000000;
constexpr int kSources = 20;

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, int>>;

struct EdgeRecord {
    int from, to, length;
};

// Peak and current resident memory of the process in MB (VmHWM, VmRSS); the peak can be reset.
double statusMB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
        }
    }
    return 0.0;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct World {
    std::vector<EdgeRecord> edges;
    std::vector<int> sources;
    const int side;
    const int nodeCount;
    std::vector<Router::Node> nodes;
    Route route;
    BoostGraph peer;
    double routePeakMB = 0, boostPeakMB = 0;
    bool costsEqual = true;

    // A side x side grid of two-way streets with one-way shortcuts until there are `edgeCount` edges.
    World(int side, int edgeCount)
        : side(side), nodeCount(side * side), nodes(size_t(nodeCount)), peer(size_t(nodeCount)) {
        std::mt19937 random(45);
        std::uniform_int_distribution<int> length(1, 100), node(0, nodeCount - 1);
        std::set<std::pair<int, int>> pairs;
        auto add = [&](int a, int b) {
            if (a != b && pairs.insert({a, b}).second) {
                edges.push_back({a, b, length(random)});
            }
        };
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c) {
                const int n = r * side + c;
                if (c + 1 < side) {
                    add(n, n + 1);
                    add(n + 1, n);
                }
                if (r + 1 < side) {
                    add(n, n + side);
                    add(n + side, n);
                }
            }
        }
        while (int(edges.size()) < edgeCount) {
            add(node(random), node(random));
        }
        for (int k = 0; k < kSources; ++k) {
            sources.push_back(node(random));
        }

        // Each side's graph and one search, with the peak memory above what was resident before it.
        resetPeak();
        double before = statusMB("VmRSS");
        for (Router::Node& n : nodes) {
            route.addNode(&n, 0.0f);
        }
        for (const EdgeRecord& e : edges) {
            route.addEdge(&nodes[e.from], &nodes[e.to], false, 0, float(e.length), 1.0f);
        }
        Dijkstra dijkstra;
        dijkstra.bind(&route);
        const Dijkstra::Result first = dijkstra.search(&nodes[sources[0]]);
        routePeakMB = statusMB("VmHWM") - before;

        resetPeak();
        before = statusMB("VmRSS");
        for (const EdgeRecord& e : edges) {
            boost::add_edge(e.from, e.to, e.length, peer);
        }
        std::vector<int> distance(static_cast<size_t>(nodeCount));
        std::vector<BoostGraph::vertex_descriptor> previous(static_cast<size_t>(nodeCount));
        searchBoost(sources[0], distance, previous);
        boostPeakMB = statusMB("VmHWM") - before;

        // Path costs equal on every node from every source.
        for (int s : sources) {
            const Dijkstra::Result r = dijkstra.search(&nodes[s]);
            searchBoost(s, distance, previous);
            for (int v = 0; v < nodeCount; ++v) {
                const std::optional<Dijkstra::Label> label = r.find(&nodes[v]);
                const bool reached = distance[v] != std::numeric_limits<int>::max();
                if (bool(label) != reached || (reached && label->distance != float(distance[v]))) {
                    costsEqual = false;
                }
            }
        }
    }

    void searchBoost(int source, std::vector<int>& distance, std::vector<BoostGraph::vertex_descriptor>& previous) {
        boost::dijkstra_shortest_paths(peer, source,
                                       boost::predecessor_map(previous.data()).distance_map(distance.data()));
    }
};

World& world() {
    static World w(kSide, kEdges);
    return w;
}

// The venue-sized graph of a grid `side` across: its streets and a shortcut per 125 nodes.
World& venueWorld(int side) {
    static std::map<int, std::unique_ptr<World>> worlds;
    std::unique_ptr<World>& w = worlds[side];
    if (!w) {
        const int streets = 4 * side * (side - 1);
        w = std::make_unique<World>(side, streets + side * side / 125);
    }
    return *w;
}

double routeSearches(World& w) {
    Dijkstra dijkstra;
    dijkstra.bind(&w.route);
    const auto start = std::chrono::steady_clock::now();
    for (int s : w.sources) {
        Dijkstra::Result r = dijkstra.search(&w.nodes[s]);
        benchmark::DoNotOptimize(r);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double boostSearches(World& w) {
    const auto start = std::chrono::steady_clock::now();
    for (int s : w.sources) {
        // A fresh result per search, as the route search answers one.
        std::vector<int> distance(static_cast<size_t>(w.nodeCount));
        std::vector<BoostGraph::vertex_descriptor> previous(static_cast<size_t>(w.nodeCount));
        w.searchBoost(s, distance, previous);
        benchmark::DoNotOptimize(distance.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void counters(benchmark::State& state, World& w) {
    state.counters["edges"] = double(w.edges.size());
    state.counters["costs_equal"] = w.costsEqual ? 1 : 0;
    state.counters["route_peak_MB"] = w.routePeakMB;
    state.counters["boost_peak_MB"] = w.boostPeakMB;
}

void BM_RouteDijkstra20Sources(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.SetIterationTime(routeSearches(w));
    }
    counters(state, w);
}
BENCHMARK(BM_RouteDijkstra20Sources)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_BoostDijkstra20Sources(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.SetIterationTime(boostSearches(w));
    }
    counters(state, w);
}
BENCHMARK(BM_BoostDijkstra20Sources)->Unit(benchmark::kMillisecond)->UseManualTime();

// Both in turn in every iteration; `ratio` is the route search's time over Boost's.
void BM_RouteOverBoost(benchmark::State& state) {
    World& w = world();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += routeSearches(w);
        theirs += boostSearches(w);
        state.SetIterationTime(ours + theirs);
    }
    state.counters["ratio"] = ours / theirs;
    counters(state, w);
}
BENCHMARK(BM_RouteOverBoost)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same on a venue-sized graph (the argument: the grid's side); the two take turns at going first.
void BM_RouteOverBoostVenue(benchmark::State& state) {
    World& w = venueWorld(int(state.range(0)));
    double ours = 0, theirs = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            ours += routeSearches(w);
            theirs += boostSearches(w);
        } else {
            theirs += boostSearches(w);
            ours += routeSearches(w);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours + theirs);
    }
    state.counters["nodes"] = double(w.nodeCount);
    state.counters["ratio"] = ours / theirs;
    counters(state, w);
}
BENCHMARK(BM_RouteOverBoostVenue)->Arg(32)->Arg(100)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Rebuilding the compact index a search runs on, once per graph change (included in the first search after it).
void BM_RouteSearchIndex(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.route.routeNode(&w.nodes[0]); // an editable look-up drops the index
        benchmark::DoNotOptimize(w.route.searchIndex());
    }
}
BENCHMARK(BM_RouteSearchIndex)->Unit(benchmark::kMillisecond);

} // namespace
