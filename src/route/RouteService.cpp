/*
 * Prepares and holds the state that the path searches read: the edge candidates, area and position
 * of each request side, and the connection-type filter. Attaching a side replaces that side's
 * candidates and drops the paths of the previous search, so both sides must be attached before a
 * path search starts. The filter flags decide which edges a search may cross, and cached searches
 * hold only for the flags they were made under. Paths, candidates and caches refer to site nodes
 * by raw pointer, which ties their lifetime to the graphs.
 */
#include "route/RouteService.h"

#include <algorithm>

namespace RouteLib {

namespace {

// The search of one side; false when the configured search finds no edge.
bool attach(const Router::Area& area, const filament::math::float3& point, bool searchAround,
            std::vector<EdgeCandidate>& edges) {
    const Router::PathConfig& config = area.pathConfig;
    const float radius = config.pathSearchRadius;
    if (!searchAround) {
        EdgeCandidate nearest = area.findNearestEdge(point);
        if (!nearest.edge) {
            return false;
        }
        edges.push_back(std::move(nearest));
    } else {
        // The axis probes are only a first try: when all four meet nothing, the radius search
        // still runs.
        if (config.use4DirectionSearch) {
            edges = area.findEdgesIn4Directions(point, radius);
        }
        if (edges.empty()) {
            edges = area.findEdgesInRadius(point, radius);
        }
        if (edges.empty()) {
            return false;
        }
    }

    // The two sets must be equal, not merely overlap: for a point in region A alone, an attach
    // point in both A and B is dropped. A point outside every region skips this filter.
    if (config.checkRegion && !area.regions.empty()) {
        const std::set<std::string> inside = Router::polygonsContaining(area.regions, point);
        if (!inside.empty()) {
            std::erase_if(edges, [&](const EdgeCandidate& c) {
                return Router::polygonsContaining(area.regions, c.attachPoint) != inside;
            });
        }
    }
    if (config.checkLOS && !area.obstacles.empty()) {
        std::erase_if(edges, [&](const EdgeCandidate& c) { return area.isSegmentBlocked(c.point, c.attachPoint); });
    }
    // Nearest first; candidates at equal distance keep the order the search gave them.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const EdgeCandidate& a, const EdgeCandidate& b) { return a.distance < b.distance; });
    return true;
}

} // namespace

int RouteService::findStartEdges(const filament::math::float3& point, const std::string& areaName) {
    startEdges.clear();
    releaseTemporaryNodes();
    startArea = site.area(areaName, false);
    startPoint = point;
    if (!startArea || !attach(*startArea, point, startArea->pathConfig.searchAroundStart, startEdges)) {
        return 1;
    }
    return 0;
}

int RouteService::findEndEdges(const filament::math::float3& point, const std::string& areaName) {
    endEdges.clear();
    releaseTemporaryNodes();
    endArea = site.area(areaName, false);
    endPoint = point;
    if (!endArea || !attach(*endArea, point, endArea->pathConfig.searchAroundEnd, endEdges)) {
        return 2;
    }
    return 0;
}

void RouteService::setConnectionType(int32_t type) {
    anyTransit = type == 0;
    escalatorOnly = type == 1;
    elevatorOnly = type == 2;
    stairOnly = type == 3;
    searchCache.clear();
    site.searchCache.clear();
    // Recorded here so that the next local search sees matching flags and does not clear the cache
    // again.
    cachedFlags_ = filterFlags();
}

// Each restricted mode refuses two of the types 5, 6 and 7; type 1, for instance, passes in every
// mode. With all four flags clear, any edge that has a target passes.
bool RouteService::acceptsEdge(const RouteEdge& edge) const {
    if (!edge.to) {
        return false;
    }
    if (anyTransit) {
        return true;
    }
    const int32_t type = edge.transitType;
    if (type == 0) {
        return true;
    }
    if (escalatorOnly) {
        return type != 6 && type != 7;
    }
    if (elevatorOnly) {
        return type != 5 && type != 7;
    }
    if (stairOnly) {
        return type != 5 && type != 6;
    }
    return true;
}

// The filter captures this service and reads the flags when called, so it must not outlive the
// service.
Dijkstra::Filter RouteService::edgeFilter() const {
    return [this](const RouteEdge& edge) { return acceptsEdge(edge); };
}

int RouteService::filterFlags() const {
    // One bit per flag, so type 2 gives 4; the initial -1 of `cachedFlags_` matches no
    // combination.
    return int(anyTransit) | int(escalatorOnly) << 1 | int(elevatorOnly) << 2 | int(stairOnly) << 3;
}

void RouteService::rebuild() {
    // Must come first, while the nodes and edges being pointed to still exist.
    reset();
    site.rebuild();
}

void RouteService::reset() {
    startEdges.clear();
    endEdges.clear();
    startArea = nullptr;
    endArea = nullptr;
    releaseTemporaryNodes();
    searchCache.clear();
    // Local searches rebind only when the graph's address differs, so unbinding forces a fresh
    // bind even if a new graph reuses the old address.
    dijkstra_.bind(nullptr);
}

void RouteService::releaseTemporaryNodes() {
    // Path points hold raw pointers to these nodes, so the two are emptied together.
    paths.clear();
    temporaryNodes_.clear();
}

Router::Node* RouteService::temporaryNode(std::string id, const filament::math::float3& position) {
    // Held by unique_ptr so that node addresses stay valid while the vector grows.
    temporaryNodes_.push_back(std::make_unique<Router::Node>(Router::Node{std::move(id), 0, position, 0.0f, {}}));
    return temporaryNodes_.back().get();
}

Router::Area* RouteService::areaOf(const Router::Node* node) {
    if (!node) {
        return nullptr;
    }
    const std::string_view name = node->areaName();
    // Nearly every node of a path lies in one of the two request areas: no text to make for those.
    if (startArea && name == startArea->name) {
        return startArea;
    }
    if (endArea && name == endArea->name) {
        return endArea;
    }
    return site.area(std::string(name), false);
}

} // namespace RouteLib
