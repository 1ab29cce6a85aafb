#pragma once

#include "route/EdgeCandidate.h"
#include "route/Path.h"
#include "route/Site.h"

#include <math/vec3.h>

#include <string>
#include <vector>

namespace RouteLib {

// The path service behind the local route client: it owns the route site, attaches a request's start and end
// points to the route graph of their areas and keeps the candidates for the path search that follows. One request
// at a time; main thread only.
class RouteService {
public:
    Router::Site site;

    filament::math::float3 startPoint{0.0f};
    filament::math::float3 endPoint{0.0f};
    Router::Area* startArea = nullptr; // not owned
    Router::Area* endArea = nullptr;   // not owned
    std::vector<EdgeCandidate> startEdges;
    std::vector<EdgeCandidate> endEdges;
    std::vector<Path> paths; // the paths of the last search, best first

    // Attaches the start point to the edges of its area as the area's settings say (the nearest edge, every edge
    // within the search radius, or the nearest edge met by each of four axis probes), then keeps only candidates
    // in the point's regions and with a clear line of sight when the area checks those. 0 when the search found
    // an edge, also if the filters then left none; 1 when it found none (or the area does not exist).
    int findStartEdges(const filament::math::float3& point, const std::string& areaName);
    // The same for the end point, with the end's settings; 0 or 2.
    int findEndEdges(const filament::math::float3& point, const std::string& areaName);
};

} // namespace RouteLib
