/*
 * Answers route requests from a site held in memory. A caller picks an area with setArea, sets its
 * config, picks a layer before adding polygons, and adds nodes before the edges and connections
 * that name them; commitArea then hands the gathered connections to the site. Edits only mark the
 * state dirty, and the costly rebuild waits for rebuild() or the next request(). A request finds
 * candidate edges at both ends, searches within one area or across areas, and copies the first
 * path into the result.
 */
#include "route/RouteLocalClient.h"

#include "route/NodeId.h"
#include "route/RouteService.h"

#include "Tulm/Core/Logger.h"

#include <optional>

namespace Tulm::Route {

// The state kept between calls. `currentArea` and the ends of the pending connections point into
// the site, and `currentLayer` is a position in `layers`, so each has to be reset when what it
// refers to goes away.
struct RouteLocalClient::State {
    RouteLocalClient* client = nullptr;
    std::unique_ptr<RouteLib::RouteService> service = std::make_unique<RouteLib::RouteService>();
    Router::Area* currentArea = nullptr; // not owned
    // Connections leaving the current area, gathered by addConnection and not part of the site
    // until commitArea moves them there.
    std::vector<Router::Edge> pendingConnections;
    std::vector<RoutePathConfig::Layer> layers;
    std::optional<size_t> currentLayer; // into `layers`
    // Set by edits that the service's graphs do not reflect yet; cleared where the rebuild is run.
    bool dirty = false;

    // The graphs are about to lose nodes: nothing may keep pointing at them.
    void forgetGraph() {
        // Has to run before the areas delete their nodes, as clear() and clearGraph() do.
        service->reset();
        service->site.searchCache.clear();
        // Unbound before the global graph is released, so that the search is not left bound to a
        // graph that is gone.
        service->site.dijkstra.bind(nullptr);
        service->site.globalGraph.reset();
    }
};

RouteLocalClient::RouteLocalClient() : state_(std::make_unique<State>()) {
    state_->client = this;
}

// Defined here because State is a complete type only in this file, and its owner needs that to
// delete it.
RouteLocalClient::~RouteLocalClient() = default;

bool RouteLocalClient::setConnectionType(int32_t type) {
    // Setting the same type again costs no rebuild.
    if (type == connectionType_) {
        return false;
    }
    connectionType_ = type;
    if (state_->service) {
        state_->service->setConnectionType(type);
    }
    state_->dirty = true;
    return true;
}

// Empties the areas but leaves them in the site, where setArea can find them again. With no
// current area left, the calls that add content return false until setArea succeeds.
void RouteLocalClient::clear() {
    State& s = *state_;
    s.forgetGraph();
    for (auto& [name, area] : s.service->site.areas) {
        area->obstacles.clear();
        area->regions.clear();
        area->clearGraph();
    }
    s.service->site.connections.clear();
    s.currentArea = nullptr;
    s.layers.clear();
    s.currentLayer.reset();
    s.pendingConnections.clear();
    s.dirty = true;
}

bool RouteLocalClient::setArea(const std::string& areaName, bool create) {
    State& s = *state_;
    Router::Area* area = s.service->site.area(areaName, create);
    // Picking the current area again keeps its layers and gathered connections. A switch drops
    // them, so commitArea must come before it. An area that is not found also counts as a switch
    // and leaves no current area.
    if (area != s.currentArea) {
        s.currentArea = area;
        s.pendingConnections.clear();
        s.layers.clear();
        s.currentLayer.reset();
        s.dirty = true;
    }
    return s.currentArea != nullptr;
}

bool RouteLocalClient::setPathConfig(const RoutePathConfig& config) {
    State& s = *state_;
    if (!s.currentArea) {
        return false;
    }
    if (&config.layers != &s.layers) {
        s.layers = config.layers;
        // The current layer was an element of the list just replaced.
        s.currentLayer.reset();
    }
    Router::PathConfig& target = s.currentArea->pathConfig;
    // Compares before writing, so that passing the same settings again does not cause a rebuild.
    auto copy = [&s](auto& to, auto value) {
        if (to != value) {
            to = value;
            s.dirty = true;
        }
    };
    copy(target.searchAroundStart, config.searchAroundStart);
    copy(target.searchAroundEnd, config.searchAroundEnd);
    copy(target.pathSearchRadius, config.pathSearchRadius);
    copy(target.startPointInObject, config.startPointInObject);
    copy(target.endPointInObject, config.endPointInObject);
    copy(target.stepBackOnTransition, config.stepBackOnTransition);
    copy(target.stepBackDist, config.stepBackDistance);
    copy(target.use4DirectionSearch, config.use4DirectionSearch);
    // The endpoint search reads these at every request, so they need no rebuild.
    target.checkRegion = false;
    target.checkLOS = false;
    // The area's switches are the union over its layers: one layer with only regions and another
    // with only obstacles turn both on, and an empty list leaves both off.
    for (const RoutePathConfig::Layer& layer : s.layers) {
        target.checkRegion = target.checkRegion || layer.checkRegion;
        target.checkLOS = target.checkLOS || layer.checkLOS;
    }
    return true;
}

bool RouteLocalClient::setLayer(const std::string& layerName) {
    State& s = *state_;
    if (!s.currentArea) {
        return false;
    }
    // Reset first, so that after a failed call addPolygon refuses polygons instead of adding them
    // to the layer chosen before.
    s.currentLayer.reset();
    for (size_t k = 0; k < s.layers.size(); ++k) {
        const RoutePathConfig::Layer& layer = s.layers[k];
        // A layer with neither check would have no set to put polygons in, so it is passed over.
        // The first entry that fits wins.
        if (layer.layer == layerName && (layer.checkRegion || layer.checkLOS)) {
            s.currentLayer = k;
            return true;
        }
    }
    return false;
}

bool RouteLocalClient::addPolygon(const std::string& name, const filament::math::double3* points, size_t count) {
    State& s = *state_;
    // Null points are accepted with a count of 0.
    if (!s.currentArea || !s.currentLayer || (count > 0 && !points)) {
        return false;
    }
    const RoutePathConfig::Layer& layer = s.layers[*s.currentLayer];
    auto append = [&](Router::PolygonSet& set) {
        // Points are appended to what the name already holds: two calls with 4 points each under
        // one name make one polygon of 8 points.
        Router::Polygon& polygon = set[name];
        polygon.reserve(polygon.size() + count);
        for (size_t k = 0; k < count; ++k) {
            polygon.push_back(filament::math::float3(points[k]));
        }
    };
    // A layer with both checks puts the same polygon into both sets.
    if (layer.checkLOS) {
        append(s.currentArea->obstacles);
    }
    if (layer.checkRegion) {
        append(s.currentArea->regions);
    }
    s.dirty = true;
    return true;
}

bool RouteLocalClient::addNode(const std::string& name, const filament::math::double3& position, int32_t transitType,
                               float weight) {
    State& s = *state_;
    if (!s.currentArea) {
        return false;
    }
    const filament::math::float3 p(position);
    // The area's name is part of the id, so two areas may use the same node name.
    s.currentArea->addNode(Router::nodeIdOf(s.currentArea->name, name), transitType, p.x, p.y, p.z, weight);
    s.dirty = true;
    return true;
}

bool RouteLocalClient::addEdge(const std::string& from, const std::string& to, int32_t transitType, double length,
                               float weight, float weight_1) {
    State& s = *state_;
    if (!s.currentArea) {
        return false;
    }
    // An edge with an unknown end could be neither attached to nor searched: it is not taken at all.
    if (!s.currentArea->addEdge(Router::nodeIdOf(s.currentArea->name, from), Router::nodeIdOf(s.currentArea->name, to),
                                transitType, float(length), weight, weight_1)) {
        Logger::debug("Route::RouteLocalClient::addEdge() -> edge dropped, unknown node, from : {}, to : {}", from, to);
        return false;
    }
    s.dirty = true;
    return true;
}

bool RouteLocalClient::addConnection(const std::string& from, const std::string& to, const std::string& otherArea,
                                     int32_t transitType, double length, float weight) {
    State& s = *state_;
    if (!s.currentArea) {
        return false;
    }
    // Looked up without creating it, so the other area and its node must exist before the
    // connection is added.
    Router::Area* other = s.service->site.area(otherArea, false);
    if (!other) {
        return false;
    }
    Router::Node* fromNode = s.currentArea->findNode(Router::nodeIdOf(s.currentArea->name, from));
    Router::Node* toNode = other->findNode(Router::nodeIdOf(otherArea, to));
    if (!fromNode || !toNode) {
        Logger::debug(
            "Route::RouteLocalClient::addConnection() -> connection dropped, unknown node, from : {}, to : {}", from,
            to);
        return false;
    }
    // Holds plain pointers to the nodes of both areas, which is why clearGraph() has to drop the
    // pending list as well.
    s.pendingConnections.push_back(Router::Edge{{}, fromNode, toNode, transitType, weight, 1.0f, float(length)});
    s.dirty = true;
    return true;
}

bool RouteLocalClient::commitArea() {
    State& s = *state_;
    if (!s.currentArea) {
        return false;
    }
    // Replaces the area's committed connections instead of adding to them: a second commit with
    // nothing gathered in between leaves the area with none.
    s.service->site.connections[s.currentArea->name] = std::move(s.pendingConnections);
    // A moved-from vector has no guaranteed content; clearing it makes it surely empty for the
    // next round.
    s.pendingConnections.clear();
    s.dirty = true;
    return true;
}

// Lets a caller pay for the rebuild ahead of time; without it the next request() does the same
// work.
bool RouteLocalClient::rebuild() {
    State& s = *state_;
    if (!s.service) {
        return false;
    }
    if (s.dirty) {
        s.dirty = false;
        s.service->rebuild();
    }
    return true;
}

// Nodes and connections stay, so there are no pointers to drop and forgetGraph() is not needed.
void RouteLocalClient::clearPolygons() {
    for (auto& [name, area] : state_->service->site.areas) {
        area->obstacles.clear();
        area->regions.clear();
    }
    state_->dirty = true;
}

// Unlike clear(), this keeps polygons, layers and the current area, so new nodes can be added
// right away.
void RouteLocalClient::clearGraph() {
    State& s = *state_;
    s.forgetGraph();
    for (auto& [name, area] : s.service->site.areas) {
        area->clearGraph();
    }
    s.service->site.connections.clear();
    // Gathered connections point at the nodes just deleted.
    s.pendingConnections.clear();
    s.dirty = true;
}

RouteResult RouteLocalClient::request(const RoutePoint& start, const RoutePoint& end) {
    State& s = *state_;
    if (!s.service) {
        return {};
    }
    RouteLib::RouteService& service = *s.service;
    // Has to come before the endpoint search, which would otherwise work on graphs older than the
    // last edits.
    if (s.dirty) {
        s.dirty = false;
        service.rebuild();
    }
    // Looked up without creating, so a request with an unknown name adds no area to the site.
    if (!service.site.area(start.area, false) || !service.site.area(end.area, false)) {
        Logger::warn("Route::RouteLocalClient::request() -> area not found, from : {}, to : {}", start.area, end.area);
        return {};
    }
    if (service.findStartEdges(filament::math::float3(start.position), start.area) != 0) {
        Logger::warn("Route::RouteLocalClient::request() -> starting edge not found");
        return {};
    }
    if (service.findEndEdges(filament::math::float3(end.position), end.area) != 0) {
        Logger::warn("Route::RouteLocalClient::request() -> ending edge not found");
        return {};
    }
    // Points of one area are joined by the search within it, others by the search across areas.
    const int code = start.area == end.area ? service.findPaths() : service.findPathsGlobal();
    // A search may report success and still leave no path; that case is logged with code 256.
    if (code != 0 || service.paths.empty()) {
        Logger::warn("Route::RouteLocalClient::request() -> error occured, code : {}", code != 0 ? code : 256);
        return {};
    }

    RouteResult result;
    result.ok = true;
    const RouteLib::Path& path = service.paths.front();
    result.points.reserve(path.points.size());
    for (const RouteLib::PathPoint& p : path.points) {
        // Ids and names are copied, so the result does not depend on nodes released below. A point
        // that stands for no node gets an empty id and type 0.
        result.points.push_back({p.node ? p.node->id : std::string(), p.area ? p.area->name : std::string(),
                                 filament::math::double3(p.pos), p.node ? p.node->nodeType : 0});
    }
    result.distance = double(path.distance);
    // The search's temporary nodes serve this one request.
    service.releaseTemporaryNodes();
    return result;
}

bool RouteLocalClient::dirty() const {
    return state_->dirty;
}

const Router::Site& RouteLocalClient::site() const {
    return state_->service->site;
}

const Router::Area* RouteLocalClient::currentArea() const {
    return state_->currentArea;
}

const RoutePathConfig::Layer* RouteLocalClient::currentLayer() const {
    // Points into `layers`, so it is valid only until setPathConfig, a switch of area or clear()
    // replaces the list.
    return state_->currentLayer ? &state_->layers[*state_->currentLayer] : nullptr;
}

size_t RouteLocalClient::pendingConnectionCount() const {
    return state_->pendingConnections.size();
}

// Changes made through this reference do not set `dirty`, so they cause no rebuild by themselves.
RouteLib::RouteService& RouteLocalClient::service() {
    return *state_->service;
}

} // namespace Tulm::Route
