#pragma once

#include "route/Dijkstra.h"
#include "route/EdgeCandidate.h"
#include "route/NodeRoute.h"
#include "route/Path.h"
#include "route/Site.h"

#include <math/vec3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RouteLib {

// The path service behind the local route client: it owns the route site, attaches a request's start and end
// points to the route graph of their areas, and joins them by a path within one area or across areas, under the
// connection-type filter. One request at a time; main thread only.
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

    // The connection-type filter (setConnectionType sets all four).
    bool anyTransit = true;
    bool escalatorOnly = false;
    bool elevatorOnly = false;
    bool stairOnly = false;

    // Complete local searches of routeBetweenEdges by start node, made under the service's own filter. Entries
    // are dropped when the filter or the graphs change, and never served for another graph than their own.
    bool searchCacheEnabled = true;
    std::map<Router::Node*, Dijkstra::Result, std::less<>> searchCache;

    RouteService() = default;
    RouteService(const RouteService&) = delete;
    RouteService& operator=(const RouteService&) = delete;

    // Attaches the start point to the edges of its area as the area's settings say (the nearest edge, every edge
    // within the search radius, or the nearest edge met by each of four axis probes), then keeps only candidates
    // in the point's regions and with a clear line of sight when the area checks those. 0 when the search found
    // an edge, also if the filters then left none; 1 when it found none (or the area does not exist).
    int findStartEdges(const filament::math::float3& point, const std::string& areaName);
    // The same for the end point, with the end's settings; 0 or 2.
    int findEndEdges(const filament::math::float3& point, const std::string& areaName);

    // Sets the four filter flags from a connection type (0 any, 1 escalator only, 2 elevator only, 3 stair only;
    // any other value clears all four) and drops every cached search that was filtered by the old flags.
    void setConnectionType(int32_t type);
    // The filter: refuses an edge without a target, and under a connection type the transit types it excludes.
    bool acceptsEdge(const RouteEdge& edge) const;
    Dijkstra::Filter edgeFilter() const;

    // Rebuilds the site's search graphs and forgets everything that referred to the old ones.
    void rebuild();
    // Forgets the candidates, the paths, the temporary nodes and the cached searches: everything that points into
    // the site's nodes and edges. Call before the site's nodes go.
    void reset();

    // Joins every start candidate to every end candidate within the start area (the areas being the same) and
    // ranks the paths by length; the best is finished to leave obstacles cleanly. 0 when at least one path was
    // found, 256 when none was.
    int findPaths();
    // Joins the start to the end across areas over the site's global graph, with temporary nodes for the two
    // points and their attach points, expands each hop within an area into its local path and stores the one
    // path, finished. 0 when the end was reached, 256 when not. The global graph and the caches are left as they
    // were; the temporary nodes stay alive (for `paths`) until the next search, `rebuild` or `reset`.
    int findPathsGlobal();

    // Joins two candidates in a local graph: the cheapest of the four ways from an end node of s's edge to an end
    // node of q's edge, with the node path of that way. No route (empty nodes) when a node distance is missing;
    // when every way is forbidden by the edges' direction weights, way 0 at the largest cost.
    NodeRoute routeBetweenEdges(const ::Route& graph, const EdgeCandidate& s, const EdgeCandidate& q,
                                const Dijkstra::Filter& filter);
    // Moves the first path's end points out of obstacles and its area changes away from the change, as the areas'
    // settings say.
    void finishBestPath();
    // Empties `paths` and frees the temporary nodes of the last search across areas, which its points refer to.
    void releaseTemporaryNodes();

private:
    const Dijkstra::Result& localSearch(const ::Route& graph, Router::Node* start, const Dijkstra::Filter& filter,
                                        Dijkstra::Result& scratch);
    Router::Area* areaOf(const Router::Node* node);
    Router::Node* temporaryNode(std::string id, const filament::math::float3& position);
    int filterFlags() const;

    Dijkstra dijkstra_; // the local searches of routeBetweenEdges
    int cachedFlags_ = -1;
    std::vector<std::unique_ptr<Router::Node>> temporaryNodes_;
};

} // namespace RouteLib
