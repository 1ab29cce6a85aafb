// The whole-collection conversion: exported FeatureCollections in, glTF out, judged by its layout, the Khronos
// validator, tinygltf and the reference earcut.
#include "gltf-converter/ConvertFeatureCollection.h"
#include "TestPaths.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/GlbWriter.h"
#include "gltf-converter/GltfData.h"

#include "ExternalTool.h"
#include "GltfOracle.h"
#include "StageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

using GltfTest::expectValid;
using GltfTest::squareRing;
using nlohmann::json;

namespace {

using Ring = std::vector<std::array<double, 2>>;

// A collection as the editor exports it, built feature by feature.
class Collection {
public:
    // Writes a type 0 item. The rings go out point for point as given, with no closing or
    // checking, so a caller can hand in open, single-point or collinear rings on purpose. The
    // layer number decides which layer node and material the polygon ends up under, and the uuid
    // forms the second half of its node name.
    Collection& polygon(int layer, const std::string& uuid, const std::vector<Ring>& rings, int mid = 1) {
        json coordinates = json::array();
        for (const Ring& ring : rings) {
            json points = json::array();
            for (const auto& p : ring) {
                points.push_back({p[0], p[1]});
            }
            coordinates.push_back(points);
        }
        return add({{"type", "Polygon"}, {"coordinates", coordinates}},
                   {{"type", 0}, {"layer", layer}, {"mid", mid}, {"uuid", uuid}});
    }
    // Writes a type 1 item. Its layer is fixed at 2, yet the conversion hangs it straight under
    // the POI root and makes no layer node for it. The braces around x and y start with a number,
    // so the JSON library builds an array there and not an object.
    Collection& poi(double x, double y, const std::string& name) {
        return add({{"type", "Point"}, {"coordinates", {x, y}}},
                   {{"type", 1}, {"layer", 2}, {"mid", 3}, {"uuid", "p" + name}, {"name_full", name}});
    }
    // Writes a type 2 item. It has no layer, and its uuid is the key by which edge() refers to it.
    Collection& node(double x, double y, const std::string& uuid) {
        return add({{"type", "Point"}, {"coordinates", {x, y}}},
                   {{"type", 2}, {"mid", 4}, {"uuid", uuid}, {"geometry", ""}});
    }
    // Writes a type 3 item whose line has no coordinates: the ends are given only as node uuids,
    // and the conversion finds the positions through them. Nothing here checks that the uuids
    // exist, which lets a test name a missing node.
    Collection& edge(const std::string& from, const std::string& to) {
        return add({{"type", "LineString"}, {"coordinates", json::array()}},
                   {{"type", 3}, {"mid", 5}, {"uuid", from + to}, {"from", from}, {"to", to}});
    }
    // Wraps the two parts as a Feature and returns the collection, so calls can be chained.
    // Features keep the order of the calls, and the tests' node and mesh indices depend on that
    // order.
    Collection& add(json geometry, json properties) {
        m_features.push_back({{"type", "Feature"}, {"geometry", geometry}, {"properties", properties}});
        return *this;
    }
    Collection& raw(json feature) {
        m_features.push_back(std::move(feature));
        return *this;
    }
    // Maps a layer name to its number, the direction the layerName table uses. The first call
    // turns m_names from null into an object.
    Collection& layer(const std::string& name, int index) {
        m_names[name] = index;
        return *this;
    }
    // Leaves layerName out altogether when layer() was never called. That is a different case from
    // a table lacking a number: the first gives the NoNames warning, the second gives empty names
    // and no warning.
    json document() const {
        json result = {{"type", "FeatureCollection"}, {"features", m_features}};
        if (!m_names.is_null()) {
            result["layerName"] = m_names;
        }
        return result;
    }

private:
    // Starts as an array so that a collection without features is written as [] and not as null.
    json m_features = json::array();
    json m_names;
};

// Takes the document by value, so the caller's copy stays as it was. The value is JSON text: "[1]"
// sets an array, not a string.
json with(json document, const char* key, const char* value) {
    document[key] = json::parse(value);
    return document;
}

// What a conversion printed, and the JSON error it raised if any.
struct Converted {
    // After a JSON error this holds whatever the conversion left in the output, which is how the
    // tests see that a refused input changed nothing.
    g2g::GltfData data;
    std::string out;
    // Text sent to std::cerr, colour codes included, so comparisons have to go through warning()
    // and error().
    std::string err;
    // The text of the json::exception, or empty if none was thrown. Messages the conversion only
    // prints do not show up here.
    std::string failure;
};

// Diverts std::cout and std::cerr into strings for as long as the object lives. The streams are
// global, so two of these must be nested properly: each one puts back the buffers it found.
class Streams {
public:
    // Members are initialised in the order they are declared, so the two string streams must stay
    // declared above the saved pointers: their buffers are handed to rdbuf() here, and rdbuf()
    // returns the previous buffer to be kept.
    Streams() : m_out(std::cout.rdbuf(m_outText.rdbuf())), m_err(std::cerr.rdbuf(m_errText.rdbuf())) {}
    // Runs before the string streams are destroyed, so std::cout and std::cerr do not keep
    // pointing at buffers that are gone.
    ~Streams() {
        std::cout.rdbuf(m_out);
        std::cerr.rdbuf(m_err);
    }
    std::string out() const { return m_outText.str(); }
    std::string err() const { return m_errText.str(); }

private:
    std::ostringstream m_outText;
    std::ostringstream m_errText;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

// Parses the document (as the caller of the conversion does) and converts it into `data`.
Converted convert(json document, g2g::GltfData data = {}) {
    Converted run;
    run.data = std::move(data);
    // Set up ahead of the parsing, so that messages from the Geojson constructor are captured
    // along with those of the conversion.
    Streams streams;
    try {
        const g2g::Geojson geojson(std::move(document));
        g2g::ConvertFeatureCollection(run.data, geojson);
    } catch (const json::exception& e) {
        run.failure = e.what();
    }
    // The text is copied out while the streams are still diverted; it would be lost with the
    // Streams object.
    run.out = streams.out();
    run.err = streams.err();
    return run;
}

// Bold blue label, reset, text and line end, as the converter prints it. Tests compare the whole
// captured text, so an additional message or a changed colour fails them.
std::string warning(const std::string& text) {
    return "\x1b[1;34mWarning: \x1b[0m" + text + "\n";
}

// The same form in bold red. These are printed messages, not exceptions: a conversion that prints
// one carries on with an empty Converted::failure.
std::string error(const std::string& text) {
    return "\x1b[1;31mError: \x1b[0m" + text + "\n";
}

// Expected on std::cerr when a collection carries no layerName table, which is why most tests that
// look at err add at least one layer().
const std::string NoNames = warning("No name table for layers found. Please update Velmora.");
const std::string NotAnItem = warning("Feature is not an VELMORA_GEOJSON_ITEM, not added to .glb");

// Runs the real GLB writer in memory, so that the validator and tinygltf judge the bytes a file
// would hold.
std::vector<std::uint8_t> glbOf(const g2g::GltfData& data) {
    std::ostringstream out(std::ios::binary);
    g2g::WriteGlb(out, data);
    const std::string bytes = out.str();
    return {bytes.begin(), bytes.end()};
}

// The Y extent of a mesh's positions.
std::pair<double, double> heightOf(const json& document, std::size_t mesh) {
    // Reads the accessor's declared min and max, not the buffer. A flat polygon or a set of points
    // at one height gives the same number twice.
    const json& accessor =
        document["accessors"][document["meshes"][mesh]["primitives"][0]["attributes"]["POSITION"].get<std::size_t>()];
    return {accessor["min"][1].get<double>(), accessor["max"][1].get<double>()};
}

} // namespace

// Without features the conversion still makes the four roots, the two shared materials and one
// buffer entry. Later tests rely on this base: their own nodes start at index 4 and their layer
// materials at index 2.
TEST(ConvertFeatureCollection, EmptyCollectionGivesTheSkeleton) {
    GltfTest::DefaultConfig defaults;
    const Converted run = convert(json{{"type", "FeatureCollection"}, {"features", json::array()}});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.err, NoNames);
    const json& d = run.data.document();
    EXPECT_EQ(d["asset"], json::parse(R"({"generator": "zo2doza", "version": "2.0"})"));
    EXPECT_EQ(d["scene"], 0);
    EXPECT_EQ(d["scenes"], json::parse(R"([{"nodes": [0, 1, 2, 3]}])"));
    EXPECT_EQ(d["extensionsUsed"], json({"KHR_materials_unlit"}));
    EXPECT_EQ(d["extensionsRequired"], json({"KHR_materials_unlit"}));
    ASSERT_EQ(d["nodes"].size(), 4u);
    const char* names[] = {"Geometry", "POI", "GraphNode", "GraphEdge"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d["nodes"][i]["name"], names[i]);
        EXPECT_FALSE(d["nodes"][i].contains("children")) << i;
        // Compared as text because JSON equality treats 0 and 0.0 as the same number. The dump
        // also tells integer from floating-point entries and would show a -0.0 in the translation.
        EXPECT_EQ(d["nodes"][i]["matrix"].dump(), "[1,0,0,0,0,1,0,0,0,0,1,0,0.0,0.0,0.0,1]");
    }
    ASSERT_EQ(d["materials"].size(), 2u);
    EXPECT_EQ(d["materials"][0]["name"], "mat_POI");
    EXPECT_EQ(d["materials"][1]["name"], "mat_Graph");
    EXPECT_EQ(d["meshes"], json::array());
    // The document does list a buffer of length 0; it is the writer that drops it, as the tinygltf
    // model below shows.
    EXPECT_EQ(d["buffers"], json::parse(R"([{"byteLength": 0}])"));
    EXPECT_TRUE(run.data.buffer().empty());

    // The writer leaves out the empty lists and the buffer of no length.
    const std::vector<std::uint8_t> glb = glbOf(run.data);
    tinygltf::Model model;
    std::string why;
    ASSERT_TRUE(GltfTest::loadWithTinygltf(glb, model, why)) << why;
    EXPECT_EQ(model.nodes.size(), 4u);
    EXPECT_TRUE(model.buffers.empty());
    expectValid({{"skeleton.glb", glb}});
}

// The output keeps what the conversion does not name, and the data go after the bytes its buffer held.
TEST(ConvertFeatureCollection, OutputKeepsWhatItDoesNotName) {
    GltfTest::DefaultConfig defaults;
    g2g::GltfData before;
    before.document() = {{"extras", {{"kept", true}}}, {"asset", {{"copyright", "me"}}}};
    before.buffer() = {1, 2, 3, 4};
    const Converted run = convert(Collection().poi(1, 1, "a").layer("A", 0).document(), before);
    const json& d = run.data.document();
    EXPECT_EQ(d["extras"]["kept"], true);
    EXPECT_EQ(d["asset"]["copyright"], "me");
    EXPECT_EQ(d["asset"]["version"], "2.0");
    EXPECT_EQ(d["bufferViews"][0]["byteOffset"], 4);
    EXPECT_EQ(d["buffers"][0]["byteLength"], run.data.buffer().size());
    EXPECT_EQ(run.data.buffer()[0], 1);
}

// Three orders meet here. Layer nodes follow the first appearance of their layer (3, then 1),
// materials follow the layer number (1, then 3), and polygon nodes follow the features. So Walls
// is node 4 but material 3, and Rooms is node 5 but material 2.
TEST(ConvertFeatureCollection, LayersMakeNodesAndMaterialsInLayerOrder) {
    GltfTest::DefaultConfig defaults;
    // A polygon lies at layer x depthDiff. With 0.5 the heights are 3 x 0.5 = 1.5 and 1 x 0.5 =
    // 0.5, which single precision holds exactly, so they can be compared for equality.
    g2g::Config::Instance().depthDiff = 0.5f;
    const Converted run = convert(Collection()
                                      .polygon(3, "a", {squareRing(0, 0, 4)})
                                      .polygon(1, "b", {squareRing(10, 0, 4)})
                                      .polygon(3, "c", {squareRing(20, 0, 4)})
                                      .layer("Rooms", 1)
                                      .layer("Walls", 3)
                                      .document());
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.err, "");
    const json& d = run.data.document();
    ASSERT_EQ(d["nodes"].size(), 4u + 2u + 3u);
    EXPECT_EQ(d["nodes"][0]["children"], json({4, 5}));
    EXPECT_EQ(d["nodes"][4]["name"], "Walls");
    EXPECT_EQ(d["nodes"][5]["name"], "Rooms");
    // Walls gets nodes 6 and 8, the first and third polygon: children are collected by layer even
    // though the features of another layer stand between them.
    EXPECT_EQ(d["nodes"][4]["children"], json({6, 8}));
    EXPECT_EQ(d["nodes"][5]["children"], json({7}));
    EXPECT_EQ(d["materials"][2]["name"], "mat_Rooms");
    EXPECT_EQ(d["materials"][3]["name"], "mat_Walls");
    const char* names[] = {"Walls_a", "Rooms_b", "Walls_c"};
    // Indices into materials, after the two shared ones: 2 is mat_Rooms and 3 is mat_Walls.
    const int materials[] = {3, 2, 3};
    const double heights[] = {1.5, 0.5, 1.5};
    for (std::size_t i = 0; i < 3; ++i) {
        const json& node = d["nodes"][6 + i];
        EXPECT_EQ(node["name"], names[i]);
        EXPECT_EQ(node["mesh"], i);
        const json& mesh = d["meshes"][i];
        EXPECT_EQ(mesh["name"], names[i]);
        EXPECT_EQ(mesh["primitives"][0]["material"], materials[i]);
        EXPECT_EQ(mesh["primitives"][0]["mode"], 4);
        EXPECT_EQ(heightOf(d, i), std::make_pair(heights[i], heights[i])) << names[i];
        // Four points (the closing one dropped), two triangles.
        const json& accessors = d["accessors"];
        EXPECT_EQ(accessors[mesh["primitives"][0]["attributes"]["POSITION"].get<std::size_t>()]["count"], 4);
        EXPECT_EQ(accessors[mesh["primitives"][0]["indices"].get<std::size_t>()]["count"], 6);
    }
    // Coordinates came moved by minus the centre (12, 2); the roots put it back.
    EXPECT_EQ(d["nodes"][2]["matrix"].dump(), "[1,0,0,0,0,1,0,0,0,0,1,0,12.0,0.0,-2.0,1]");
    EXPECT_EQ(d["buffers"][0]["byteLength"], run.data.buffer().size());
    // Per polygon four positions of 12 bytes and six indices of 4 bytes, 72 in all, so 216 bytes
    // for three with no padding and no leftover data.
    EXPECT_EQ(run.data.buffer().size(), 3u * (4 * 12 + 6 * 4));
}

// Separates two cases that look alike: with no table at all the layers are called "(Unknown)" and
// a warning is printed, while a table that lacks the number gives an empty name without a warning.
// Both still give node, material and mesh names built from that text.
TEST(ConvertFeatureCollection, LayerNamesFromTheTableOrUnknown) {
    GltfTest::DefaultConfig defaults;
    Collection items;
    items.polygon(0, "u0", {squareRing(0, 0, 1)}).polygon(2, "u2", {squareRing(0, 0, 1)});

    const Converted none = convert(items.document());
    EXPECT_EQ(none.err, NoNames);
    const json& d = none.data.document();
    EXPECT_EQ(d["nodes"][4]["name"], "(Unknown)");
    EXPECT_EQ(d["nodes"][5]["name"], "(Unknown)");
    EXPECT_EQ(d["materials"][2]["name"], "mat_(Unknown)");
    EXPECT_EQ(d["materials"][3]["name"], "mat_(Unknown)");
    EXPECT_EQ(d["nodes"][6]["name"], "(Unknown)_u0");

    // A table that lacks layer 2; a later entry of one number replaces an earlier one.
    json document = items.document();
    // Floor comes last in this text, yet Ground wins. The JSON library keeps object keys sorted,
    // so the table is walked as Floor, Ground, Other, and "later" means later in the alphabet.
    document["layerName"] = json::parse(R"({"Ground": 0, "Floor": 0, "Other": 1})");
    const Converted partial = convert(document);
    EXPECT_EQ(partial.err, "");
    const json& p = partial.data.document();
    EXPECT_EQ(p["nodes"][4]["name"], "Ground");
    EXPECT_EQ(p["nodes"][5]["name"], "");
    EXPECT_EQ(p["materials"][3]["name"], "mat_");
    EXPECT_EQ(p["nodes"][7]["name"], "_u2");
    EXPECT_EQ(p["meshes"][1]["name"], "_u2");
}

TEST(ConvertFeatureCollection, LayerColours) {
    // Repeats the grey ramp in float and in this order of operations, because the colours below
    // are compared for equality and the last bits depend on both. The divisor is the number of
    // layers in the grey case, 4.
    auto grey = [](int i) {
        const float g = float(i) * 0.7f / 4.0f + 0.2f;
        return std::array<float, 3>{g, g, g};
    };
    struct Case {
        bool colorize;
        int layers;
        // Pairs of material index and colour. The index is the layer number plus 2, so material 17
        // belongs to layer 15.
        std::vector<std::pair<std::size_t, std::array<float, 3>>> expected;
        double alpha;
    } cases[] = {
        {true,
         18,
         {{2, {1, 229 / 255.f, 146 / 255.f}}, {3, {0, 1, 128 / 255.f}}, {17, {1, 1, 1}}, {19, {1, 1, 1}}},
         double(0.75f)},
        {false, 4, {{2, grey(0)}, {3, grey(1)}, {4, grey(2)}, {5, grey(3)}}, 1.0},
    };
    // (k - 2) x 0.7 / N + 0.2 in single precision: 0.2, 0.375, 0.55 and 0.725 but for the last bits.
    for (int k = 0; k < 4; ++k) {
        // Checks the helper itself against plain decimals, so that a mistake in it cannot quietly
        // become the expected colour. The tolerance covers the rounding of float.
        EXPECT_NEAR(grey(k)[0], 0.2 + 0.175 * k, 1e-7);
    }
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        g2g::Config::Instance().colorize = c.colorize;
        Collection items;
        for (int l = 0; l < c.layers; ++l) {
            items.polygon(l, "u" + std::to_string(l), {squareRing(0, 0, 1)}).layer("L" + std::to_string(l), l);
        }
        const Converted run = convert(items.document());
        const json& materials = run.data.document()["materials"];
        ASSERT_EQ(materials.size(), std::size_t(2 + c.layers));
        for (const auto& [k, rgb] : c.expected) {
            const json& factor = materials[k]["pbrMetallicRoughness"]["baseColorFactor"];
            // The float values are widened to double, as they appear in the document; a literal
            // such as 0.2 would differ from 0.2f in the last digits.
            EXPECT_EQ(factor, json({double(rgb[0]), double(rgb[1]), double(rgb[2]), c.alpha}))
                << "colorize " << c.colorize << ", material " << k;
        }
        for (std::size_t k = 0; k < 2; ++k) {
            // The POI and graph materials stay opaque white in both modes, whatever colour and
            // alpha the layers get.
            EXPECT_EQ(materials[k]["pbrMetallicRoughness"]["baseColorFactor"], json({1.0, 1.0, 1.0, 1.0}));
        }
    }
}

// The switch governs both the extension lists and the materials. Switched off, the two lists are
// missing altogether, while each material keeps an "extensions" member that is an empty object.
TEST(ConvertFeatureCollection, UnlitSwitch) {
    for (const bool unlit : {true, false}) {
        GltfTest::DefaultConfig defaults;
        g2g::Config::Instance().unlit = unlit;
        const Converted run = convert(Collection().polygon(0, "a", {squareRing(0, 0, 1)}).layer("A", 0).document());
        const json& d = run.data.document();
        EXPECT_EQ(d.contains("extensionsUsed"), unlit);
        EXPECT_EQ(d.contains("extensionsRequired"), unlit);
        for (const json& material : d["materials"]) {
            EXPECT_EQ(material["extensions"], unlit ? json::parse(R"({"KHR_materials_unlit": {}})") : json::object());
            EXPECT_EQ(material["alphaMode"], "BLEND");
            EXPECT_EQ(material["doubleSided"], true);
            // The factors are floats widened to double: double(0.1f) is about 0.1000000015 and
            // does not equal 0.1.
            EXPECT_EQ(material["pbrMetallicRoughness"]["metallicFactor"], double(0.1f));
            EXPECT_EQ(material["pbrMetallicRoughness"]["roughnessFactor"], double(0.9f));
        }
        expectValid({{unlit ? "unlit.glb" : "lit.glb", glbOf(run.data)}});
    }
}

// Each family can be left out; polygons left out still make their layer nodes and materials.
TEST(ConvertFeatureCollection, OutputSwitches) {
    const json items = Collection()
                           .polygon(0, "a", {squareRing(0, 0, 1)})
                           .poi(0, 0, "Desk")
                           .node(0, 0, "n1")
                           .node(1, 0, "n2")
                           .edge("n1", "n2")
                           .layer("A", 0)
                           .document();
    struct Case {
        bool geometry, pois, graph;
        std::vector<std::string> meshes;
    } cases[] = {
        {true, true, true, {"A_a", "Desk", "GraphNode_Mesh", "GraphEdge_Mesh"}},
        {false, true, true, {"Desk", "GraphNode_Mesh", "GraphEdge_Mesh"}},
        {true, false, true, {"A_a", "GraphNode_Mesh", "GraphEdge_Mesh"}},
        {true, true, false, {"A_a", "Desk"}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        g2g::Config::Instance().outputGeom = c.geometry;
        g2g::Config::Instance().outputPOI = c.pois;
        g2g::Config::Instance().outputGraph = c.graph;
        const Converted run = convert(items);
        const json& d = run.data.document();
        std::vector<std::string> meshes;
        for (const json& mesh : d["meshes"]) {
            meshes.push_back(mesh["name"]);
        }
        EXPECT_EQ(meshes, c.meshes) << c.geometry << c.pois << c.graph;
        // Checked in the cases without geometry too: the layer node and its material do not depend
        // on outputGeom, so the index of later nodes shifts only by the polygons left out.
        EXPECT_EQ(d["nodes"][4]["name"], "A");
        EXPECT_EQ(d["materials"].size(), 3u);
        EXPECT_EQ(d["buffers"][0]["byteLength"], run.data.buffer().size());
    }
}

// All points share one position accessor and one index list. Accessor 1 covers the whole list, and
// each point then gets a one-element accessor into the same view, 4 bytes further on for each, so
// point i draws with accessor 2 + i.
TEST(ConvertFeatureCollection, PointsOfInterestShareOneIndexList) {
    GltfTest::DefaultConfig defaults;
    const Converted run = convert(Collection().poi(0, 0, "Desk").poi(4, 2, "Lift").layer("A", 0).document());
    ASSERT_EQ(run.failure, "");
    const json& d = run.data.document();
    // The points (0, 0) and (4, 2) have their centre at (2, 1). Moved, they are (-2, -1) and (2,
    // 1), and with Z = -y the Z values become 1 and -1, which gives the bounds below. The zeros
    // for Y are filled in afterwards.
    json expectedAccessors = json::parse(R"([
        {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 2, "type": "VEC3",
         "min": [-2.0, 0, -1.0], "max": [2.0, 0, 1.0]},
        {"bufferView": 1, "byteOffset": 0, "componentType": 5125, "count": 2, "type": "SCALAR"},
        {"bufferView": 1, "byteOffset": 0, "componentType": 5125, "count": 1, "type": "SCALAR"},
        {"bufferView": 1, "byteOffset": 4, "componentType": 5125, "count": 1, "type": "SCALAR"}])");
    // Points of interest stand at 6 x depthDiff.
    expectedAccessors[0]["min"][1] = expectedAccessors[0]["max"][1] = double(6 * 0.001f);
    EXPECT_EQ(d["accessors"], expectedAccessors);
    EXPECT_EQ(d["nodes"][1]["children"], json({4, 5}));
    EXPECT_EQ(d["nodes"][4]["name"], "Desk");
    EXPECT_EQ(d["nodes"][5]["name"], "Lift");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(d["meshes"][i]["primitives"][0],
                  json({{"attributes", {{"POSITION", 0}}}, {"indices", 2 + i}, {"material", 0}, {"mode", 0}}));
    }
    EXPECT_EQ(d["meshes"][1]["name"], "Lift");
    EXPECT_FALSE(d["nodes"][0].contains("children"));
}

// Edges become pairs of indices into the graph nodes, numbered in feature order. An edge with an
// unknown end is dropped with a warning, and the edges after it are still converted.
TEST(ConvertFeatureCollection, RouteGraphDropsEdgesToUnknownNodes) {
    GltfTest::DefaultConfig defaults;
    const Converted run = convert(Collection()
                                      .node(0, 0, "n1")
                                      .node(2, 0, "n2")
                                      .node(2, 2, "n3")
                                      .edge("n2", "n3")
                                      .edge("n1", "nowhere")
                                      .edge("n3", "n1")
                                      .layer("A", 0)
                                      .document());
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.err, warning("GEOJSON_ITEM_GEDGE names an unknown GEOJSON_ITEM_GNODE, not added to .glb: "
                               "\"n1\" -> \"nowhere\""));
    const json& d = run.data.document();
    ASSERT_EQ(d["nodes"].size(), 6u);
    EXPECT_EQ(d["nodes"][4]["name"], "GraphNode_Node");
    EXPECT_EQ(d["nodes"][5]["name"], "GraphEdge_Node");
    EXPECT_EQ(d["nodes"][2]["children"], json({4}));
    EXPECT_EQ(d["nodes"][3]["children"], json({5}));
    EXPECT_EQ(d["meshes"][0]["name"], "GraphNode_Mesh");
    EXPECT_EQ(d["meshes"][1]["name"], "GraphEdge_Mesh");
    EXPECT_EQ(d["meshes"][1]["primitives"][0]["mode"], 1);
    EXPECT_EQ(d["meshes"][1]["primitives"][0]["material"], 1);
    // Two edges of the three are left, with two indices each.
    EXPECT_EQ(d["accessors"][2]["count"], 4);
    std::vector<std::uint32_t> pairs(4);
    // View 2 holds the edge indices, after the node positions and the node index list. The 16
    // bytes are four 32-bit indices; they are copied out because the buffer is a plain byte
    // vector.
    std::memcpy(pairs.data(), run.data.buffer().data() + d["bufferViews"][2]["byteOffset"].get<std::size_t>(), 16);
    // n2 to n3 is 1, 2 and n3 to n1 is 2, 0. The direction of each edge is kept.
    EXPECT_EQ(pairs, std::vector<std::uint32_t>({1, 2, 2, 0}));
    // Graph nodes stand at 7 x depthDiff, one step above the points of interest.
    EXPECT_EQ(heightOf(d, 0).first, double(7 * 0.001f));

    // Only unknown ends: the nodes stay, no edge mesh. Edges without nodes: no graph meshes at all.
    const Converted lonely = convert(Collection().node(0, 0, "n1").edge("n1", "x").document());
    EXPECT_EQ(lonely.data.document()["meshes"].size(), 1u);
    EXPECT_FALSE(lonely.data.document()["nodes"][3].contains("children"));
    const Converted edgesOnly = convert(Collection().edge("a", "b").document());
    EXPECT_EQ(edgesOnly.data.document()["meshes"], json::array());
    // With no graph nodes at all the edges are not even reported: the missing name table is the
    // only message.
    EXPECT_EQ(edgesOnly.err, NoNames);
}

// These inputs make the conversion print a message and skip the feature, where
// BadInputLeavesTheOutputAsItWas covers those that raise an error. The type must be a JSON number:
// true and "1" are refused, 1.9 is cut to 1, and -1 and 4 get different messages.
TEST(ConvertFeatureCollection, FeatureKindsAndNullMembers) {
    const char* point = R"({"type": "Point", "coordinates": [1, 2]})";
    // Properties the stage reader needs of every kind it reads, so that the document reaches the conversion.
    const json base = json::parse(R"({"layer": 0, "uuid": "u", "mid": 1, "geometry": "", "from": "a", "to": "b"})");
    struct Case {
        const char* name;
        const char* geometry;
        const char* properties; // over the base ones
        // The exact text on std::cerr. The table names layer 0, so no NoNames warning is mixed in.
        std::string messages;
        std::size_t pois = 0;
    } cases[] = {
        {"type true", point, R"({"type": true, "name_full": "n"})", NotAnItem},
        {"type a string", point, R"({"type": "1"})", NotAnItem},
        {"type -1", point, R"({"type": -1})", NotAnItem},
        {"type missing", point, "{}", NotAnItem},
        {"type 4", point, R"({"type": 4})", warning("Unknown GEOJSON_ITEM type = 4")},
        {"type 1.9 is a POI", point, R"({"type": 1.9, "name_full": "n"})", "", 1},
        {"POI without a name", point, R"({"type": 1})", error("Failed to fetch GEOJSON_ITEM_POI: null element")},
        {"node without mid", point, R"({"type": 2, "mid": null})",
         error("Failed to fetch GEOJSON_ITEM_GNODE: null element")},
        {"polygon without coordinates", "{}", R"({"type": 0})",
         error("Failed to fetch GEOJSON_ITEM_GEOMETRY: null element")},
        {"polygon of no rings", R"({"type": "Polygon", "coordinates": []})", R"({"type": 0})",
         warning("Empty polygon. Skipping this geometry")},
        {"polygon of an empty object", R"({"coordinates": {}})", R"({"type": 0})",
         warning("Empty polygon. Skipping this geometry")},
    };
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        json properties = base;
        // update() replaces members one by one and keeps a null as a value, so {"mid": null}
        // leaves the member present but null.
        properties.update(json::parse(c.properties));
        const Converted run = convert(Collection().add(json::parse(c.geometry), properties).layer("A", 0).document());
        ASSERT_EQ(run.failure, "") << c.name;
        EXPECT_EQ(run.err, c.messages) << c.name;
        const json& d = run.data.document();
        // Nothing but the accepted POI is made: no layer node, no mesh.
        EXPECT_EQ(d["nodes"].size(), 4u + c.pois) << c.name;
        EXPECT_EQ(d["meshes"].size(), c.pois) << c.name;
    }
}

// Each ring loses its last point whatever it is, and the rest is triangulated. Unlike a polygon of
// no rings, which is skipped entirely, a ring that keeps too little still makes its layer node and
// material, only without a polygon node or mesh.
TEST(ConvertFeatureCollection, RingsKeepAllButTheirLastPoint) {
    struct Case {
        const char* name;
        const char* geometry;
        // Points kept over all rings, which is the count of the position accessor. For the square
        // with a hole that is 4 + 4 = 8, and the triangles are 8 + 2 x 1 - 2 = 8, since joining a
        // hole to the outline adds two.
        std::size_t points; // 0: the layer is made, with no mesh
        std::size_t triangles;
    } cases[] = {
        {"closed triangle", R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]})", 3, 1},
        // The last point is dropped without comparing it with the first.
        {"open square", R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 4], [-1, 2]]]})", 4, 2},
        {"booleans read as 1 and 0", R"({"coordinates": [[[false, false], [true, false], [true, true], [0, 0]]]})", 3,
         1},
        {"ring of one point", R"({"type": "Polygon", "coordinates": [[[0, 0]]]})", 0, 0},
        {"square with a hole",
         R"({"type": "Polygon", "coordinates": [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]],
                                                [[4, 4], [6, 4], [6, 6], [4, 6], [4, 4]]]})",
         8, 8},
        // A Point's pair reads as two rings of one element each, which keep nothing.
        {"point coordinates", R"({"type": "Point", "coordinates": [3, 4]})", 0, 0},
        // Collinear points triangulate to nothing: no mesh rather than one of no triangles.
        {"collinear", R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [2, 0], [0, 0]]]})", 0, 0},
    };
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        const json properties = json::parse(R"({"type": 0, "layer": 2, "mid": 1, "uuid": "u"})");
        const Converted run = convert(Collection().add(json::parse(c.geometry), properties).layer("L", 2).document());
        ASSERT_EQ(run.failure, "") << c.name;
        const json& d = run.data.document();
        // Four roots and the layer node make 5; a polygon that has a mesh adds the sixth.
        ASSERT_EQ(d["nodes"].size(), c.points ? 6u : 5u) << c.name;
        EXPECT_EQ(d["nodes"][4]["name"], "L") << c.name;
        EXPECT_EQ(d["materials"].size(), 3u) << c.name;
        if (c.points == 0) {
            EXPECT_EQ(d["meshes"], json::array()) << c.name;
            EXPECT_FALSE(d["nodes"][4].contains("children")) << c.name;
            continue;
        }
        EXPECT_EQ(d["accessors"][0]["count"], c.points) << c.name;
        EXPECT_EQ(d["accessors"][1]["count"], 3 * c.triangles) << c.name;
    }
}

// Mistyped input is the JSON library's error, from the stage reader or the conversion, and the output stays as
// it was; a root that is not a FeatureCollection is a message on the standard output.
TEST(ConvertFeatureCollection, BadInputLeavesTheOutputAsItWas) {
    const char* square = R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]})";
    const char* polygon = R"({"type": 0, "layer": 0, "mid": 1, "uuid": "u"})";
    const char* poi = R"({"type": 1, "layer": 0, "uuid": "u", "name_full": "n"})";
    struct Case {
        const char* name;
        const char* geometry;
        const char* properties;
        const char* override;   // over the properties
        bool reachesConversion; // the stage reader takes it, the conversion refuses it
    } cases[] = {
        {"polygon mid a string", square, polygon, R"({"mid": "one"})", true},
        {"polygon mid missing", square, polygon, R"({"mid": null})", true},
        {"polygon layer an array", R"({"coordinates": []})", polygon, R"({"layer": [1]})", false},
        {"point of one number", R"({"coordinates": [[[0], [1, 0], [1, 1], [0, 0]]]})", polygon, "{}", true},
        {"LineString coordinates", R"({"type": "LineString", "coordinates": [[0, 5], [50, 5]]})", polygon, "{}", true},
        {"coordinates a number", R"({"coordinates": 7})", polygon, "{}", true},
        {"coordinates a non-empty object", R"({"coordinates": {"a": 1}})", polygon, "{}", true},
        {"ring an object", R"({"coordinates": [{"a": [0, 0]}]})", polygon, "{}", true},
        {"POI name a number", R"({"type": "Point", "coordinates": [1, 2]})", poi, R"({"name_full": 5})", true},
        {"POI of one number", R"({"type": "Point", "coordinates": [1]})", poi, "{}", false},
        {"node uuid a number", R"({"type": "Point", "coordinates": [1, 2]})",
         R"({"type": 2, "mid": 1, "geometry": "", "uuid": 5})", "{}", false},
    };
    g2g::GltfData before;
    before.document() = json::parse(R"({"asset": {"version": "1.0"}, "nodes": [{"name": "old"}]})");
    before.buffer() = {7, 7, 7, 7};
    // Parses the document once by itself to learn which stage refuses it, then runs the full
    // conversion over a copy of the old output and compares document and buffer with the original.
    auto expectRefused = [&](const std::string& name, const json& document, bool reachesConversion) {
        GltfTest::DefaultConfig defaults;
        bool parsed = true;
        try {
            // The braces matter: with round brackets this line would declare a function called
            // probe instead of building an object.
            const g2g::Geojson probe{json(document)};
        } catch (const json::exception&) {
            parsed = false;
        }
        EXPECT_EQ(parsed, reachesConversion) << name;
        const Converted run = convert(document, before);
        EXPECT_NE(run.failure, "") << name;
        EXPECT_EQ(run.data.document(), before.document()) << name;
        EXPECT_EQ(run.data.buffer(), before.buffer()) << name;
    };
    for (const Case& c : cases) {
        json properties = json::parse(c.properties);
        properties.update(json::parse(c.override));
        expectRefused(c.name, Collection().add(json::parse(c.geometry), properties).layer("A", 0).document(),
                      c.reachesConversion);
    }
    const json named = Collection().polygon(0, "u", {squareRing(0, 0, 1)}).document();
    expectRefused("layerName an array", with(named, "layerName", "[1]"), false);
    expectRefused("features an object", with(named, "features", R"({"a": 1})"), false);

    // A root "Feature" read from a file whose name needs escaping.
    GltfTest::TempFolder folder;
    const std::string path = folder.file("odd \"name\" \\ here.geojson");
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before Geojson opens the file.
    std::ofstream(path) << R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
                              "properties": {"type": 1, "layer": 0, "uuid": "u", "name_full": "n"}})";
    Streams streams;
    g2g::GltfData output = before;
    {
        GltfTest::DefaultConfig defaults;
        const g2g::Geojson geojson(path);
        g2g::ConvertFeatureCollection(output, geojson);
    }
    std::string escaped = path;
    // Puts a backslash before each quote and backslash. The step of 2 jumps over the inserted
    // backslash and the character it escapes; a smaller step would find the new backslash again
    // and never end. For a"b the hit is at 1 and the search resumes at 3, on the b.
    for (std::size_t at = 0; (at = escaped.find_first_of("\"\\", at)) != std::string::npos; at += 2) {
        escaped.insert(at, 1, '\\');
    }
    EXPECT_EQ(streams.out(), "Invalid GeoJson: Root != FeatureCollection @\"" + escaped + "\"\n");
    EXPECT_EQ(output.document(), before.document());
    EXPECT_EQ(output.buffer(), before.buffer());
}

// A collection of every kind, degenerate polygons and dropped edges included, written by the GLB writer.
TEST(ConvertFeatureCollection, WholeCollectionIsValidGlb) {
    GltfTest::DefaultConfig defaults;
    const Converted run = convert(Collection()
                                      .polygon(0, "floor", {squareRing(0, 0, 30), squareRing(5, 5, 3)})
                                      .polygon(1, "room", {squareRing(2, 2, 10)})
                                      .polygon(1, "flat", {{{0, 0}, {1, 0}, {2, 0}, {0, 0}}})
                                      .polygon(4, "dot", {{{3, 3}}})
                                      .poi(1, 1, "Desk")
                                      .poi(5, 5, "Lift \u00e9")
                                      .node(0, 0, "n1")
                                      .node(3, 0, "n2")
                                      .edge("n1", "n2")
                                      .edge("n2", "ghost")
                                      .layer("Floor", 0)
                                      .layer("Rooms", 1)
                                      .document());
    ASSERT_EQ(run.failure, "");
    const std::vector<std::uint8_t> glb = glbOf(run.data);
    tinygltf::Model model;
    std::string why;
    ASSERT_TRUE(GltfTest::loadWithTinygltf(glb, model, why)) << why;
    // Roots, three layer nodes, two polygons, two POIs, the graph's two.
    ASSERT_EQ(model.nodes.size(), 4u + 3u + 2u + 2u + 2u);
    // Roots take 0 to 3, layers 4 to 6, the two polygons 7 and 8, so the points of interest are 9
    // and 10 and the graph's nodes 11 and 12.
    EXPECT_EQ(model.nodes[9].name, "Desk");
    EXPECT_EQ(model.nodes[10].name, "Lift \u00e9");
    EXPECT_EQ(model.meshes.size(), 6u);
    // Meshes 0 to 3 are the two polygons and the two points of interest; 4 holds the graph nodes
    // and 5 the edges.
    EXPECT_EQ(model.meshes[4].primitives[0].mode, TINYGLTF_MODE_POINTS);
    EXPECT_EQ(model.meshes[5].primitives[0].mode, TINYGLTF_MODE_LINE);
    for (const tinygltf::Accessor& accessor : model.accessors) {
        // glTF does not allow an accessor without elements, so skipped items must not leave one.
        EXPECT_GT(accessor.count, 0u);
    }
    ASSERT_EQ(model.buffers.size(), 1u);
    EXPECT_EQ(model.buffers[0].data.size(), run.data.buffer().size());
    expectValid({{"collection.glb", glb}});
}

// The editor's own export: its MultiPolygon and LineString polygon items are not rings of points, which is the
// JSON library's error; without them the rest converts to valid GLB.
TEST(ConvertFeatureCollection, EditorExport) {
    GltfTest::DefaultConfig defaults;
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/gltf-converter/stage-export.geojson");
    const json exported = json::parse(in);
    const Converted whole = convert(exported);
    // One item of the wrong shape fails the whole collection; the conversion does not skip it and
    // go on.
    EXPECT_NE(whole.failure, "");

    json polygonsOnly = exported;
    json& features = polygonsOnly["features"];
    // erase() returns the iterator after the removed feature, so the loop advances either through
    // it or through std::next, never both. Only items of type 0 are removed, since points and
    // edges have other geometry types by right.
    for (auto it = features.begin(); it != features.end();) {
        const bool otherShape = (*it)["properties"]["type"] == 0 && (*it)["geometry"]["type"] != "Polygon";
        it = otherShape ? features.erase(it) : std::next(it);
    }
    const Converted run = convert(polygonsOnly);
    ASSERT_EQ(run.failure, "");
    // The only message: the export brings its own layer names, and its item of type 4 is skipped
    // without stopping the rest.
    EXPECT_EQ(run.err, warning("Unknown GEOJSON_ITEM type = 4"));
    const json& d = run.data.document();
    EXPECT_EQ(d["nodes"][4]["name"], "Floor");
    EXPECT_EQ(d["nodes"][5]["name"], "Floor_EBESExQVFhcYGRobHB0eHw==");
    EXPECT_EQ(d["nodes"][6]["name"], "Information desk");
    EXPECT_EQ(d["nodes"][7]["name"], "GraphNode_Node");
    EXPECT_EQ(d["nodes"][8]["name"], "GraphEdge_Node");
    expectValid({{"export.glb", glbOf(run.data)}});
}

// The triangles match the reference earcut's (count and area) on rings with holes.
TEST(ConvertFeatureCollection, TrianglesMatchReferenceEarcut) {
    // Importing the module is the test for its presence; without it the test is skipped, not
    // failed.
    if (!GltfTest::runTool({"/usr/bin/python3", "-c", "import mapbox_earcut"})) {
        GTEST_SKIP() << "python3-mapbox-earcut is not installed";
    }
    GltfTest::DefaultConfig defaults;
    // A square with two holes wound like the outline, a concave outline with a notch, and a square
    // whose hole runs the opposite way, so that the result does not hinge on the winding of a
    // hole.
    const std::vector<std::vector<Ring>> polygons = {
        {squareRing(0, 0, 10), squareRing(2, 2, 2), squareRing(6, 6, 2)},
        {{{0, 0}, {8, 0}, {8, 8}, {4, 3}, {0, 8}, {0, 0}}},
        {{{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}}},
    };
    Collection items;
    json oracleInput = json::array();
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        items.polygon(0, "p" + std::to_string(i), polygons[i]);
        // The oracle gets the rings as the conversion keeps them, moved as the stage reader moves them.
        json rings = json::array();
        for (const Ring& ring : polygons[i]) {
            json kept = json::array();
            // Stops before the last point, as the conversion does. Written as k + 1 < size because
            // size() - 1 would wrap around on an empty ring.
            for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
                // The three polygons together span 0 to 20 both ways, so the centre is (10, 10). A
                // polygon added outside that box would move the centre, and this 10 would have to
                // follow.
                kept.push_back({ring[k][0] - 10, ring[k][1] - 10});
            }
            rings.push_back(kept);
        }
        oracleInput.push_back(rings);
    }
    const Converted run = convert(items.layer("A", 0).document());
    ASSERT_EQ(run.failure, "");

    GltfTest::TempFolder folder;
    std::ofstream(folder.file("polygons.json")) << oracleInput.dump();
    std::string output;
    ASSERT_TRUE(GltfTest::runTool(
        {"/usr/bin/python3", std::string(GLTF_TEST_SCRIPTS) + "/earcut_oracle.py", folder.file("polygons.json")},
        &output))
        << output;
    const json oracle = json::parse(output);
    const json& d = run.data.document();
    const std::vector<std::uint8_t>& buffer = run.data.buffer();
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        // Mesh i belongs to polygon i only because each of these polygons yields a mesh; one that
        // triangulated to nothing would shift the later ones.
        const json& primitive = d["meshes"][i]["primitives"][0];
        const json& positions = d["accessors"][primitive["attributes"]["POSITION"].get<std::size_t>()];
        const json& indices = d["accessors"][primitive["indices"].get<std::size_t>()];
        // Takes the start of the view as the start of the data, which holds as long as a polygon's
        // accessors begin at offset 0 of their views.
        const std::size_t p0 = d["bufferViews"][positions["bufferView"].get<std::size_t>()]["byteOffset"];
        const std::size_t i0 = d["bufferViews"][indices["bufferView"].get<std::size_t>()]["byteOffset"];
        const std::size_t count = indices["count"];
        EXPECT_EQ(count / 3, oracle[i]["triangles"].get<std::size_t>()) << i;
        double area = 0;
        for (std::size_t t = 0; t < count; t += 3) {
            float v[3][3];
            for (int k = 0; k < 3; ++k) {
                std::uint32_t index = 0;
                // Indices are 4 bytes apart and positions 12, three floats each. Copying avoids
                // reading floats and integers in place from a byte vector.
                std::memcpy(&index, buffer.data() + i0 + 4 * (t + k), 4);
                std::memcpy(v[k], buffer.data() + p0 + 12 * index, 12);
            }
            // Default transform: X = x, Z = -y.
            area += std::abs((v[1][0] - v[0][0]) * (v[0][2] - v[2][2]) - (v[0][2] - v[1][2]) * (v[2][0] - v[0][0])) / 2;
        }
        EXPECT_NEAR(area, oracle[i]["area"].get<double>(), 1e-3) << i;
    }
}

// A failed conversion must not touch a file already at the path. Both kinds of failure are tried,
// the wrong root and a JSON error midway, before one success replaces the file.
TEST(ConvertFeatureCollection, FileKeepsThePreviousOneOnFailure) {
    GltfTest::DefaultConfig defaults;
    GltfTest::TempFolder folder;
    const std::string path = folder.file("out.glb");
    std::ofstream(path) << "previous";
    // Opens the file afresh on each call, in binary, so it returns what is on disk at that moment.
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string error;
    Streams quiet;
    {
        const g2g::Geojson feature(json::parse(R"({"type": "Feature"})"));
        // The wrong root comes back as false with a text in error, where ConvertFeatureCollection
        // itself only prints a message.
        EXPECT_FALSE(g2g::ConvertFeatureCollectionToFile(feature, path, &error));
        EXPECT_EQ(error, "the input is not a FeatureCollection");
    }
    {
        const g2g::Geojson mistyped(with(Collection().document(), "features", R"([{"type": "Feature",
            "geometry": {"type": "Point", "coordinates": [0, 0]},
            "properties": {"type": 1, "layer": 0, "uuid": "u", "name_full": 1}}])"));
        // The number in name_full passes the parser and is refused by the conversion. No exception
        // gets out: the library's text, which names the string type it wanted, lands in error.
        EXPECT_FALSE(g2g::ConvertFeatureCollectionToFile(mistyped, path, &error));
        EXPECT_NE(error.find("string"), std::string::npos) << error;
    }
    EXPECT_EQ(read(), "previous");

    const g2g::Geojson good(Collection().poi(0, 0, "a").layer("A", 0).document());
    ASSERT_TRUE(g2g::ConvertFeatureCollectionToFile(good, path, &error)) << error;
    g2g::GltfData data;
    // Converts the same input a second time in memory. The file must match byte for byte, so this
    // also requires that converting leaves the Geojson unchanged and gives the same result on each
    // run.
    g2g::ConvertFeatureCollection(data, good);
    const std::vector<std::uint8_t> expected = glbOf(data);
    EXPECT_EQ(read(), std::string(expected.begin(), expected.end()));
}
