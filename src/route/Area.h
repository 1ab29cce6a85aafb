#pragma once

#include "route/Dijkstra.h"
#include "route/Edge.h"
#include "route/EdgeCandidate.h"
#include "route/Geometry.h"
#include "route/Node.h"
#include "route/PathConfig.h"
#include "route/Route.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Router {

// One area of a route site (a stage): its route-graph nodes and edges, its obstacle and region polygons, its path
// settings, and the search graph built from them. Node and edge links are plain pointers that stay valid until
// the area's graph is cleared. Main thread only.
struct Area {
    explicit Area(std::string name) : name(std::move(name)) {}
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    std::string name;
    std::map<std::string, std::unique_ptr<Node>> nodes; // by node id
    std::map<std::string, Node*> portals;               // nodes that are ends of connections; filled by rebuilds
    std::vector<std::unique_ptr<Edge>> edges;           // in insertion order
    PolygonSet obstacles;                               // a path segment may not cross their outline
    PolygonSet regions;                                 // an endpoint only attaches to edges in its own region
    PathConfig pathConfig;
    std::unique_ptr<Route> localGraph; // none until the first rebuild
    bool searchCacheEnabled = true;
    Dijkstra dijkstra; // bound to localGraph by rebuilds
    std::map<Node*, Dijkstra::Result, std::less<>> searchCache;

    // Reads an area object of the site JSON, replacing the area's contents. False, with a log line, on bad input;
    // the area is then left empty.
    bool read(const nlohmann::json& value);

    Node* findNode(const std::string& id) const;
    // A new node stored under `id`; null, changing nothing, when the id exists.
    Node* addNode(const std::string& id, int32_t nodeType, float x, float y, float z, float weight);
    // A new edge between the nodes of the two ids, appended to `edges` (the nodes' own lists are not touched).
    // Null, adding nothing, when either id names no node: an edge without both ends could be neither searched
    // nor attached to.
    Edge* addEdge(const std::string& fromId, const std::string& toId, int32_t linkType, float width, float weight,
                  float weight_1);
    // Deletes every node and edge, and with them the search graph, its cache and the portals that referred to
    // them. Obstacles, regions and settings stay.
    void clearGraph();

    // The search of the local graph from `start`, kept per start node while the cache is enabled. Only unfiltered
    // searches are kept, so a cached result never stands for a filtered one.
    Dijkstra::Result search(Node* start, const Dijkstra::Filter& filter = {});

    // Whether the ground segment from-to is blocked: it leaves the first region containing `from`, or crosses an
    // obstacle (those containing `from`, and those named like a region containing it, excepted while `from` is
    // inside an obstacle). Nothing blocks in an area without obstacles. `crossing` receives the blocking side's
    // (t, u).
    bool isSegmentBlocked(const float3& from, const float3& to, Crossing* crossing = nullptr) const;

    // Whether the ground segment from-to crosses a side of an obstacle: the first side met, in name order of the
    // obstacles and vertex order of their sides, with 0.001 < t < 0.999 and 0 <= u <= 1 decides, and gives its
    // (t, u) to `crossing`. Regions play no part, nor does an obstacle holding `from`.
    bool crossesObstacle(const float3& from, const float3& to, Crossing* crossing = nullptr) const;

    // The edge nearest to `point` whose attach segment is not blocked, with no radius limit; the earlier edge wins
    // a tie. The empty candidate when none qualifies.
    RouteLib::EdgeCandidate findNearestEdge(const float3& point) const;
    // Every unblocked edge within `radius` (0 or less: no limit) whose attach point lies in the point's region,
    // nearest first.
    std::vector<RouteLib::EdgeCandidate> findEdgesInRadius(const float3& point, float radius) const;
    // The nearest edge met by each of four axis-parallel probes of length `radius` (+z, -z, +x, -x), in probe
    // order; `distance` is measured along the probe.
    std::vector<RouteLib::EdgeCandidate> findEdgesIn4Directions(const float3& point, float radius) const;
};

} // namespace Router
