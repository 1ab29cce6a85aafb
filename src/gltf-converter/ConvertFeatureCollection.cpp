/*
 * Turns a GeoJSON FeatureCollection into a glTF document and, on request, into a GLB file. convert
 * checks the root type and runs a CollectionWriter on a copy of the output, which replaces the
 * output once the run has ended without an exception. The writer first goes through the features,
 * keeping polygons, points, graph nodes and edges in member lists, then writes names, materials
 * and meshes from those lists. Later steps look up node and material numbers that earlier steps
 * stored, so the order in run matters. Vertices stay near the origin, and the root nodes' matrices
 * carry them back.
 */
#include "gltf-converter/ConvertFeatureCollection.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/Convert.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/GlbWriter.h"
#include "gltf-converter/GltfData.h"
#include "gltf-converter/JsonRead.h"
#include "gltf-converter/MeshWriter.h"
#include "gltf-converter/StyleGeometry.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <array>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace g2g {

namespace {

using nlohmann::json;
namespace read = JsonRead;
using Point2 = Geojson::Point2;

// One polygon ready to write. The indices count into points, which holds the outline and then the
// holes in one run, so both must come from the same rings in the same order.
struct GeometryRecord {
    std::int32_t layer = 0;
    std::int32_t mid = 0; // kept, not used by the output
    std::vector<Point2> points;
    std::vector<std::uint32_t> indices;
    std::string uuid;
};

struct PoiRecord {
    Point2 position;
    std::string name;
};

struct EdgeRecord {
    std::string from;
    std::string to;
};

// Layer colours by material index; entries 0 and 1 stand at the two fixed materials and are never applied.
using Colour = std::array<float, 3>;
// The lowest layer has material 2 and so takes the third entry. Entry 17 serves the sixteenth
// layer; layers after that stay white.
constexpr std::array<Colour, 18> LayerColours = {{
    {191 / 255.f, 128 / 255.f, 1},
    {253 / 255.f, 173 / 255.f, 80 / 255.f},
    {1, 229 / 255.f, 146 / 255.f},
    {0, 1, 128 / 255.f},
    {64 / 255.f, 191 / 255.f, 1},
    {0.9f, 0.6f, 0.9f},
    {0.9f, 0.9f, 0.6f},
    {0.6f, 0.9f, 0.9f},
    {0.5f, 0, 0.5f},
    {0.5f, 0.5f, 0},
    {0, 0.5f, 0.5f},
    {0.5f, 1, 0.5f},
    {0.5f, 0.5f, 1},
    {1, 0.5f, 0.5f},
    {0, 0, 0.5f},
    {0, 0.5f, 0},
    {0.5f, 0, 0},
    {1, 1, 1},
}};

// Positions in the "materials" array. They must match the order in which writeMaterials pushes
// mat_POI and mat_Graph.
constexpr std::int32_t PoiMaterial = 0;
constexpr std::int32_t GraphMaterial = 1;
// Levels are multiplied by depthDiff, as layer numbers are: with a depthDiff of 0.001 the points
// lie at 0.006 and the graph at 0.007.
constexpr float PoiLevel = 6;
constexpr float GraphLevel = 7;
const char* const NotAnItem = "Feature is not an VELMORA_GEOJSON_ITEM, not added to .glb";

void warning(std::string_view text) {
    std::cerr << "\x1b[1;34mWarning: \x1b[0m" << text << '\n';
}

void error(std::string_view text) {
    std::cerr << "\x1b[1;31mError: \x1b[0m" << text << '\n';
}

// One shared null value, so that member can return a reference even when there is nothing to refer
// to.
const json& nullValue() {
    static const json Null;
    return Null;
}

// A member of an object; null when the value is null or has no such member. Looking a key up in an array, a
// number or a string is the JSON library's type error.
const json& member(const json& value, const char* key) {
    // Null passes through, so a chained lookup needs one check at its end: a feature without
    // "geometry" gives null for its coordinates too.
    if (value.is_null()) {
        return nullValue();
    }
    if (!value.is_object()) {
        // Thrown by hand because find() on an array or a string just answers end(), which would
        // make a mistyped value look like a missing one.
        throw json::type_error::create(
            305, std::string("cannot use operator[] with a string argument with ") + value.type_name(), &value);
    }
    const auto found = value.find(key);
    return found == value.end() ? nullValue() : *found;
}

const json& member(const json& value, const char* outer, const char* inner) {
    return member(member(value, outer), inner);
}

// The feature's item code when it has a numeric one; a boolean does not count here.
bool itemCode(const json& feature, std::int32_t& code) {
    // These type checks come before any lookup that could throw, so a stray number or string among
    // the features costs a warning and not the whole conversion. On false, code is left untouched.
    if (!feature.is_object()) {
        return false;
    }
    const auto properties = feature.find("properties");
    if (properties == feature.end() || !properties->is_object()) {
        return false;
    }
    const auto type = properties->find("type");
    if (type == properties->end() || !type->is_number()) {
        return false;
    }
    code = read::int32(*type);
    return true;
}

// A coordinate: any JSON number, or a boolean as 1 or 0.
float coordinate(const json& value) {
    if (value.is_boolean()) {
        return *value.get_ptr<const json::boolean_t*>() ? 1.f : 0.f;
    }
    return read::floatNumber(value);
}

// Elements 0 and 1 of a position; fewer than two is the JSON library's range error.
Point2 position(const json& value) {
    return {coordinate(value.at(0)), coordinate(value.at(1))};
}

// Catches [] and {}. A number or string is not empty in this sense and goes on to keptRings.
bool emptyCoordinates(const json& value) {
    return (value.is_array() || value.is_object()) && value.empty();
}

// Rings as kept: each without its last element, where GeoJSON repeats the first. A scalar in place of a ring
// (a Point's pair) is one element and keeps none.
Geojson::Polygon keptRings(const json& coordinates) {
    Geojson::Polygon rings;
    for (const json& ring : read::array(coordinates)) {
        // The ring is added before it is checked, so an unusable one stays in the list as an empty
        // ring. Otherwise a hole could move up to the first place and be taken for the outline.
        Geojson::Ring& kept = rings.emplace_back();
        if (ring.is_object()) {
            read::mistyped(ring, "array");
        }
        // A ring of one element would lose it as the repeated last one, so it keeps nothing, like
        // an empty ring.
        if (!ring.is_array() || ring.size() < 2) {
            continue;
        }
        const json::array_t& points = *ring.get_ptr<const json::array_t*>();
        kept.reserve(points.size() - 1);
        // A closed square has five positions, of which k = 0 to 3 are kept. The size is at least 2
        // here, so the reserve above cannot wrap below zero.
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            kept.push_back(position(points[k]));
        }
    }
    return rings;
}

// The first ring is the outline, the others holes.
std::vector<std::uint32_t> triangulate(const Geojson::Polygon& rings) {
    try {
        return Style::Triangulate(rings);
    } catch (const std::range_error&) {
        // A coordinate beyond single precision's range: no triangles, so no mesh.
        return {};
    }
}

// Text in double quotes, with a backslash before each double quote or backslash.
std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            result += '\\';
        }
        result += c;
    }
    return result + '"';
}

// One call: what the feature pass reads, then the document written from it.
class CollectionWriter {
public:
    // The writer holds references to both arguments, so they must outlive it. The centre is
    // copied.
    CollectionWriter(GltfData& data, const Geojson& input)
        : m_data(data), m_document(data.document()), m_input(input.document()), m_centre(input.centre()) {}

    // The skeleton comes first because readPolygon appends layer nodes to it. Names wait until the
    // features have shown which layers exist, materials need those names, and polygons need the
    // material numbers.
    void run() {
        writeSkeleton();
        // A missing or null "features" is treated as an empty list: the skeleton and the two fixed
        // materials are still written.
        if (const json& features = member(m_input, "features"); !features.is_null()) {
            for (const json& feature : read::array(features)) {
                readFeature(feature);
            }
        }
        readLayerNames();
        writeMaterials();
        if (m_config.outputGeom) {
            writePolygons();
        }
        if (m_config.outputPOI && !m_pois.empty()) {
            writePois();
        }
        if (m_config.outputGraph && !m_graphNodes.empty()) {
            writeGraph();
        }
        // The length is known only now, after the mesh steps have appended their data;
        // writeSkeleton put 0 there.
        m_document["buffers"][0]["byteLength"] = m_data.buffer().size();
        // Roots and layer nodes start with an empty "children" array, and glTF does not allow an
        // empty one. This must wait until the meshes have been attached.
        for (std::int32_t root = 0; root < 4; ++root) {
            PruneEmptyChildren(m_document, root);
        }
        for (const auto& [layer, node] : m_layerNodes) {
            PruneEmptyChildren(m_document, node);
        }
    }

private:
    void writeSkeleton() {
        json& d = m_document;
        d["asset"]["version"] = "2.0";
        d["asset"]["generator"] = "zo2doza";
        d["scene"] = 0;
        d["scenes"][0]["nodes"] = {0, 1, 2, 3};
        // glTF wants a required extension to be listed as used as well, so both lists get the
        // entry.
        if (m_config.unlit) {
            d["extensionsRequired"][0] = "KHR_materials_unlit";
            d["extensionsUsed"][0] = "KHR_materials_unlit";
        }
        d["nodes"] = json::array();
        // Geojson has subtracted the centre from the coordinates, and this matrix adds it back.
        // With a centre x of 1000, a corner at 1003 is stored as 3, where single precision is much
        // finer.
        const json matrix = TranslationMatrix(m_centre.x, m_centre.y);
        // The order fixes the node numbers 0 to 3, which the scene list, readPolygon, writePois
        // and writeGraph use as plain numbers.
        for (const char* name : {"Geometry", "POI", "GraphNode", "GraphEdge"}) {
            d["nodes"].push_back({{"name", name}, {"children", json::array()}, {"matrix", matrix}});
        }
        d["meshes"] = json::array();
        d["buffers"] = json::array();
        d["buffers"][0]["byteLength"] = 0;
        d["bufferViews"] = json::array();
        d["accessors"] = json::array();
    }

    // A required member that is missing or null costs just this feature, with a message. A member
    // of the wrong type raises an exception that ends the whole conversion.
    void readFeature(const json& feature) {
        std::int32_t code = Geojson::GEOJSON_ITEM_NONE;
        if (!itemCode(feature, code)) {
            warning(NotAnItem);
            return;
        }
        switch (code) {
        case Geojson::GEOJSON_ITEM_GEOMETRY:
            readPolygon(feature);
            break;
        case Geojson::GEOJSON_ITEM_POI: {
            const json& coordinates = member(feature, "geometry", "coordinates");
            const json& name = member(feature, "properties", "name_full");
            if (coordinates.is_null() || name.is_null()) {
                error("Failed to fetch GEOJSON_ITEM_POI: null element");
                break;
            }
            m_pois.push_back({position(coordinates), read::string(name)});
            break;
        }
        case Geojson::GEOJSON_ITEM_GNODE: {
            const json& coordinates = member(feature, "geometry", "coordinates");
            const json& mid = member(feature, "properties", "mid");
            const json& uuid = member(feature, "properties", "uuid");
            // The mid must be present but its value is not read; edges refer to nodes by uuid.
            if (coordinates.is_null() || mid.is_null()) {
                error("Failed to fetch GEOJSON_ITEM_GNODE: null element");
                break;
            }
            const Point2 p = position(coordinates);
            // The size before the push is the node's vertex number, so the first node gets 0. If a
            // uuid comes twice, both points are drawn and edges tie to the later one.
            m_nodeIndex[read::string(uuid)] = static_cast<std::int32_t>(m_graphNodes.size());
            m_graphNodes.push_back(p);
            break;
        }
        case Geojson::GEOJSON_ITEM_GEDGE: {
            const json& from = member(feature, "properties", "from");
            const json& to = member(feature, "properties", "to");
            if (from.is_null() || to.is_null()) {
                error("Failed to fetch GEOJSON_ITEM_GEDGE: null element");
                break;
            }
            // Ends are kept as uuids and resolved in writeGraph, since an edge may come before its
            // nodes in the feature list.
            m_edges.push_back({read::string(from), read::string(to)});
            break;
        }
        case Geojson::GEOJSON_ITEM_NONE:
            warning(NotAnItem);
            break;
        default:
            warning("Unknown GEOJSON_ITEM type = " + std::to_string(code));
            break;
        }
    }

    void readPolygon(const json& feature) {
        const json& coordinates = member(feature, "geometry", "coordinates");
        const json& layer = member(feature, "properties", "layer");
        const json& mid = member(feature, "properties", "mid");
        const json& uuid = member(feature, "properties", "uuid");
        if (coordinates.is_null() || layer.is_null()) {
            error("Failed to fetch GEOJSON_ITEM_GEOMETRY: null element");
            return;
        }
        if (emptyCoordinates(coordinates)) {
            warning("Empty polygon. Skipping this geometry");
            return;
        }
        // Read whole before anything is kept, so that a mistyped member leaves no half record behind.
        GeometryRecord record;
        const Geojson::Polygon rings = keptRings(coordinates);
        record.indices = triangulate(rings);
        // Rings are joined in the order they were triangulated. With an outline of 4 corners and a
        // hole of 4, the hole's corners stand at 4 to 7 in points.
        for (const Geojson::Ring& ring : rings) {
            record.points.insert(record.points.end(), ring.begin(), ring.end());
        }
        record.layer = read::int32(layer);
        record.mid = read::int32(mid);
        record.uuid = read::string(uuid);
        // The first polygon of a layer creates the layer's node, even if that polygon turns out to
        // have no triangles. The four roots exist already, so the first layer node is number 4.
        if (!m_layerNodes.contains(record.layer)) {
            json& nodes = m_document["nodes"];
            const auto node = static_cast<std::int32_t>(nodes.size());
            nodes.push_back({{"children", json::array()}});
            // The reference is to the array itself and not to an element, so it is still valid
            // after the push. Node 0 is the "Geometry" root.
            nodes[0]["children"].push_back(node);
            m_layerNodes[record.layer] = node;
        }
        m_geometries.push_back(std::move(record));
    }

    // Runs after all features are read, because it names the nodes in m_layerNodes. A layer that
    // the table does not list gets an empty name.
    void readLayerNames() {
        const json& names = member(m_input, "layerName");
        if (names.is_null()) {
            warning("No name table for layers found. Please update Velmora.");
            for (const auto& [layer, node] : m_layerNodes) {
                m_layerNames[layer] = "(Unknown)";
            }
        } else {
            // The input maps name to number and is turned round here. If two names share a number,
            // the one walked last stays.
            for (const auto& [name, number] : read::object(names)) {
                m_layerNames[read::int32(number)] = name;
            }
        }
        for (const auto& [layer, node] : m_layerNodes) {
            m_document["nodes"][static_cast<std::size_t>(node)]["name"] = layerName(layer);
        }
    }

    const std::string& layerName(std::int32_t layer) const {
        static const std::string None;
        const auto found = m_layerNames.find(layer);
        return found == m_layerNames.end() ? None : found->second;
    }

    // Gives each layer with a node its own material, after the two fixed ones. The numbers go into
    // m_layerMaterials for writePolygons.
    void writeMaterials() {
        json& materials = m_document["materials"] = json::array();
        // The configured alpha counts only with colorize on; grey layers are opaque.
        const float alpha = m_config.colorize ? m_config.matAlpha : 1.0f;
        json base = {{"pbrMetallicRoughness",
                      {{"baseColorFactor", {1.0, 1.0, 1.0, double(alpha)}},
                       {"metallicFactor", double(m_config.pbrMetallic)},
                       {"roughnessFactor", double(m_config.pbrRoughness)}}},
                     {"extensions", m_config.unlit ? json{{"KHR_materials_unlit", json::object()}} : json::object()},
                     {"alphaMode", "BLEND"},
                     {"doubleSided", true}};
        for (const char* name : {"mat_POI", "mat_Graph"}) {
            json fixed = base;
            fixed["name"] = name;
            // The fixed materials stay opaque white whatever matAlpha says; the colour loop below
            // starts at 2 and passes them over.
            fixed["pbrMetallicRoughness"]["baseColorFactor"][3] = 1.0;
            materials.push_back(std::move(fixed));
        }
        for (const auto& [layer, node] : m_layerNodes) {
            // The map is walked by ascending layer number, so the lowest layer gets material 2,
            // the next 3, and so on.
            m_layerMaterials[layer] = static_cast<std::int32_t>(materials.size());
            json material = base;
            material["name"] = "mat_" + layerName(layer);
            materials.push_back(std::move(material));
        }
        // The number of layer materials. It is 0 without layers, but then the loop does not run
        // and nothing is divided by it.
        const std::size_t n = materials.size() - 2;
        for (std::size_t k = 2; k < materials.size(); ++k) {
            Colour c{1, 1, 1};
            if (m_config.colorize) {
                if (k < LayerColours.size()) {
                    c = LayerColours[k];
                }
            } else {
                // Greys start at 0.2 and rise by 0.7 / n with the layer order: two layers get 0.2
                // and 0.55, so the result stays below 0.9.
                const float grey = float(k - 2) * 0.7f / float(n) + 0.2f;
                c = {grey, grey, grey};
            }
            json& factor = materials[k]["pbrMetallicRoughness"]["baseColorFactor"];
            // Just red, green and blue are replaced; the fourth element keeps the alpha set above.
            for (std::size_t i = 0; i < 3; ++i) {
                factor[i] = double(c[i]);
            }
        }
    }

    // The mesh of a node that AddMeshNode made.
    json& meshOf(std::int32_t node) {
        const auto mesh = m_document["nodes"][static_cast<std::size_t>(node)]["mesh"].get<std::size_t>();
        return m_document["meshes"][mesh];
    }

    // Gives a node and its mesh the same name and sets the material of the mesh's first primitive.
    // The node must already have a mesh, so AddMeshNode comes first.
    void name(std::int32_t node, const std::string& text, std::int32_t material) {
        m_document["nodes"][static_cast<std::size_t>(node)]["name"] = text;
        json& mesh = meshOf(node);
        mesh["name"] = text;
        mesh["primitives"][0]["material"] = material;
    }

    void writePolygons() {
        for (const GeometryRecord& record : m_geometries) {
            // A polygon without triangles would make a count-0 accessor, which glTF forbids: it gets no mesh.
            if (record.points.empty() || record.indices.empty()) {
                continue;
            }
            // The layer number sets the depth: layer 3 with a depthDiff of 0.001 lies at 0.003,
            // which keeps stacked layers apart.
            const std::int32_t p =
                AppendPositionAccessor(WriteTarget(m_data), record.points, m_config.depthDiff * float(record.layer));
            const std::int32_t i = AppendIndexAccessor(WriteTarget(m_data), record.indices);
            const std::int32_t n = AddMeshNode(m_document, p, i, MODE_TRIANGLES, m_layerNodes.at(record.layer));
            // Both at() lookups find their entry: readPolygon made the layer's node before keeping
            // the record, and writeMaterials walks that same map.
            name(n, layerName(record.layer) + "_" + record.uuid, m_layerMaterials.at(record.layer));
        }
    }

    // All points share one position accessor and one index list 0, 1, 2 and so on, while each has
    // its own node and mesh so that it can carry its own name.
    void writePois() {
        std::vector<Point2> positions;
        positions.reserve(m_pois.size());
        for (const PoiRecord& poi : m_pois) {
            positions.push_back(poi.position);
        }
        std::vector<std::uint32_t> sequence(m_pois.size());
        std::iota(sequence.begin(), sequence.end(), 0u);
        const std::int32_t p = AppendPositionAccessor(WriteTarget(m_data), positions, PoiLevel * m_config.depthDiff);
        const std::int32_t s = AppendIndexAccessor(WriteTarget(m_data), sequence);
        json& accessors = m_document["accessors"];
        // Each point draws one index of the shared list; the list's own accessor stays, used by no primitive.
        json single = accessors[static_cast<std::size_t>(s)];
        single["count"] = 1;
        for (std::size_t i = 0; i < m_pois.size(); ++i) {
            const std::int32_t m = AddMeshNode(m_document, p, s, MODE_POINTS, 1);
            // An index takes 4 bytes, so point 2 starts at byte 8 and reads the single index 2,
            // which picks the third position.
            single["byteOffset"] = 4 * i;
            accessors.push_back(single);
            name(m, m_pois[i].name, PoiMaterial);
            // AddMeshNode tied the primitive to the whole list s. This points it at the one-index
            // accessor just pushed; otherwise each mesh would draw all the points.
            meshOf(m)["primitives"][0]["indices"] = accessors.size() - 1;
        }
    }

    // Writes the nodes as one point mesh and the edges as one line mesh over the same position
    // accessor p. That works because m_nodeIndex holds positions in m_graphNodes.
    void writeGraph() {
        std::vector<std::uint32_t> sequence(m_graphNodes.size());
        std::iota(sequence.begin(), sequence.end(), 0u);
        std::vector<std::uint32_t> pairs;
        pairs.reserve(m_edges.size() * 2);
        for (const EdgeRecord& edge : m_edges) {
            const auto from = m_nodeIndex.find(edge.from);
            const auto to = m_nodeIndex.find(edge.to);
            // Tying an unknown end to the first node would draw an edge that is not in the graph.
            if (from == m_nodeIndex.end() || to == m_nodeIndex.end()) {
                warning("GEOJSON_ITEM_GEDGE names an unknown GEOJSON_ITEM_GNODE, not added to .glb: " +
                        json(edge.from).dump() + " -> " + json(edge.to).dump());
                continue;
            }
            // In line mode two indices in a row make one segment: an edge from node 0 to node 2
            // adds 0, 2. Both ends are pushed together or not at all, so the pairs stay aligned.
            pairs.push_back(static_cast<std::uint32_t>(from->second));
            pairs.push_back(static_cast<std::uint32_t>(to->second));
        }
        const std::int32_t p =
            AppendPositionAccessor(WriteTarget(m_data), m_graphNodes, GraphLevel * m_config.depthDiff);
        const std::int32_t a = AppendIndexAccessor(WriteTarget(m_data), sequence);
        const std::int32_t g = AddMeshNode(m_document, p, a, MODE_POINTS, 2);
        m_document["nodes"][static_cast<std::size_t>(g)]["name"] = "GraphNode_Node";
        meshOf(g)["name"] = "GraphNode_Mesh";
        meshOf(g)["primitives"][0]["material"] = GraphMaterial;
        // No edge left would make a count-0 accessor: no edge mesh then.
        if (pairs.empty()) {
            return;
        }
        const std::int32_t b = AppendIndexAccessor(WriteTarget(m_data), pairs);
        const std::int32_t h = AddMeshNode(m_document, p, b, MODE_LINES, 3);
        m_document["nodes"][static_cast<std::size_t>(h)]["name"] = "GraphEdge_Node";
        meshOf(h)["name"] = "GraphEdge_Mesh";
        meshOf(h)["primitives"][0]["material"] = GraphMaterial;
    }

    GltfData& m_data;
    // The document inside m_data, so what the accessor helpers add through m_data and what this
    // class writes directly land in the same JSON.
    json& m_document;
    const json& m_input;
    const Point2 m_centre;
    // The process-wide object itself, not a copy. It is read at several stages, so it must not
    // change during a run.
    const Config& m_config = Config::Instance();

    std::vector<GeometryRecord> m_geometries;
    std::vector<PoiRecord> m_pois;
    std::vector<Point2> m_graphNodes;
    // From a node's uuid to its place in m_graphNodes, which is also its vertex number.
    std::unordered_map<std::string, std::int32_t> m_nodeIndex;
    std::vector<EdgeRecord> m_edges;
    // Keyed by layer number, walked in ascending order.
    std::map<std::int32_t, std::int32_t> m_layerNodes;
    std::map<std::int32_t, std::string> m_layerNames;
    std::map<std::int32_t, std::int32_t> m_layerMaterials;
};

// Answers false, with the message on the standard output stream, when the input is not a FeatureCollection.
bool convert(GltfData& output, const Geojson& input) {
    const json& document = input.document();
    const auto type = document.is_object() ? document.find("type") : document.end();
    if (!document.is_object() || type == document.end() || !type->is_string() ||
        *type->get_ptr<const json::string_t*>() != "FeatureCollection") {
        std::cout << "Invalid GeoJson: Root != FeatureCollection @" << quoted(input.sourcePath()) << '\n';
        return false;
    }
    // Built aside, so that an error part of the way leaves the output as it was.
    GltfData work(output);
    // The writer is a temporary that ends with this statement, so none of its references into work
    // remain when work is moved from.
    CollectionWriter(work, input).run();
    output = std::move(work);
    return true;
}

bool writeGlbFile(const std::string& path, const GltfData& data, std::string& reason) {
    // The GLB is built whole in memory first, so a failure at this stage has not touched the
    // target path.
    std::ostringstream glb(std::ios::binary);
    if (!WriteGlb(glb, data)) {
        reason = "the GLB could not be built in memory";
        return false;
    }
    return WriteFileReplacing(path, glb.view(), reason);
}

} // namespace

// The answer of convert is dropped: a root of another type shows just as an unchanged output and
// the printed message. Exceptions go on to the caller.
void ConvertFeatureCollection(GltfData& output, const Geojson& input) {
    convert(output, input);
}

// Failed checks, failed writes and exceptions all leave their text in reason and meet at the log
// call below; success returns before it. The parameter error hides the function of that name here.
bool ConvertFeatureCollectionToFile(const Geojson& input, const std::string& path, std::string* error) {
    std::string reason;
    try {
        GltfData data;
        if (!convert(data, input)) {
            reason = "the input is not a FeatureCollection";
        } else if (writeGlbFile(path, data, reason)) {
            return true;
        }
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    Tulm::Logger::fatal("g2g::ConvertFeatureCollectionToFile() -> {} : {}", reason, path);
    if (error) {
        *error = reason;
    }
    return false;
}

} // namespace g2g
