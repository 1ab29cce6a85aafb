// Reading a route site straight from a project document (.vlproj): areas from stages, graph nodes and edges from
// each stage's "Route" layer, path settings and polygons from the AR appendices, connections from the joints.
#include "route/JsonReading.h"
#include "route/NodeId.h"
#include "route/Site.h"

#include <map>

namespace Router {

using namespace JsonReading;

namespace {

// The `itemType` values picked out of a "Route" layer; items of other types are passed over there.
constexpr int32_t kGraphNodeItem = 7;
constexpr int32_t kGraphEdgeItem = 8;
// Obstacles and regions are grown by this much so that a route along an outline stays off it.
constexpr float kPolygonOffset = 0.01f;

// What one configuration wants from one layer: `checkRegion` sends the layer's polygons to the
// area's regions, `checkLOS` to its obstacles. Both may be set, and the polygons then go to both.
struct LayerFlags {
    bool checkRegion = false;
    bool checkLOS = false;
};

// Lookups that live for one document and carry results from one step to the next: configurations
// are filled first and read by each stage, and nodes are filled by the stages and read by the
// joints. The node pointers are not owned; they belong to the areas of the site being filled.
struct Tables {
    std::string defaultConfig;
    std::map<std::string, PathConfig> configs;
    // Configuration id, then layer name, then the flags of that layer.
    std::map<std::string, std::map<std::string, LayerFlags>> layerFlags;
    std::map<std::string, Node*> nodesByItem; // bare item uuid -> node, over all stages
};

// Tells a plain miss from a broken list: a missing container or no match gives null, while an
// element of the wrong kind makes the whole reading fail.
const json* lookUp(const json* container, std::string_view value, const char* key, const Where& where) {
    if (!container) {
        return nullptr;
    }
    bool fault = false;
    const json* found = Site::findByValue(*container, value, key, &fault);
    if (fault) {
        fail(where, "every element must be an object");
    }
    return found;
}

// This and the three helpers below share one rule: a missing member gives a default, and a member
// of the wrong kind is an error naming its place.
std::string text(const json& object, const char* key, const Where& where) {
    const json* member = findMember(object, key, where);
    return member ? readString(*member, where.member(key)) : std::string();
}

int32_t integer(const json& object, const char* key, const Where& where) {
    const json* member = findMember(object, key, where);
    return member ? readInt(*member, where.member(key)) : 0;
}

float number(const json& object, const char* key, const Where& where, float otherwise) {
    const json* member = findMember(object, key, where);
    return member ? readFloat(*member, where.member(key)) : otherwise;
}

bool flag(const json& object, const char* key, const Where& where) {
    const json* member = findMember(object, key, where);
    return member ? readBool(*member, where.member(key)) : false;
}

// A path-finder configuration of the project, under the project's own keys and with its own defaults; whether
// regions and obstacles apply follows from its layer entries.
PathConfig readConfig(const json& config, const std::map<std::string, LayerFlags>& layers, const Where& where) {
    PathConfig out;
    // Set first because it is handed back below as the fallback, so a configuration without a
    // radius gets 10. The step back distance falls back in the same way to the initial value of
    // `PathConfig`.
    out.pathSearchRadius = 10.0f;
    out.searchAroundStart = flag(config, "searchAroundStart", where);
    out.searchAroundEnd = flag(config, "searchAroundEnd", where);
    out.pathSearchRadius = number(config, "pathSearchRadius", where, out.pathSearchRadius);
    out.startPointInObject = flag(config, "startPointInObject", where);
    out.endPointInObject = flag(config, "endPointInObject", where);
    out.stepBackOnTransition = flag(config, "stepBackOnTransition", where);
    out.stepBackDist = number(config, "stepBackDistance", where, out.stepBackDist);
    out.use4DirectionSearch = flag(config, "use4DirectionSearch", where);
    for (const auto& [name, flags] : layers) {
        // One flagged layer is enough to turn a check on for the whole configuration: with regions
        // asked of layer A and line of sight of layer B, both are on. Which layer serves which
        // check is kept in `layerFlags`.
        out.checkRegion = out.checkRegion || flags.checkRegion;
        out.checkLOS = out.checkLOS || flags.checkLOS;
    }
    return out;
}

// Fills the configuration tables from the project's AR appendix. Without that appendix they stay
// empty, and the stages then skip their settings and polygons altogether.
void readConfigurations(const json& document, const Where& root, Tables& tables) {
    const json* appendices = findMember(document, "appendices", root);
    const Where appendicesAt = root.member("appendices");
    const json* project = lookUp(appendices, "AppendixARProject", "type", appendicesAt);
    if (!project) {
        return;
    }
    const Where at = appendicesAt.member("AppendixARProject");
    tables.defaultConfig = text(*project, "pathFinderConfig", at);
    const json* configs = findMember(*project, "pathFinderConfigs", at);
    forEachElement(orNull(configs), at.member("pathFinderConfigs"), [&](const json& c, const Where& cw) {
        const std::string id = text(c, "uuid", cw);
        std::map<std::string, LayerFlags> layers;
        const json* entries = findMember(c, "layers", cw);
        forEachElement(orNull(entries), cw.member("layers"), [&](const json& e, const Where& ew) {
            // A layer listed twice in one configuration keeps the flags of its last entry.
            layers[text(e, "layer", ew)] = {flag(e, "checkRegion", ew), flag(e, "checkLOS", ew)};
        });
        // The settings are worked out before the layer map is moved into the table, as they are
        // derived from it. Both tables get the same ids, so an id is found in both or in neither.
        tables.configs[id] = readConfig(c, layers, cw);
        tables.layerFlags[id] = std::move(layers);
    });
}

const json* routeLayer(const json* layers, const Where& where) {
    return lookUp(layers, "Route", "name", where);
}

// Adds each item to the set as one polygon, or as one per segment when it has segments, grown by
// the offset. An item whose uuid is already in the set replaces the earlier polygon.
void readPolygons(const json* items, const Where& where, PolygonSet& into) {
    forEachElement(orNull(items), where, [&](const json& item, const Where& at) {
        const std::string name = text(item, "uuid", at);
        Polygon polygon;
        const json* vertices = findMember(item, "vertices", at);
        forEachElement(orNull(vertices), at.member("vertices"),
                       [&](const json& v, const Where& vw) { polygon.push_back(readFloat3(v, vw)); });
        // A shape with holes lists its rings one after another; joined into one outline, the hole vertices would
        // cut across the shape. The outer ring keeps the item's name, each further ring is its own polygon.
        std::vector<Polygon> rings;
        const json* segments = findMember(item, "segments", at);
        forEachElement(orNull(segments), at.member("segments"), [&](const json& s, const Where& sw) {
            const int32_t offset = integer(s, "offset", sw);
            const int32_t count = integer(s, "count", sw);
            // The sum is taken in `size_t`, so large values cannot overflow a 32-bit integer, and
            // the sign tests come first so that both numbers convert unchanged. With 8 vertices,
            // offset 4 and count 4 fit exactly, while offset 6 and count 4 reach 10 and fail.
            if (offset < 0 || count <= 0 || static_cast<size_t>(offset) + count > polygon.size()) {
                fail(sw, "segment outside the vertices");
                return;
            }
            rings.emplace_back(polygon.begin() + offset, polygon.begin() + offset + count);
        });
        // Without segments all vertices form a single outline.
        if (rings.empty()) {
            into[name] = offsetRing(polygon, kPolygonOffset);
            return;
        }
        for (size_t k = 0; k < rings.size(); ++k) {
            // Three rings of item "u" are stored as "u", "u/1" and "u/2".
            into[k == 0 ? name : name + "/" + std::to_string(k)] = offsetRing(rings[k], kPolygonOffset);
        }
    });
}

// The first pass over one stage: its area, nodes, edges, settings and polygons.
void readStage(Site& site, const json& stage, const Where& where, Tables& tables) {
    const std::string name = text(stage, "name", where);
    // An earlier stage of the same name loses its area; its nodes must not be found by later joints.
    if (const auto old = site.areas.find(name); old != site.areas.end()) {
        for (const auto& [id, node] : old->second->nodes) {
            // A node id is the stage name, one separator and the item uuid, so for stage "Hall"
            // the uuid starts at position 5.
            const auto entry = tables.nodesByItem.find(id.substr(name.size() + 1));
            // The same uuid may since have been taken over by a node of another stage, and that
            // entry has to stay. The comparison must happen before the old area is replaced below,
            // which destroys its nodes.
            if (entry != tables.nodesByItem.end() && entry->second == node.get()) {
                tables.nodesByItem.erase(entry);
            }
        }
    }
    auto owned = std::make_unique<Area>(name);
    Area& area = *owned;
    // The area is stored before it is filled; `area` stays valid because only the owning pointer
    // moves, not the object.
    site.areas[name] = std::move(owned);

    const json* layers = findMember(stage, "layers", where);
    const Where layersAt = where.member("layers");
    if (const json* route = routeLayer(layers, layersAt)) {
        const Where routeAt = layersAt.member("Route");
        const json& items = orNull(findMember(*route, "items", routeAt));
        const Where itemsAt = routeAt.member("items");
        // Nodes get a loop of their own ahead of the edges, so an edge may stand before its nodes
        // in the item list.
        forEachElement(items, itemsAt, [&](const json& item, const Where& at) {
            if (integer(item, "itemType", at) != kGraphNodeItem) {
                return;
            }
            const std::string uuid = text(item, "uuid", at);
            const std::string id = nodeIdOf(name, uuid);
            // Of two nodes with the same uuid in one stage the first is kept, and the second does
            // not touch the table either.
            if (area.findNode(id)) {
                return;
            }
            const json* position = findMember(item, "position", at);
            const filament::math::float3 pos =
                position ? readFloat3(*position, at.member("position")) : filament::math::float3{0.0f};
            float weight = number(item, "weight", at, 0.0f);
            // Negative weights become factors here: -1 gives 1 / 2 = 0.5. Zero is kept, and
            // `rebuild` turns it into 1 for the local graph; positive values pass through both
            // steps unchanged.
            if (weight < 0.0f) {
                weight = 1.0f / (1.0f - weight);
            }
            Node* node = area.addNode(id, integer(item, "transitType", at), pos.x, pos.y, pos.z, weight);
            // When several stages use the same uuid, the last one read is the one that joints
            // find.
            tables.nodesByItem[uuid] = node;
        });
        forEachElement(items, itemsAt, [&](const json& item, const Where& at) {
            if (integer(item, "itemType", at) != kGraphEdgeItem) {
                return;
            }
            const std::string uuid = text(item, "uuid", at);
            Node* from = area.findNode(nodeIdOf(name, text(item, "link.from", at)));
            Node* to = area.findNode(nodeIdOf(name, text(item, "link.to", at)));
            const int32_t linkType = integer(item, "transitType", at);
            const Where weightsAt = at.member("link.weights");
            // The weights are checked before the ends, so a malformed list fails the whole
            // document even for an edge that would be left out. Elements after the second are
            // ignored.
            const json& weights = requireMember(item, "link.weights", at);
            if (!weights.is_array()) {
                wrongType(weightsAt, "array", weights);
            }
            if (weights.size() < 2) {
                fail(weightsAt, "two weights expected, found " + std::to_string(weights.size()));
            }
            const float forward = readFloat(weights[0], weightsAt.element(0));
            const float backward = readFloat(weights[1], weightsAt.element(1));
            // An edge that names no node of its stage at one end has no length and could not be attached to.
            if (!from || !to) {
                return;
            }
            // The last value is the straight distance between the two nodes, for example 5 from
            // (0, 0, 0) to (3, 0, 4).
            area.edges.push_back(std::make_unique<Edge>(
                Edge{nodeIdOf(name, uuid), from, to, linkType, forward, backward, length(to->pos - from->pos)}));
        });
    }

    const json* appendices = findMember(stage, "appendices", where);
    if (!appendices || tables.configs.empty()) {
        return;
    }
    const Where appendicesAt = where.member("appendices");
    const json* own = lookUp(appendices, "AppendixARStage", "type", appendicesAt);
    if (!own) {
        return;
    }
    // The stage's own choice comes first, then the project default. With neither, the area keeps
    // its initial settings and gets no polygons.
    std::string cid = text(*own, "pathFinderConfig", appendicesAt.member("AppendixARStage"));
    if (cid.empty()) {
        cid = tables.defaultConfig;
    }
    if (cid.empty()) {
        return;
    }
    const auto config = tables.configs.find(cid);
    // An id that names no configuration gives the initial `PathConfig`; it has no layer flags
    // either, so the function ends just below.
    area.pathConfig = config != tables.configs.end() ? config->second : PathConfig();
    const auto flags = tables.layerFlags.find(cid);
    if (flags == tables.layerFlags.end()) {
        return;
    }
    for (const auto& [layerName, layerFlags] : flags->second) {
        // The layers are named by the project's configuration, so a stage need not have all of
        // them; those it lacks are skipped.
        const json* layer = lookUp(layers, layerName, "name", layersAt);
        if (!layer) {
            continue;
        }
        const Where layerAt = layersAt.member(layerName);
        const json* items = findMember(*layer, "items", layerAt);
        if (layerFlags.checkLOS) {
            readPolygons(items, layerAt.member("items"), area.obstacles);
        }
        if (layerFlags.checkRegion) {
            readPolygons(items, layerAt.member("items"), area.regions);
        }
    }
}

// The second pass over one stage, once every stage's nodes are known: its joints become one-way connections.
void readJoints(Site& site, const json& stage, const Where& where, const Tables& tables) {
    // The area is found by name, so with two stages of one name both look their nodes up in the
    // area of the later stage.
    const std::string name = text(stage, "name", where);
    Area* area = site.area(name, false);
    const json* layers = findMember(stage, "layers", where);
    const Where layersAt = where.member("layers");
    const json* route = routeLayer(layers, layersAt);
    if (!area || !route) {
        return;
    }
    const Where routeAt = layersAt.member("Route");
    const json* items = findMember(*route, "items", routeAt);
    forEachElement(orNull(items), routeAt.member("items"), [&](const json& item, const Where& at) {
        if (integer(item, "itemType", at) != kGraphNodeItem) {
            return;
        }
        const json* joints = findMember(item, "joints", at);
        // Leaving here keeps `connections` free of empty lists, since the lookup further down
        // creates the entry.
        if (!joints || joints->empty()) {
            return;
        }
        const std::string uuid = text(item, "uuid", at);
        // Either end may stay null, when the node or the joint's target is unknown. Such a
        // connection is still stored, and `rebuild` passes over it.
        Node* from = area->findNode(nodeIdOf(name, uuid));
        const int32_t linkType = integer(item, "transitType", at);
        std::vector<Edge>& list = site.connections[name];
        forEachElement(*joints, at.member("joints"), [&](const json& joint, const Where& jw) {
            if (!joint.is_array()) {
                wrongType(jw, "array", joint);
            }
            if (joint.size() < 2) {
                fail(jw, "a node and a weight expected, found " + std::to_string(joint.size()) + " elements");
            }
            // A joint names its target by bare uuid, without a stage, which is why the table over
            // all stages is needed.
            const auto other = tables.nodesByItem.find(readString(joint[0], jw.element(0)));
            Node* to = other == tables.nodesByItem.end() ? nullptr : other->second;
            // The link type comes from the node that holds the joint, and only the forward weight
            // is given. With a weight of 0 or less, `rebuild` adds no way for it.
            list.push_back(Edge{uuid, from, to, linkType, readFloat(joint[1], jw.element(1)), 0.0f, 0.0f});
        });
    });
}

// The order is fixed: configurations first, because stages copy their settings from them, then
// every stage, then the joints. The stages are walked twice because a joint in the first stage may
// lead to a node of the last.
void readDocument(Site& site, const json& document) {
    const Where root;
    if (!document.is_object()) {
        wrongType(root, "object", document);
    }
    Tables tables;
    readConfigurations(document, root, tables);
    const json& list = orNull(findMember(document, "stages", root));
    const Where stagesAt = root.member("stages");
    forEachElement(list, stagesAt, [&](const json& stage, const Where& at) { readStage(site, stage, at, tables); });
    forEachElement(list, stagesAt, [&](const json& stage, const Where& at) { readJoints(site, stage, at, tables); });
}

} // namespace

bool Site::readProject(const json& document) {
    clear();
    if (guarded("Router::Site::readProject()", "invalid project", [&] { readDocument(*this, document); })) {
        return true;
    }
    // Stages are stored as they are read, so a failure in a later one would otherwise leave the
    // earlier areas behind.
    clear();
    return false;
}

bool Site::readProject(std::string_view text) {
    // Done before the parse as well, so that text that is not valid JSON also leaves an empty
    // site.
    clear();
    json document;
    return JsonReading::parse(text, "Router::Site::readProject()", document) && readProject(document);
}

} // namespace Router
