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
    std::stable_sort(edges.begin(), edges.end(),
                     [](const EdgeCandidate& a, const EdgeCandidate& b) { return a.distance < b.distance; });
    return true;
}

} // namespace

int RouteService::findStartEdges(const filament::math::float3& point, const std::string& areaName) {
    startEdges.clear();
    paths.clear();
    startArea = site.area(areaName, false);
    startPoint = point;
    if (!startArea || !attach(*startArea, point, startArea->pathConfig.searchAroundStart, startEdges)) {
        return 1;
    }
    return 0;
}

int RouteService::findEndEdges(const filament::math::float3& point, const std::string& areaName) {
    endEdges.clear();
    paths.clear();
    endArea = site.area(areaName, false);
    endPoint = point;
    if (!endArea || !attach(*endArea, point, endArea->pathConfig.searchAroundEnd, endEdges)) {
        return 2;
    }
    return 0;
}

} // namespace RouteLib
