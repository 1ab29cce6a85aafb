#pragma once

#include "route/Dijkstra.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Router {
struct Node;
}

// One directed edge of a search graph, stored by value in its source node's edge map.
struct RouteEdge {
    Router::Node* to = nullptr; // the neighbour: the same handle as the entry's key
    float length = 0.0f;        // the edge's length; negative for a portal shortcut
    float factor = 1.0f;        // multiplied with the length in the cost
    int32_t transitType = 0;    // read by the connection-type filter
};

// A node of a search graph: the handle it stands for, the cost added to every edge leaving it, and its edges by
// neighbour (at most one per ordered pair).
struct RouteNode {
    Router::Node* node = nullptr;
    float weight = 0.0f;
    std::map<Router::Node*, RouteEdge, std::less<>> edges;
};

// The compact, read-only form of a graph that searches run on: every node of the table and every edge target,
// numbered in ascending handle order, with each node's edges in ascending target order.
struct RouteIndex {
    static constexpr uint32_t kNone = UINT32_MAX;

    std::vector<Router::Node*> handles; // by number, ascending
    std::vector<uint32_t> firstEdge;    // by number, then one past the last edge
    // By edge: the number of its `to` and Dijkstra::costOf of the edge and its source, side by side, as a search
    // reads both of every edge it relaxes.
    struct Arc {
        uint32_t target;
        float cost;
    };
    std::vector<Arc> arcs;
    // By edge: a copy of the record, for filters. Copies, since filters read them edge by edge as the search goes,
    // and the records themselves lie scattered over the graph's maps.
    std::vector<RouteEdge> edges;

    // The number of a handle, kNone when the index does not hold it.
    uint32_t find(const Router::Node* node) const;
};

// A searchable directed graph: a table from node handle (not owned) to its RouteNode, ordered by handle; that order
// decides iteration and the ties of searches. Built once per rebuild and then only read, apart from the few
// temporary nodes a search across areas adds.
class Route {
public:
    using NodeTable = std::map<Router::Node*, RouteNode, std::less<>>;

    // One element of a path: a node and the length of the graph edge from it back to the step before.
    struct Step {
        Router::Node* node = nullptr;
        float length = 0.0f;
    };

    uint64_t nodeCount() const { return nodes_.size(); }
    const NodeTable& nodeTable() const { return nodes_; }

    // The record of a handle, or null. The changing form may be used to edit the record, so it drops the index.
    RouteNode* routeNode(const Router::Node* node);
    const RouteNode* routeNode(const Router::Node* node) const;

    // Takes the record when the handle is absent; a present entry stays.
    void insertNode(Router::Node* node, RouteNode record);
    // Adds {node, weight, no edges} when the handle is absent; a present entry keeps its weight.
    void addNode(Router::Node* node, float weight);
    // Gives `from` an edge to `to` unless it has one (the first edge of an ordered pair wins); with `bothWays` the
    // same for to -> from. False, changing nothing, when `from` (or, with `bothWays`, `to`) is not in the graph.
    bool addEdge(Router::Node* from, Router::Node* to, bool bothWays, int32_t transitType, float length, float factor);
    bool addEdge(Router::Node* from, Router::Node* to, const RouteEdge& edge, bool bothWays);

    // The node path from `start` to `goal` over `result`, a search from `start` (from `goal` when `reversed`). The
    // list runs start to goal; each step after the first carries the length of its own edge back to its
    // predecessor (0 when it has none). start = goal gives two steps of the start; an unlabelled goal gives the
    // start and the goal, both with length 0.
    std::vector<Step> buildPath(Router::Node* start, Router::Node* goal, const Dijkstra::Result& result,
                                bool reversed = false) const;

    // The compact form searches run on, made on first use after a change and shared with the results made on it.
    std::shared_ptr<const RouteIndex> searchIndex() const;

private:
    NodeTable nodes_;
    mutable std::shared_ptr<const RouteIndex> index_;
};
