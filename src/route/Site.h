#pragma once

#include "route/Area.h"
#include "route/Dijkstra.h"
#include "route/Edge.h"
#include "route/Route.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Router {

// The model route finding searches: one area per stage and, per area, the connections that lead from its nodes
// into other areas. Filled by the local route client's building operations, or read from the site's own JSON form
// or from a project document. Reading does not build the search graphs: `rebuild` does, replacing the previous
// ones. Main thread only.
struct Site {
    explicit Site(std::string name = {}) : name(std::move(name)) {}
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    std::string name;
    std::unique_ptr<Route> globalGraph; // connections and portal shortcuts; none until the first rebuild
    Dijkstra dijkstra;                  // the site-level search, on globalGraph
    std::map<Node*, Dijkstra::Result, std::less<>> searchCache;
    bool searchCacheEnabled = true;
    std::map<std::string, std::unique_ptr<Area>> areas;
    std::map<std::string, std::vector<Edge>> connections; // by the name of the area they leave

    // The area of that name; when it is missing, a new one is made and stored if `create` is set, else null.
    Area* area(const std::string& areaName, bool create);

    // Reads the site JSON ("layers" and "connections"), replacing the whole site. On bad input (malformed text,
    // a required key missing, a value of the wrong kind, an area edge whose end names no node): false with a log
    // line naming the place, and the site left empty.
    bool read(std::string_view text);
    bool read(const nlohmann::json& value);

    // Fills the site from a project document (.vlproj): one area per stage with the graph nodes and edges of its
    // "Route" layer, the path settings its AR appendices choose with the obstacles and regions of the layers they
    // list, and one-way connections from the graph nodes' joints. Replaces the whole site; false with a log line,
    // and the site left empty, on bad input.
    bool readProject(std::string_view text);
    bool readProject(const nlohmann::json& document);

    // Empties the areas, the connections, the global graph and its cache.
    void clear();

    // Replaces every search graph: one local graph per area (each edge both ways, its weights turned into
    // factors), and the global graph of portals with the connections (one-way) and, inside each area, a shortcut
    // from every portal to every other portal it reaches. Every cache and portal set is dropped first, since they
    // refer to the graphs being replaced.
    void rebuild();

    // The search of the global graph from `start`, kept per start node while the cache is enabled. The cache
    // holds results of one filter only: whoever changes the filter empties it (the route service does). A result
    // made on another state of the graph is never served.
    Dijkstra::Result search(Node* start, const Dijkstra::Filter& filter = {});

    // The first element of `container` (array elements in order, object member values in key order) whose member
    // `key` is a string equal to `value`; null when none is. Elements that are neither objects nor null are a
    // fault of the document: null, with `fault` set when given.
    static const nlohmann::json* findByValue(const nlohmann::json& container, std::string_view value, const char* key,
                                             bool* fault = nullptr);
    static const nlohmann::json* findByName(const nlohmann::json& container, const char* name, const char* key,
                                            bool* fault = nullptr);
};

// The weight factor of a stored weight: w when w > 0, else 1 / (1 - w) (0 gives 1, -1 gives 0.5).
float weightFactor(float weight);

} // namespace Router
