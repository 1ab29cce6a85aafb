// The route site's own JSON form: "layers" (one area object per member) and "connections" (groups of edges by the
// area they leave), read into a site. The readers of the five records live here together.
#include "route/JsonReading.h"
#include "route/NodeId.h"
#include "route/Site.h"

namespace Router {

using namespace JsonReading;

namespace {

// Reads leniently at the top: a value that is not an object is no error but gives the same
// settings as an empty object, every flag true and both numbers 0. A member that is present must
// still have the right kind. The project reader uses other defaults, so the two forms do not agree
// on what a missing key means.
void readPathConfig(PathConfig& config, const json& value, const Where& where) {
    const bool object = value.is_object();
    auto flag = [&](const char* key, bool& field) {
        const json* member = object ? findMember(value, key, where) : nullptr;
        field = member ? readBool(*member, where.member(key)) : true;
    };
    auto number = [&](const char* key, float& field) {
        const json* member = object ? findMember(value, key, where) : nullptr;
        field = member ? readFloat(*member, where.member(key)) : 0.0f;
    };
    flag("checkRegion", config.checkRegion);
    flag("checkLOS", config.checkLOS);
    flag("use4DirectionSearch", config.use4DirectionSearch);
    flag("startPointInObject", config.startPointInObject);
    flag("endPointInObject", config.endPointInObject);
    flag("searchAroundStart", config.searchAroundStart);
    flag("searchAroundEnd", config.searchAroundEnd);
    flag("stepBackOnTransition", config.stepBackOnTransition);
    number("stepBackDist", config.stepBackDist);
    number("pathSearchRadius", config.pathSearchRadius);
}

// Every field is written, with 0 for a missing member, so nothing of an earlier reading stays in a
// reused node. The id is left to the caller, because it is the member name and not part of the
// record.
void readNode(Node& node, const json& value, const Where& where) {
    const json* pos = findMember(value, "pos", where);
    node.pos = pos ? readFloat3(*pos, where.member("pos")) : filament::math::float3{0.0f};
    const json* type = findMember(value, "nodeType", where);
    node.nodeType = type ? readInt(*type, where.member("nodeType")) : 0;
    const json* weight = findMember(value, "weight", where);
    node.weight = weight ? readFloat(*weight, where.member("weight")) : 0.0f;
}

// Fills only the link type and the three numbers, which area edges and connections have in common.
// The id and both ends are set by the callers, as the two kinds find them in different ways.
void readEdge(Edge& edge, const json& value, const Where& where) {
    auto number = [&](const char* key) {
        const json* member = findMember(value, key, where);
        return member ? readFloat(*member, where.member(key)) : 0.0f;
    };
    const json* type = findMember(value, "linkType", where);
    edge.linkType = type ? readInt(*type, where.member("linkType")) : 0;
    edge.width = number("width");
    edge.weight = number("weight");
    edge.weight_1 = number("weight_1");
}

std::string readText(const json& object, const char* key, const Where& where) {
    const json* member = findMember(object, key, where);
    return member ? readString(*member, where.member(key)) : std::string();
}

Polygon readPolygon(const json& value, const Where& where) {
    Polygon polygon;
    forEachMember(value, where, [&](std::string_view, const json& point, const Where& at) {
        polygon.push_back(readFloat3(point, at));
    });
    return polygon;
}

void readPolygons(PolygonSet& set, const json& list, const Where& where) {
    forEachMember(list, where, [&](std::string_view name, const json& value, const Where& at) {
        Polygon polygon = readPolygon(value, at);
        // `try_emplace` keeps a polygon already stored under the name, so the first one wins.
        set.try_emplace(std::string(name), std::move(polygon));
    });
}

// An area edge must name two nodes of its area: an edge without them could be neither searched nor attached to.
Node* endNode(const Area& area, const json& edge, const char* key, const Where& where) {
    const std::string id = readString(requireMember(edge, key, where), where.member(key));
    Node* node = area.findNode(id);
    if (!node) {
        fail(where.member(key), "names no node of the area : \"" + id + "\"");
    }
    return node;
}

// Reads nodes before edges, because each edge looks up its ends among the nodes already stored.
// The old content is dropped first, so reading into a used area replaces it and does not merge.
// All five members are required, even when they are empty.
void readArea(Area& area, const json& value, const Where& where) {
    area.obstacles.clear();
    area.regions.clear();
    area.clearGraph();
    readPathConfig(area.pathConfig, requireMember(value, "pathConfig", where), where.member("pathConfig"));
    const Where nodesAt = where.member("nodes");
    forEachMember(requireMember(value, "nodes", where), nodesAt,
                  [&](std::string_view name, const json& record, const Where& at) {
                      auto node = std::make_unique<Node>();
                      // The member name is taken whole as the node id. Connections later work out
                      // the area from that id, so they reach the node only if the id carries the
                      // name of this area.
                      node->id = name;
                      readNode(*node, record, at);
                      area.nodes[node->id] = std::move(node);
                  });
    const Where edgesAt = where.member("edges");
    forEachMember(requireMember(value, "edges", where), edgesAt,
                  [&](std::string_view name, const json& record, const Where& at) {
                      auto edge = std::make_unique<Edge>();
                      edge->id = name;
                      readEdge(*edge, record, at);
                      edge->to = endNode(area, record, "enode", at);
                      edge->from = endNode(area, record, "snode", at);
                      // Nodes list their edges by raw pointer while the area owns them. Each edge
                      // is allocated on its own, so these pointers stay valid when `area.edges`
                      // grows.
                      edge->from->edges.push_back(edge.get());
                      // The end node lists the edge only when the way back has a positive weight:
                      // with `weight` 3 and `weight_1` 0, only the "snode" side lists it.
                      if (edge->weight_1 > 0.0f) {
                          edge->to->edges.push_back(edge.get());
                      }
                      area.edges.push_back(std::move(edge));
                  });
    readPolygons(area.obstacles, requireMember(value, "obstacles", where), where.member("obstacles"));
    readPolygons(area.regions, requireMember(value, "regions", where), where.member("regions"));
}

// Finds a node anywhere in the site by taking the area name out of its id. An unknown area and an
// unknown node both give null, which the caller treats as a connection to drop.
Node* connectionEnd(const Site& site, const std::string& id) {
    const auto area = site.areas.find(std::string(areaNameOf(id)));
    return area == site.areas.end() ? nullptr : area->second->findNode(id);
}

// The layers have to be read in full before the connections, since a connection may join any two
// areas and its ends are looked up in `site.areas`.
void readSite(Site& site, const json& value, const Where& where) {
    const Where layersAt = where.member("layers");
    forEachMember(requireMember(value, "layers", where), layersAt,
                  [&](std::string_view name, const json& record, const Where& at) {
                      auto area = std::make_unique<Area>(std::string(name));
                      readArea(*area, record, at);
                      // The key is still readable here: `std::move` is only a cast, and the
                      // pointer is handed over after the index expression has been evaluated.
                      site.areas[area->name] = std::move(area);
                  });
    const Where connectionsAt = where.member("connections");
    forEachMember(requireMember(value, "connections", where), connectionsAt,
                  [&](std::string_view, const json& group, const Where& at) {
                      const std::string id = readText(group, "id", at);
                      std::vector<Edge> kept;
                      forEachMember(requireMember(group, "edges", at), at.member("edges"),
                                    [&](std::string_view, const json& record, const Where& edgeAt) {
                                        Edge edge;
                                        edge.id = readText(record, "link_id", edgeAt);
                                        readEdge(edge, record, edgeAt);
                                        edge.from = connectionEnd(site, readText(record, "snode", edgeAt));
                                        edge.to = connectionEnd(site, readText(record, "enode", edgeAt));
                                        // Connections whose ends are not found are dropped without a word.
                                        if (edge.from && edge.to) {
                                            kept.push_back(std::move(edge));
                                        }
                                    });
                      // A second group with the same id replaces the first instead of adding to
                      // it. A group without an id is stored under the empty name; `rebuild` goes
                      // by the nodes' own area names, not by this key.
                      site.connections[id] = std::move(kept);
                  });
}

} // namespace

bool PathConfig::read(const json& value) {
    return guarded("Router::PathConfig::read()", "invalid site JSON", [&] { readPathConfig(*this, value, {}); });
}

// The id is not read, and a failure resets nothing: fields read before the bad member keep their
// new values.
bool Node::read(const json& value) {
    return guarded("Router::Node::read()", "invalid site JSON", [&] { readNode(*this, value, {}); });
}

bool Edge::read(const json& value) {
    return guarded("Router::Edge::read()", "invalid site JSON", [&] { readEdge(*this, value, {}); });
}

bool Area::read(const json& value) {
    if (guarded("Router::Area::read()", "invalid site JSON", [&] { readArea(*this, value, {}); })) {
        return true;
    }
    // A failure can come after some nodes, edges or polygons are stored, so all of them are
    // dropped. The path settings are not reset here.
    obstacles.clear();
    regions.clear();
    clearGraph();
    return false;
}

bool Site::read(const json& value) {
    // Cleared before reading so that old areas do not mix with the new ones, and again after a
    // failure because `readSite` fills the site as it goes. After a success the search graphs are
    // still absent until `rebuild` runs.
    clear();
    if (guarded("Router::Site::read()", "invalid site JSON", [&] { readSite(*this, value, {}); })) {
        return true;
    }
    clear();
    return false;
}

bool Site::read(std::string_view text) {
    // Clearing before the parse leaves the site empty for malformed text too, when the other
    // overload is never reached.
    clear();
    json value;
    return JsonReading::parse(text, "Router::Site::read()", value) && read(value);
}

} // namespace Router
