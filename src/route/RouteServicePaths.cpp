// The path search within one area and the finishing of a found path.
#include "route/RouteService.h"

#include <algorithm>
#include <cfloat>

namespace RouteLib {

namespace {

using filament::math::float3;

// A candidate's endpoint closer to its edge than this stands on the edge: no attach point of its own.
constexpr float kOnEdge = 0.00001f;

float back(const EdgeCandidate& c) {
    return c.t * c.edgeLength;
}

float fwd(const EdgeCandidate& c) {
    return (1.0f - c.t) * c.edgeLength;
}

float approach(const EdgeCandidate& c) {
    return length(c.point - c.attachPoint);
}

PathPoint freePoint(const float3& pos, Router::Area* area, const std::string& region) {
    return {pos, area, region, 0.0f, nullptr};
}

// Sums the segments whose two points lie in one area; hops between areas do not count.
float lengthWithinAreas(const std::vector<PathPoint>& points) {
    float total = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i].area == points[i + 1].area) {
            total += length(points[i + 1].pos - points[i].pos);
        }
    }
    return total;
}

// `point` moved toward `anchor` until it is `back` away from where it was, or onto `anchor` when they are no
// farther apart than that.
float3 stepToward(const float3& point, const float3& anchor, float back) {
    const float d = length(point - anchor);
    if (!(back < d) || d <= 0.0f) {
        return anchor;
    }
    return anchor + (point - anchor) * ((d - back) / d);
}

} // namespace

const Dijkstra::Result& RouteService::localSearch(const ::Route& graph, Router::Node* start,
                                                  const Dijkstra::Filter& filter, Dijkstra::Result& scratch) {
    if (dijkstra_.graph() != &graph) {
        dijkstra_.bind(&graph);
    }
    if (!searchCacheEnabled) {
        scratch = dijkstra_.search(start, filter);
        return scratch;
    }
    // Entries are the results of one filter: a change of the flags (made past setConnectionType) voids them all.
    if (cachedFlags_ != filterFlags()) {
        searchCache.clear();
        cachedFlags_ = filterFlags();
    }
    if (const auto it = searchCache.find(start); it != searchCache.end() && it->second.searchedOn(graph)) {
        return it->second;
    }
    return searchCache.insert_or_assign(start, dijkstra_.search(start, filter)).first->second;
}

NodeRoute RouteService::routeBetweenEdges(const ::Route& graph, const EdgeCandidate& s, const EdgeCandidate& q,
                                          const Dijkstra::Filter& filter) {
    NodeRoute route;
    if (!s.edge || !q.edge || !s.edge->from || !s.edge->to || !q.edge->from || !q.edge->to) {
        return route;
    }
    const Router::Edge& e = *s.edge;
    const Router::Edge& f = *q.edge;
    // Both results stay in place while the other is made: map entries do not move.
    Dijkstra::Result scratchFrom, scratchTo;
    const Dijkstra::Result& fromSearch = localSearch(graph, e.from, filter, scratchFrom);
    const Dijkstra::Result& toSearch = localSearch(graph, e.to, filter, scratchTo);
    auto distance = [](const Dijkstra::Result& result, const Router::Node* node) {
        const std::optional<Dijkstra::Label> label = result.find(node);
        return label ? label->distance : FLT_MAX;
    };
    const float d[4] = {distance(fromSearch, f.from), distance(fromSearch, f.to), distance(toSearch, f.from),
                        distance(toSearch, f.to)};
    const float sum = d[0] + d[1] + d[2] + d[3];
    if (sum < 0.0f || !(sum < FLT_MAX)) {
        return route;
    }

    struct Way {
        Router::Node* from;
        Router::Node* to;
        float weightStart, weightEnd; // both must be > 0
        float cost;
    };
    const Way ways[4] = {
        {e.from, f.from, e.weight_1, f.weight, d[0] + back(s) * e.weight_1 + back(q) * f.weight},
        {e.from, f.to, e.weight_1, f.weight_1, d[1] + back(s) * e.weight_1 + fwd(q) * f.weight_1},
        {e.to, f.from, e.weight, f.weight, d[2] + fwd(s) * e.weight + back(q) * f.weight},
        {e.to, f.to, e.weight, f.weight_1, d[3] + fwd(s) * e.weight + fwd(q) * f.weight_1},
    };
    int chosen = 0;
    float best = FLT_MAX;
    for (int k = 0; k < 4; ++k) {
        const float cost = ways[k].weightStart > 0.0f && ways[k].weightEnd > 0.0f ? ways[k].cost : FLT_MAX;
        if (cost < best) {
            best = cost;
            chosen = k;
        }
    }
    const Way& way = ways[chosen];
    route.nodes = graph.buildPath(way.from, way.to, chosen < 2 ? fromSearch : toSearch);
    route.cost = best;
    return route;
}

int RouteService::findPaths() {
    releaseTemporaryNodes();
    if (!startArea || !startArea->localGraph) {
        return 256;
    }
    const ::Route& graph = *startArea->localGraph;
    const Dijkstra::Filter filter = edgeFilter();
    Router::Area* const area = startArea;
    for (const EdgeCandidate& s : startEdges) {
        if (!s.edge) {
            continue;
        }
        for (const EdgeCandidate& q : endEdges) {
            if (!q.edge) {
                continue;
            }
            const Router::Edge& e = *s.edge;
            Path path;
            if (s.edge == q.edge && ((e.weight > 0.0f && s.t < q.t) || (e.weight_1 > 0.0f && q.t < s.t))) {
                // Both on one edge, in a direction it may be travelled: no search needed.
                const float straight = length(q.point - s.point);
                if (area->crossesObstacle(s.point, q.point) || straight > 2.0f * area->pathConfig.pathSearchRadius) {
                    path.points = {freePoint(s.point, startArea, s.pointRegion),
                                   freePoint(s.attachPoint, startArea, s.attachRegion),
                                   freePoint(q.attachPoint, endArea, q.attachRegion),
                                   freePoint(q.point, endArea, q.pointRegion)};
                    path.distance = approach(s) + length(s.attachPoint - q.attachPoint) + approach(q);
                } else {
                    path.points = {
                        freePoint(s.point, startArea, s.pointRegion), freePoint(s.point, startArea, s.pointRegion),
                        freePoint(q.point, endArea, q.pointRegion), freePoint(q.point, endArea, q.pointRegion)};
                    path.distance = straight;
                }
                paths.push_back(std::move(path));
                continue;
            }

            const NodeRoute route = routeBetweenEdges(graph, s, q, filter);
            // A pair whose every way is forbidden by the edges' direction weights is no route, whatever nodes
            // the search left.
            if (route.nodes.empty() || !(route.cost < FLT_MAX)) {
                continue;
            }
            path.points.reserve(route.nodes.size() + 4);
            path.points.push_back(freePoint(s.point, startArea, s.pointRegion));
            if (s.distance > kOnEdge) {
                path.points.push_back(freePoint(s.attachPoint, startArea, s.attachRegion));
            }
            for (const ::Route::Step& step : route.nodes) {
                if (step.length >= 0.0f) {
                    path.points.push_back({step.node->pos, areaOf(step.node), {}, 0.0f, step.node});
                }
            }
            if (q.distance > kOnEdge) {
                path.points.push_back(freePoint(q.attachPoint, endArea, q.attachRegion));
            }
            path.points.push_back(freePoint(q.point, endArea, q.pointRegion));
            // The approach legs count once more inside the sum: the ranking is made on this length.
            path.distance = approach(s) + approach(q) + lengthWithinAreas(path.points);
            paths.push_back(std::move(path));
        }
    }
    std::stable_sort(paths.begin(), paths.end(), [](const Path& a, const Path& b) { return a.distance < b.distance; });
    if (paths.empty()) {
        return 256;
    }
    finishBestPath();
    return 0;
}

void RouteService::finishBestPath() {
    if (paths.empty()) {
        return;
    }
    std::vector<PathPoint>& p = paths.front().points;
    const size_t n = p.size();
    if (n < 2) {
        return;
    }
    // An end point inside an obstacle moves along its leg to `stepBackDist` short of the obstacle's outline.
    auto leaveObstacle = [](PathPoint& end, const PathPoint& neighbour) {
        Router::Crossing crossing;
        if (!end.area || !neighbour.area->crossesObstacle(neighbour.pos, end.pos, &crossing)) {
            return;
        }
        const float3 v = crossing.first * (end.pos - neighbour.pos);
        const float l = length(v);
        const float b = end.area->pathConfig.stepBackDist;
        end.pos = b < l && l > 0.0f ? neighbour.pos + v * ((l - b) / l) : neighbour.pos;
    };
    if (startArea && startArea->pathConfig.startPointInObject && p[1].area) {
        leaveObstacle(p[0], p[1]);
    }
    if (endArea && endArea->pathConfig.endPointInObject && p[n - 2].area) {
        leaveObstacle(p[n - 1], p[n - 2]);
    }
    // Where the path changes area, the last point before and the first after the change step back along their
    // own area's side of the path.
    for (size_t i = 1; i + 1 < n; ++i) {
        Router::Area* a = p[i].area;
        if (!a || !a->pathConfig.stepBackOnTransition) {
            continue;
        }
        const float b = a->pathConfig.stepBackDist;
        if (p[i - 1].area == a && p[i + 1].area != a) {
            p[i].pos = stepToward(p[i].pos, p[i - 1].pos, b);
        } else if (p[i - 1].area != a && p[i + 1].area == a) {
            p[i].pos = stepToward(p[i].pos, p[i + 1].pos, b);
        }
    }
}

} // namespace RouteLib
