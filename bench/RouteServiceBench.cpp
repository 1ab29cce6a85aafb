// Route requests of the local route client on a site of 10 floors, each a 100 x 100 grid of 10,000 nodes (19,800
// edges), with 20 two-way stair connections between each pair of neighbouring floors, and endpoint searches that
// give about 50 candidate edges per end. Timed: a request across floors (floor 0 to floor 9) and one within a
// floor, each cold (the caches as a rebuild leaves them, so the candidates' searches are new) and warm (repeated).
//
// Floor: one Boost Graph dijkstra_shortest_paths (over the same floor graph and edge costs) per node a request
// must search from: every end node of the candidate edges of both ends for the request across floors, of the start
// for the request within a floor. Counters: `ratio` is the cold request's time over the floor's; `candidates` the
// candidates per end; `costs_equal` whether both searches give the same costs from a candidate node.
#include "route/Dijkstra.h"
#include "route/Route.h"
#include "route/RouteLocalClient.h"
#include "route/RouteService.h"

#include "Tulm/Core/Logger.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFloors = 10;
constexpr int kSide = 100;
constexpr int kPortals = 20;
constexpr float kRadius = 2.55f; // 50 edges around each end point

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, float>>;
using Clock = std::chrono::steady_clock;

// The request's DEBUG lines would be timed along with it.
struct QuietLogger : Tulm::Logger {
    void write(const char*) override {}
};

std::string floorName(int k) {
    return "Floor " + std::to_string(k);
}

std::string nodeName(int x, int z) {
    return std::to_string(x) + "_" + std::to_string(z);
}

// A floor's local graph as Boost sees it: the same nodes in the same numbering, the same edge costs.
struct BoostFloor {
    std::shared_ptr<const RouteIndex> index;
    BoostGraph graph;

    explicit BoostFloor(const Route& local) : index(local.searchIndex()), graph(index->handles.size()) {
        for (uint32_t u = 0; u < index->handles.size(); ++u) {
            for (uint32_t e = index->firstEdge[u]; e < index->firstEdge[u + 1]; ++e) {
                boost::add_edge(u, index->arcs[e].target, index->arcs[e].cost, graph);
            }
        }
    }
    std::vector<float> search(uint32_t source) const {
        std::vector<float> distance(boost::num_vertices(graph));
        std::vector<BoostGraph::vertex_descriptor> previous(boost::num_vertices(graph));
        boost::dijkstra_shortest_paths(graph, source,
                                       boost::predecessor_map(previous.data()).distance_map(distance.data()));
        return distance;
    }
};

struct World {
    Tulm::Route::RouteLocalClient client;
    Tulm::Route::RoutePoint start{"", floorName(0), {50.3, 0, 50.6}, 0};
    Tulm::Route::RoutePoint endAcross{"", floorName(kFloors - 1), {20.4, 0, 70.7}, 0};
    Tulm::Route::RoutePoint endWithin{"", floorName(0), {80.6, 0, 20.3}, 0};
    std::unique_ptr<BoostFloor> firstFloor, lastFloor;
    // The nodes each request searches from, by floor graph number.
    std::vector<uint32_t> acrossFirst, acrossLast, withinFirst;
    size_t startCandidates = 0, endCandidates = 0;
    bool costsEqual = true;
    bool found = true;

    World() {
        Tulm::Logger::install(new QuietLogger());
        Tulm::Route::RoutePathConfig config;
        config.searchAroundStart = true;
        config.searchAroundEnd = true;
        config.pathSearchRadius = kRadius;
        for (int k = 0; k < kFloors; ++k) {
            client.setArea(floorName(k), true);
            client.setPathConfig(config);
            for (int x = 0; x < kSide; ++x) {
                for (int z = 0; z < kSide; ++z) {
                    client.addNode(nodeName(x, z), {double(x), 0, double(z)}, 0, 0.0f);
                }
            }
        }
        for (int k = 0; k < kFloors; ++k) {
            client.setArea(floorName(k), false);
            for (int x = 0; x < kSide; ++x) {
                for (int z = 0; z < kSide; ++z) {
                    if (x + 1 < kSide) {
                        client.addEdge(nodeName(x, z), nodeName(x + 1, z), 0, 1.0, 1.0f, 1.0f);
                    }
                    if (z + 1 < kSide) {
                        client.addEdge(nodeName(x, z), nodeName(x, z + 1), 0, 1.0, 1.0f, 1.0f);
                    }
                }
            }
            for (int i = 0; i < kPortals; ++i) {
                const std::string portal = nodeName(10 * (i % 10) + 5, 30 + 40 * (i / 10));
                for (int other : {k - 1, k + 1}) {
                    if (other >= 0 && other < kFloors) {
                        client.addConnection(portal, portal, floorName(other), 7, 4.0, 1.0f);
                    }
                }
            }
            client.commitArea();
        }
        client.rebuild();

        const Router::Site& site = client.site();
        firstFloor = std::make_unique<BoostFloor>(*site.areas.at(floorName(0))->localGraph);
        lastFloor = std::make_unique<BoostFloor>(*site.areas.at(floorName(kFloors - 1))->localGraph);
        RouteLib::RouteService& service = client.service();
        found = client.request(start, endAcross).ok;
        startCandidates = service.startEdges.size();
        endCandidates = service.endEdges.size();
        acrossFirst = searchedFrom(service.startEdges, *firstFloor);
        acrossLast = searchedFrom(service.endEdges, *lastFloor);
        found = client.request(start, endWithin).ok && found;
        withinFirst = searchedFrom(service.startEdges, *firstFloor);

        // The same costs from a candidate node.
        Router::Node* node = firstFloor->index->handles[acrossFirst.front()];
        const Dijkstra::Result ours = site.areas.at(floorName(0))->dijkstra.search(node);
        const std::vector<float> theirs = firstFloor->search(acrossFirst.front());
        for (uint32_t v = 0; v < theirs.size(); ++v) {
            const std::optional<Dijkstra::Label> label = ours.find(firstFloor->index->handles[v]);
            if (!label || label->distance != theirs[v]) {
                costsEqual = false;
            }
        }
    }

    static std::vector<uint32_t> searchedFrom(const std::vector<RouteLib::EdgeCandidate>& candidates,
                                              const BoostFloor& floor) {
        std::set<uint32_t> nodes;
        for (const RouteLib::EdgeCandidate& c : candidates) {
            nodes.insert(floor.index->find(c.edge->from));
            nodes.insert(floor.index->find(c.edge->to));
        }
        return {nodes.begin(), nodes.end()};
    }

    // The caches as a rebuild leaves them: the areas' searches from their portals, nothing else. (Rebuilding
    // before every cold request would time the allocator's tidying of the old graphs with it.)
    void forgetSearches() {
        RouteLib::RouteService& service = client.service();
        service.searchCache.clear();
        for (auto& [name, area] : service.site.areas) {
            std::erase_if(area->searchCache, [&](const auto& entry) { return !area->portals.count(entry.first->id); });
        }
    }

    // One request, timed; cold with the caches as the last rebuild left them.
    double request(const Tulm::Route::RoutePoint& end, bool cold) {
        if (cold) {
            forgetSearches();
        }
        const auto t0 = Clock::now();
        const Tulm::Route::RouteResult r = client.request(start, end);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        found = found && r.ok;
        return seconds;
    }

    double floor(const std::vector<uint32_t>& first, const std::vector<uint32_t>& last) const {
        const auto t0 = Clock::now();
        for (uint32_t node : first) {
            benchmark::DoNotOptimize(firstFloor->search(node).data());
        }
        for (uint32_t node : last) {
            benchmark::DoNotOptimize(lastFloor->search(node).data());
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

World& world() {
    static World w;
    return w;
}

void counters(benchmark::State& state, const World& w, double ours, double theirs) {
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["candidates"] = double(w.startCandidates + w.endCandidates) / 2;
    state.counters["costs_equal"] = w.costsEqual ? 1 : 0;
    state.counters["found"] = w.found ? 1 : 0;
}

// Both sides in turn in every iteration.
void BM_RequestAcrossFloorsCold(benchmark::State& state) {
    World& w = world();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = w.request(w.endAcross, true);
        const double b = w.floor(w.acrossFirst, w.acrossLast);
        ours += a;
        theirs += b;
        state.SetIterationTime(a);
    }
    counters(state, w, ours, theirs);
    state.counters["searched_nodes"] = double(w.acrossFirst.size() + w.acrossLast.size());
}
BENCHMARK(BM_RequestAcrossFloorsCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_RequestAcrossFloorsWarm(benchmark::State& state) {
    World& w = world();
    w.request(w.endAcross, true);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = w.request(w.endAcross, false);
        ours += a;
        state.SetIterationTime(a);
    }
    theirs = w.floor(w.acrossFirst, w.acrossLast) * double(state.iterations());
    counters(state, w, ours, theirs);
}
BENCHMARK(BM_RequestAcrossFloorsWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_RequestWithinFloorCold(benchmark::State& state) {
    World& w = world();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = w.request(w.endWithin, true);
        const double b = w.floor(w.withinFirst, {});
        ours += a;
        theirs += b;
        state.SetIterationTime(a);
    }
    counters(state, w, ours, theirs);
    state.counters["searched_nodes"] = double(w.withinFirst.size());
}
BENCHMARK(BM_RequestWithinFloorCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_RequestWithinFloorWarm(benchmark::State& state) {
    World& w = world();
    w.request(w.endWithin, true);
    double ours = 0;
    for (auto _ : state) {
        const double a = w.request(w.endWithin, false);
        ours += a;
        state.SetIterationTime(a);
    }
    counters(state, w, ours, w.floor(w.withinFirst, {}) * double(state.iterations()));
}
BENCHMARK(BM_RequestWithinFloorWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The floor alone, for reference.
void BM_BoostPerCandidateNode(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.SetIterationTime(w.floor(w.acrossFirst, w.acrossLast));
    }
    counters(state, w, 0, 0);
}
BENCHMARK(BM_BoostPerCandidateNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
