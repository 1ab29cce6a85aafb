/*
 * Keeps an area's route graph and answers searches and blocking tests on it. The node map and edge
 * list own their objects, while edges, portals and cached searches refer to nodes by plain
 * pointer. Adding a node or edge changes neither the search graph nor the cache.
 */
#include "route/Area.h"

namespace Router {

Node* Area::findNode(const std::string& id) const {
    const auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : it->second.get();
}

Node* Area::addNode(const std::string& id, int32_t nodeType, float x, float y, float z, float weight) {
    auto [it, added] = nodes.try_emplace(id);
    if (!added) {
        return nullptr;
    }
    it->second = std::make_unique<Node>(Node{id, nodeType, {x, y, z}, weight, {}});
    return it->second.get();
}

Edge* Area::addEdge(const std::string& fromId, const std::string& toId, int32_t linkType, float width, float weight,
                    float weight_1) {
    Node* from = findNode(fromId);
    Node* to = findNode(toId);
    if (!from || !to) {
        return nullptr;
    }
    edges.push_back(std::make_unique<Edge>(Edge{{}, from, to, linkType, weight, weight_1, width}));
    return edges.back().get();
}

void Area::clearGraph() {
    // Whatever points at nodes or at the search graph goes first: the search is unbound before its
    // graph is destroyed, and edges go before the nodes they link.
    searchCache.clear();
    portals.clear();
    dijkstra.bind(nullptr);
    localGraph.reset();
    edges.clear();
    nodes.clear();
}

Dijkstra::Result Area::search(Node* start, const Dijkstra::Filter& filter) {
    const bool cached = searchCacheEnabled && !filter;
    if (cached) {
        if (const auto it = searchCache.find(start); it != searchCache.end()) {
            return it->second;
        }
    }
    Dijkstra::Result result = dijkstra.search(start, filter);
    if (cached) {
        searchCache.emplace(start, result);
    }
    return result;
}

bool Area::isSegmentBlocked(const float3& from, const float3& to, Crossing* crossing) const {
    if (obstacles.empty()) {
        return false;
    }
    const std::set<std::string> inObstacles = polygonsContaining(obstacles, from);
    const std::set<std::string> inRegions = polygonsContaining(regions, from);
    // The set is sorted, so with overlapping regions the first name decides.
    if (!inRegions.empty() && crossesOutline(regions.at(*inRegions.begin()), from, to, crossing)) {
        return true;
    }
    for (const auto& [name, polygon] : obstacles) {
        // Starting inside obstacle A and region B skips the obstacles named A and B but still
        // tests C. Starting in region B alone skips none, so an obstacle named B can block.
        if (!inObstacles.empty() && (inObstacles.count(name) || inRegions.count(name))) {
            continue;
        }
        if (crossesOutline(polygon, from, to, crossing)) {
            return true;
        }
    }
    return false;
}

bool Area::crossesObstacle(const float3& from, const float3& to, Crossing* crossing) const {
    for (const auto& [name, polygon] : obstacles) {
        if (crossesOutline(polygon, from, to, crossing)) {
            return true;
        }
    }
    return false;
}

} // namespace Router
