#pragma once

#include "route/RouteClient.h"
#include "route/RoutePathConfig.h"

#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Router {
struct Area;
struct Site;
} // namespace Router

namespace RouteLib {
class RouteService;
}

namespace Tulm::Route {

// The route client that answers from a route site in memory. Its owner fills the site area by area through the
// building operations (names are node and polygon names as the caller gives them; the client forms the node ids
// "area:name" itself), and a request attaches both points to the graph of their areas and searches within one
// area or across areas. Building only changes the site and marks it; the search graphs are rebuilt by `rebuild`
// or by the next request. Main thread only.
class RouteLocalClient : public RouteClient {
public:
    RouteLocalClient();
    ~RouteLocalClient() override;
    RouteLocalClient(const RouteLocalClient&) = delete;
    RouteLocalClient& operator=(const RouteLocalClient&) = delete;

    RouteResult request(const RoutePoint& start, const RoutePoint& end) override;
    bool setConnectionType(int32_t type) override;

    // Empties every area (obstacles, regions, nodes and edges) and the connections, and forgets the current area
    // and what was gathered for it. The areas stay, with their path settings.
    void clear();
    // Makes the area of that name current (creating it when `create` is set); true when an area is current then.
    // Changing the area drops the connections and layers gathered for the previous one.
    bool setArea(const std::string& areaName, bool create);
    // Copies the settings into the current area and keeps the configuration's layers for `setLayer`.
    bool setPathConfig(const RoutePathConfig& config);
    // Makes the first kept layer of that name that acts as region or obstacle current; true when one did.
    bool setLayer(const std::string& layerName);
    // Appends the points to the current area's obstacle and/or region of that name, as the current layer says.
    bool addPolygon(const std::string& name, const filament::math::double3* points, size_t count);
    // A node of the current area; a node of that name that exists stays as it is.
    bool addNode(const std::string& name, const filament::math::double3& position, int32_t transitType, float weight);
    // An edge of the current area between two of its nodes. False, adding nothing, when either names no node.
    bool addEdge(const std::string& from, const std::string& to, int32_t transitType, double length, float weight,
                 float weight_1);
    // Gathers a connection from a node of the current area to a node of another existing area, for `commitArea`.
    // False, gathering nothing, when the other area or either node is unknown.
    bool addConnection(const std::string& from, const std::string& to, const std::string& otherArea,
                       int32_t transitType, double length, float weight);
    // The gathered connections become the current area's connection list.
    bool commitArea();
    // Rebuilds the search graphs when the site changed since they were built.
    bool rebuild();
    // Empty every area's obstacles and regions, or every area's nodes and edges with the connections.
    void clearPolygons();
    void clearGraph();

    int32_t connectionType() const { return connectionType_; }
    // The site changed since the search graphs were built.
    bool dirty() const;
    const Router::Site& site() const;
    const Router::Area* currentArea() const;
    const RoutePathConfig::Layer* currentLayer() const;
    size_t pendingConnectionCount() const;
    RouteLib::RouteService& service();

private:
    struct State;
    int32_t connectionType_ = 0;
    std::unique_ptr<State> state_;
};

} // namespace Tulm::Route
