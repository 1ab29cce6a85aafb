#pragma once

#include "route/RadixQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Router {
struct Node;
}
struct RouteEdge;
struct RouteIndex;
class Route;

// Single-source shortest paths over one search graph, with an optional edge filter. Plain Dijkstra: a radix queue
// of (distance, node) keys whose smallest comes out first, equal distances by the smaller node handle; no
// decrease-key (a node is pushed once per improvement and stale pairs are passed over when popped), and
// only a strictly smaller distance replaces a label, so of two equal paths the one found first stays. There is no
// goal: every node reachable through edges the filter lets pass gets a label.
//
// The search runs on the graph's compact index (Route::searchIndex), in which nodes are numbered in handle order,
// so numbers compare as handles do. One search at a time per instance; main thread only.
class Dijkstra {
public:
    struct Label {
        float distance = 0.0f;            // cost of the best path found from the start
        Router::Node* previous = nullptr; // the node that path arrives from; the start's is the start itself
    };

    // The labels of one search, one per node reached, by node handle. Copies are cheap to look into and share the
    // graph index they were made on.
    class Result {
    public:
        std::optional<Label> find(const Router::Node* node) const;
        bool contains(const Router::Node* node) const { return find(node).has_value(); }
        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        // Every label in ascending handle order.
        std::vector<std::pair<Router::Node*, Label>> labels() const;
        // Whether the result was made on the graph as it stands now (a result of a start outside the graph never
        // was): a cache keyed by node serves no result of an older graph, even at a reused node address.
        bool searchedOn(const Route& graph) const;

    private:
        friend class Dijkstra;
        std::shared_ptr<const RouteIndex> index_;
        // By node number, side by side as a search reads and writes both: the distance, meaningful where
        // previous is set, and the node it arrives from, kNone where unlabelled.
        struct Slot {
            float distance;
            uint32_t previous;
        };
        std::vector<Slot> slots_;
        Router::Node* loose_ = nullptr;  // a start outside the graph: the result's only label
        size_t count_ = 0;
    };

    // A predicate on a graph edge; empty lets every edge pass.
    using Filter = std::function<bool(const RouteEdge&)>;

    // Searches `graph` from now on (not owned). Forgets the memo, which belonged to the previous graph.
    void bind(const Route* graph);
    const Route* graph() const { return graph_; }

    // With `memoEnabled`, `search` keeps each result under its start node and answers a later search from the same
    // node with a copy. Every search of the route finder runs with it off.
    bool memoEnabled = false;
    std::map<Router::Node*, Result, std::less<>> memo;

    // |length x factor| + the weight of `from`, for from's edge to `to`; the largest float when there is none.
    float edgeCost(const Router::Node* from, const Router::Node* to) const;
    float heuristic(const Router::Node*, const Router::Node*) const { return 0.0f; }
    // The handle is set and the graph holds it.
    bool isExpandable(const Router::Node* node) const;

    // Labels every node reachable from `start`. A start that the graph does not hold gets only its own label.
    Result search(Router::Node* start, const Filter& filter = {});

    // The cost of an edge of `length` and `factor` leaving a node of `weight`. A node weight may be negative (the
    // global graph takes weights as stored), and a negative cost would keep a search without a closed set from
    // ending, so costs below 0 count as 0.
    static float costOf(float length, float factor, float weight);

private:
    Result run(Router::Node* start, const Filter& filter);

    const Route* graph_ = nullptr;
    RadixQueue queue_; // kept between searches for its buckets' capacity
};
