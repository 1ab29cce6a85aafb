/*
 * Keeps the route model's areas and connections and turns them into searchable graphs. `rebuild`
 * makes a local graph for each area, then a global one from the connections, and last joins the
 * portals of each area by shortcuts measured on the local graphs. `search` answers from the global
 * graph or from results cached per start node. Connections and portal sets hold raw pointers to
 * nodes the areas own, so `rebuild` has to run again after areas or connections change and before
 * the next search.
 */
#include "route/Site.h"

#include "route/NodeId.h"

#include <nlohmann/json.hpp>

#include <cfloat>

namespace Router {

float weightFactor(float weight) {
    return weight > 0.0f ? weight : 1.0f / (1.0f - weight);
}

Area* Site::area(const std::string& areaName, bool create) {
    const auto it = areas.find(areaName);
    if (it != areas.end()) {
        return it->second.get();
    }
    if (!create) {
        return nullptr;
    }
    return areas.emplace(areaName, std::make_unique<Area>(areaName)).first->second.get();
}

// The search lets go of the global graph before that is destroyed, and the connections go before
// the areas whose nodes they point to.
void Site::clear() {
    searchCache.clear();
    dijkstra.bind(nullptr);
    globalGraph.reset();
    connections.clear();
    areas.clear();
}

void Site::rebuild() {
    searchCache.clear();
    globalGraph = std::make_unique<Route>();
    dijkstra.bind(globalGraph.get());

    for (auto& [areaName, area] : areas) {
        area->searchCache.clear();
        area->portals.clear();
        area->localGraph = std::make_unique<Route>();
        Route& local = *area->localGraph;
        for (auto& [id, node] : area->nodes) {
            local.addNode(node.get(), weightFactor(node->weight));
        }
        for (const auto& edge : area->edges) {
            if (!edge->from || !edge->to) {
                continue;
            }
            // Both ways are entered even when a stored weight is 0, since the factor is then 1.
            local.addEdge(edge->from, edge->to, false, edge->linkType, edge->width, weightFactor(edge->weight));
            local.addEdge(edge->to, edge->from, false, edge->linkType, edge->width, weightFactor(edge->weight_1));
        }
        area->dijkstra.bind(&local);
    }

    Route& global = *globalGraph;
    for (auto& [areaName, list] : connections) {
        for (Edge& edge : list) {
            if (!edge.from || !edge.to) {
                continue;
            }
            Area* fromArea = area(std::string(edge.from->areaName()), false);
            Area* toArea = area(std::string(edge.to->areaName()), false);
            if (!fromArea || !toArea) {
                continue;
            }
            fromArea->portals[edge.from->id] = edge.from;
            toArea->portals[edge.to->id] = edge.to;
            global.addNode(edge.from, edge.from->weight);
            global.addNode(edge.to, edge.to->weight);
            // A connection of weight 0 or less still makes its two nodes portals but adds no way
            // between them.
            if (edge.weight > 0.0f) {
                global.addEdge(edge.from, edge.to, false, edge.linkType, edge.width, edge.weight);
            }
        }
    }

    for (auto& [areaName, area] : areas) {
        if (area->portals.empty()) {
            continue;
        }
        std::vector<Node*> portals;
        portals.reserve(area->portals.size());
        for (const auto& [id, node] : area->portals) {
            portals.push_back(node);
        }
        for (size_t i = 0; i < portals.size(); ++i) {
            // This needs the local graphs bound in the first loop.
            const Dijkstra::Result reached = area->search(portals[i]);
            for (size_t j = 0; j < portals.size(); ++j) {
                if (j == i) {
                    continue;
                }
                const std::optional<Dijkstra::Label> label = reached.find(portals[j]);
                // A shortcut carries the local distance negated, in the place where other edges
                // pass their width: portals 12 apart get -12 with weight 1. Portals that are
                // unreached or at distance 0 get none.
                if (label && label->distance > 0.0f && label->distance != FLT_MAX) {
                    global.addEdge(portals[i], portals[j], false, 0, -label->distance, 1.0f);
                }
            }
        }
    }
}

Dijkstra::Result Site::search(Node* start, const Dijkstra::Filter& filter) {
    if (searchCacheEnabled && globalGraph) {
        if (const auto it = searchCache.find(start); it != searchCache.end() && it->second.searchedOn(*globalGraph)) {
            return it->second;
        }
    }
    if (dijkstra.graph() != globalGraph.get()) {
        dijkstra.bind(globalGraph.get());
    }
    Dijkstra::Result result = dijkstra.search(start, filter);
    if (searchCacheEnabled && globalGraph) {
        searchCache.insert_or_assign(start, result);
    }
    return result;
}

const nlohmann::json* Site::findByValue(const nlohmann::json& container, std::string_view value, const char* key,
                                        bool* fault) {
    // A container that is a plain value is visited as its own single element and so counts as a
    // fault, while null has no elements and is a plain miss. The scan ends at the first match, so
    // a bad element after it is not reported.
    for (const nlohmann::json& element : container) {
        if (element.is_object()) {
            const auto it = element.find(key);
            if (it != element.end() && it->is_string() && it->get_ref<const std::string&>() == value) {
                return &element;
            }
        } else if (!element.is_null()) {
            if (fault) {
                *fault = true;
            }
            return nullptr;
        }
    }
    return nullptr;
}

const nlohmann::json* Site::findByName(const nlohmann::json& container, const char* name, const char* key,
                                       bool* fault) {
    return findByValue(container, name, key, fault);
}

} // namespace Router
