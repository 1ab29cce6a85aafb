// The path search across areas, over the site's global graph of portals.
#include "route/RouteService.h"

#include "Tulm/Core/Logger.h"

#include <cfloat>

namespace RouteLib {

namespace {

using filament::math::float3;

// For one call the site searches a copy of its global graph that carries the call's temporary nodes and links;
// the graph it had comes back when the call ends, so nothing of the call can stay in it or in its cache.
class CallGraph {
public:
    explicit CallGraph(Router::Site& site) : site_(site), kept_(std::move(site.globalGraph)) {
        site_.globalGraph = std::make_unique<::Route>(*kept_);
    }
    ~CallGraph() {
        site_.globalGraph = std::move(kept_);
        site_.dijkstra.bind(site_.globalGraph.get());
    }
    CallGraph(const CallGraph&) = delete;
    CallGraph& operator=(const CallGraph&) = delete;

    ::Route& graph() { return *site_.globalGraph; }

    // A temporary link: both ways, transit type 0 and factor 1, so that no connection-type filter refuses it.
    void link(Router::Node* a, Router::Node* b, float length) { graph().addEdge(a, b, true, 0, length, 1.0f); }

private:
    Router::Site& site_;
    std::unique_ptr<::Route> kept_;
};

void logSteps(const char* label, const std::vector<::Route::Step>& steps) {
    for (const ::Route::Step& step : steps) {
        const float3& p = step.node->pos;
        Tulm::Logger::debug("{} Node {} : {}, ({}, {}, {})", label, step.node->id, step.length, p.x, p.y, p.z);
    }
}

} // namespace

int RouteService::findPathsGlobal() {
    releaseTemporaryNodes();
    if (!startArea || !endArea || !site.globalGraph) {
        return 256;
    }
    CallGraph call(site);
    ::Route& global = call.graph();

    // One side of the request: its point's node, joined to every candidate edge (through a split node where the
    // candidate lies inside the edge), and each end node of those edges joined to the area's connection nodes by
    // its local distance to them (negative on the start side, as the global graph's shortcuts are).
    auto joinSide = [&](Router::Area& area, const float3& point, const std::vector<EdgeCandidate>& candidates,
                        const char* pointName, const char* splitName, const std::vector<Router::Node*>& connectionNodes,
                        float sign) {
        Router::Node* end = temporaryNode(area.name + pointName, point);
        global.addNode(end, 0.0f);
        for (const EdgeCandidate& c : candidates) {
            if (!c.edge || !c.edge->from || !c.edge->to) {
                continue;
            }
            Router::Edge& e = *c.edge;
            global.addNode(e.from, 0.0f);
            global.addNode(e.to, 0.0f);
            if (c.t > 0.0f && c.t < 1.0f) {
                Router::Node* split = temporaryNode(area.name + splitName, c.attachPoint);
                global.addNode(split, 0.0f);
                call.link(end, split, c.distance);
                call.link(split, e.from, c.t * c.edgeLength);
                call.link(split, e.to, (1.0f - c.t) * c.edgeLength);
            } else if (c.t == 0.0f) {
                call.link(end, e.from, c.distance);
            } else if (c.t == 1.0f) {
                call.link(end, e.to, c.distance);
            }
            for (Router::Node* x : {e.from, e.to}) {
                const Dijkstra::Result reached = area.search(x);
                for (Router::Node* k : connectionNodes) {
                    const std::optional<Dijkstra::Label> label = reached.find(k);
                    if (label && label->distance >= 0.0f && label->distance != FLT_MAX) {
                        call.link(x, k, sign * label->distance);
                    }
                }
            }
        }
        return end;
    };

    // The start leaves its area through the nodes its connections start from. The end is entered through the
    // nodes that connections into its area arrive at, and, as before, the ones its own connections start from
    // (with two-way connections the two are the same nodes): a connection that only leads into the end's area
    // must be usable too.
    auto leaving = [&](const Router::Area& area) {
        std::vector<Router::Node*> nodes;
        if (const auto it = site.connections.find(area.name); it != site.connections.end()) {
            for (const Router::Edge& k : it->second) {
                if (k.from) {
                    nodes.push_back(k.from);
                }
            }
        }
        return nodes;
    };
    std::vector<Router::Node*> entering = leaving(*endArea);
    for (const auto& [name, list] : site.connections) {
        for (const Router::Edge& k : list) {
            if (k.from && k.to && areaOf(k.to) == endArea) {
                entering.push_back(k.to);
            }
        }
    }
    Router::Node* const s =
        joinSide(*startArea, startPoint, startEdges, ":startPoint", ":sp", leaving(*startArea), -1.0f);
    Router::Node* const t = joinSide(*endArea, endPoint, endEdges, ":endPoint", ":ep", entering, 1.0f);

    site.dijkstra.bind(&global);
    const Dijkstra::Result reached = site.search(s, edgeFilter());
    site.searchCache.erase(s);
    const std::optional<Dijkstra::Label> goal = reached.find(t);
    if (reached.empty() || !goal || goal->distance == FLT_MAX) {
        return 256;
    }
    const std::vector<::Route::Step> steps = global.buildPath(s, t, reached);

    // Each hop within one area becomes that area's local path; a hop between areas, or from or to a temporary
    // node (which lies in no local graph), stays as it is.
    std::vector<::Route::Step> local{steps.front()};
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        Router::Node* const from = steps[i].node;
        Router::Node* const to = steps[i + 1].node;
        Router::Area* const a = areaOf(from);
        Router::Area* const b = areaOf(to);
        bool expanded = false;
        if (a && a == b && a->localGraph && a->localGraph->routeNode(from) && a->localGraph->routeNode(to)) {
            const Dijkstra::Result hop = a->search(from);
            const std::optional<Dijkstra::Label> label = hop.find(to);
            if (label && label->distance != 0.0f && label->distance != FLT_MAX) {
                const std::vector<::Route::Step> way = a->localGraph->buildPath(from, to, hop);
                local.insert(local.end(), way.begin(), way.end());
                expanded = true;
            }
        }
        if (!expanded) {
            local.push_back(steps[i + 1]);
        }
    }
    logSteps("Global", steps);
    logSteps("Local", local);

    Path path;
    for (size_t i = 0; i < local.size(); ++i) {
        Router::Node* const node = local[i].node;
        if (i + 1 < local.size() && local[i + 1].node->id == node->id) {
            continue; // a node repeated: its last occurrence stands
        }
        path.points.push_back({node->pos, areaOf(node), {}, 0.0f, node});
    }
    for (const PathPoint& point : path.points) {
        Tulm::Logger::debug("foundPath Node {} : {}, ({}, {}, {})", point.node->id, point.segmentLength, point.pos.x,
                            point.pos.y, point.pos.z);
    }
    float total = 0.0f;
    for (size_t j = 0; j + 1 < path.points.size(); ++j) {
        PathPoint& next = path.points[j + 1];
        next.segmentLength = length(next.pos - path.points[j].pos);
        if (path.points[j].area == next.area) {
            total += next.segmentLength;
        }
    }
    path.distance = total;
    paths.push_back(std::move(path));
    Tulm::Logger::debug("totalDist : {})", total);
    finishBestPath();
    return 0;
}

} // namespace RouteLib
