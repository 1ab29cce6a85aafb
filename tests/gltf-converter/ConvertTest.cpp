// The whole conversion: stage GeoJSON in, GLB out, judged by its layout, the Khronos validator and tinygltf.
#include "gltf-converter/Convert.h"
#include "TestPaths.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/ConvertOptions.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/GlbWriter.h"
#include "gltf-converter/GltfData.h"

#include "ExternalTool.h"
#include "GltfOracle.h"
#include "StageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <sys/resource.h>

using GltfTest::expectValid;
using GltfTest::optionLayer;
using GltfTest::squareRing;
using GltfTest::Stage;
using nlohmann::json;

namespace {

// What parseGlb could read from a GLB: the 12-byte file header, the JSON chunk and, if present,
// the header of the BIN chunk. The zero defaults stay when the input is too short, so a test on
// magic or length then fails instead of reading stray memory.
struct Glb {
    std::uint32_t magic = 0, version = 0, length = 0, jsonLength = 0, jsonType = 0;
    std::string jsonText;
    json document;
    bool hasBin = false;
    std::uint32_t binLength = 0, binType = 0;
    std::vector<std::uint8_t> bytes;
};

// Copies the bytes instead of casting the pointer, since the offset need not be aligned for a
// 32-bit read. The value comes out in the host's byte order, which matches GLB's little-endian
// fields on a little-endian machine. There is no bounds check here, so callers test the size
// first.
std::uint32_t read32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// Reads the chunks in file order: header at 0, JSON chunk header at 12, JSON text at 20, and the
// BIN header right after the text. The lengths are taken as stored, not corrected, so that the
// tests can compare them with the real size.
Glb parseGlb(const std::string& bytes) {
    Glb glb;
    glb.bytes.assign(bytes.begin(), bytes.end());
    // 20 bytes are the file header plus the JSON chunk header. Anything shorter returns with a
    // null document, which the callers catch through is_object().
    if (bytes.size() < 20) {
        return glb;
    }
    glb.magic = read32(bytes, 0);
    glb.version = read32(bytes, 4);
    glb.length = read32(bytes, 8);
    glb.jsonLength = read32(bytes, 12);
    glb.jsonType = read32(bytes, 16);
    glb.jsonText = bytes.substr(20, glb.jsonLength);
    // With exceptions switched off, broken JSON gives a discarded value instead of a throw. It is
    // not an object either, so the ASSERT on is_object() stops the test and can print the text.
    glb.document = json::parse(glb.jsonText, nullptr, false);
    const std::size_t bin = 20 + glb.jsonLength;
    // A BIN chunk needs at least its own 8-byte header. A file that ends with the JSON text leaves
    // hasBin false, which is what the empty stage expects.
    if (bytes.size() >= bin + 8) {
        glb.hasBin = true;
        glb.binLength = read32(bytes, bin);
        glb.binType = read32(bytes, bin + 4);
    }
    return glb;
}

// The options are passed by reference because the conversion writes to them: the light tests read
// lightDir back afterwards. An exception from the conversion passes through to the caller.
std::string convert(json document, g2g::ConvertOptions& options) {
    std::ostringstream out(std::ios::binary);
    g2g::Convert(std::move(document), options, out);
    return out.str();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stage of every style kind, with doors on the stroke and wall outlines.
json everyStyleStage() {
    // Layers 0 to 3 line up with the four kinds in everyStyleOptions, so both must change
    // together. The room has a hole, and its door at (7, 2) lies on the lower edge of the square
    // that starts at (2, 2). The hall has one door on its left edge at (14, 7) and one at (14.5,
    // 2), only half a unit from the corner (14, 2).
    return Stage()
        .polygon(0, "floor", {squareRing(0, 0, 30)})
        .polygon(1, "room", {squareRing(2, 2, 10), squareRing(4, 4, 2)})
        .door(7, 2, "room", "d1")
        .polygon(2, "hall", {squareRing(14, 2, 10)})
        .door(14, 7, "hall", "d2")
        .door(14.5, 2, "hall", "d3")
        .polygon(3, "pillar", {{{20, 20}, {22, 20}, {21, 22}, {20, 20}}})
        .layer("Floor", 0)
        .layer("Rooms", 1)
        .layer("Walls", 2)
        .layer("Pillars", 3)
        .json();
}

// The second argument of optionLayer picks the style kind. By the meshes checked below, 1 is a
// fill, 2 a stroke, 3 a wall and 4 a volume.
g2g::ConvertOptions everyStyleOptions() {
    g2g::ConvertOptions options;
    options.layers = {optionLayer(0, 1), optionLayer(1, 2), optionLayer(2, 3), optionLayer(3, 4)};
    return options;
}

} // namespace

TEST(Convert, LayersBecomeNamedNodesUnderTheRoot) {
    GltfTest::DefaultConfig defaults;
    g2g::ConvertOptions options;
    options.layers = {optionLayer(0, 1), optionLayer(1, 2)};
    const json stage = Stage()
                           .polygon(0, "f", {squareRing(0, 0, 10)})
                           .polygon(1, "w", {squareRing(0, 0, 10)})
                           .polygon(5, "beyond", {squareRing(0, 0, 10)})
                           .layer("Floor", 0)
                           .layer("Wall", 1)
                           .json();
    const Glb glb = parseGlb(convert(stage, options));
    ASSERT_TRUE(glb.document.is_object()) << glb.jsonText;
    const json& nodes = glb.document["nodes"];
    // The root and one node for each of the two named layers. The root comes first, so its
    // children are the indices 1 and 2.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]["name"], "Geometry");
    EXPECT_EQ(nodes[0]["children"], json({1, 2}));
    EXPECT_EQ(nodes[1]["name"], "Floor_node");
    EXPECT_EQ(nodes[2]["name"], "Wall_node");
    EXPECT_EQ(glb.document["scenes"], json::parse(R"([{"nodes": [0]}])"));
    EXPECT_EQ(glb.document["asset"]["generator"], "zo2doza");
    // The layer-5 item is beyond the layer table and adds nothing: one fill and one stroke mesh.
    ASSERT_EQ(glb.document["meshes"].size(), 2u);
    EXPECT_EQ(glb.document["meshes"][0]["primitives"].size(), 1u);
    EXPECT_EQ(glb.document["meshes"][1]["primitives"].size(), 2u);
    // Every coordinate was moved by minus the centre (5, 5); the root's matrix puts it back through the
    // transform (x, y) -> (x, 0, -y).
    const json& matrix = nodes[0]["matrix"];
    // glTF stores matrices column by column, so the translation sits in the last four entries: the
    // centre (5, 5) becomes (5, 0, -5). Comparing the dumped text also pins down which entries are
    // written as integers and which as floats.
    EXPECT_EQ(matrix.dump(), "[1,0,0,0,0,1,0,0,0,0,1,0,5.0,0.0,-5.0,1]");
    EXPECT_EQ(glb.magic, 0x46546C67u);
    EXPECT_EQ(glb.version, 2u);
    EXPECT_EQ(glb.length, glb.bytes.size());
    EXPECT_EQ(glb.jsonType, 0x4E4F534Au);
    ASSERT_TRUE(glb.hasBin);
    EXPECT_EQ(glb.binType, 0x004E4942u);
    // The chunk length equals the buffer length only if no padding was added, so this also says
    // that the buffer already ends on a multiple of four.
    EXPECT_EQ(glb.binLength, glb.document["buffers"][0]["byteLength"].get<std::uint32_t>());
    // 28 is the 12-byte file header plus 8 bytes for each of the two chunk headers.
    EXPECT_EQ(glb.length, 28 + glb.jsonLength + glb.binLength);
}

TEST(Convert, LightFallsAlongTheShorterAxis) {
    struct Case {
        double width, height;
        std::array<float, 3> lightDir;
    } cases[] = {{10, 4, {0, 0, -1}}, {4, 10, {1, 0, 0}}, {6, 6, {1, 0, 0}}};
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        g2g::ConvertOptions options;
        const json stage = Stage()
                               .polygon(0, "a", {{{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}, {0, 0}}})
                               .layer("A", 0)
                               .json();
        // The GLB itself is dropped; only the direction left in the options matters here.
        convert(stage, options);
        EXPECT_EQ(options.lightDir, c.lightDir) << c.width << " x " << c.height;
    }
}

TEST(Convert, EveryStyleGivesValidGlb) {
    GltfTest::DefaultConfig defaults;
    g2g::ConvertOptions options = everyStyleOptions();
    const std::string bytes = convert(everyStyleStage(), options);
    const Glb glb = parseGlb(bytes);
    ASSERT_TRUE(glb.document.is_object());
    EXPECT_EQ(glb.document["meshes"].size(), 4u);
    // Wall: inner, outline, sides and top; volume: top and sides.
    EXPECT_EQ(glb.document["meshes"][2]["primitives"].size(), 4u);
    EXPECT_EQ(glb.document["meshes"][3]["primitives"].size(), 2u);
    // One material for each primitive, in layer order: fill 1, stroke 2, wall 4 and volume 2, nine
    // in all.
    EXPECT_EQ(glb.document["materials"].size(), 1u + 2u + 4u + 2u);

    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(GltfTest::loadWithTinygltf(glb.bytes, model, error)) << error;
    ASSERT_EQ(model.nodes.size(), 5u);
    EXPECT_EQ(model.nodes[3].name, "Walls_node");
    // Index 2 relies on the primitive order inner, outline, sides, top. A change of that order in
    // the builder would make this look at another primitive.
    const tinygltf::Primitive& sides = model.meshes[2].primitives[2];
    EXPECT_EQ(model.accessors[std::size_t(sides.attributes.at("COLOR_0"))].componentType,
              TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE);
    // Byte colours need the normalized flag, by which a reader maps 0 to 255 onto 0 to 1.
    EXPECT_TRUE(model.accessors[std::size_t(sides.attributes.at("COLOR_0"))].normalized);

    expectValid({{"every-style.glb", glb.bytes}});
}

TEST(Convert, PerPolygonPathNamesNodesByItem) {
    GltfTest::DefaultConfig defaults;
    // Config is a shared instance, so the setting reaches the conversion without being passed.
    // Without aggregation each polygon gets its own node: the two squares of item u1 give two
    // nodes with the same name.
    g2g::Config::Instance().aggregateLayers = false;
    g2g::ConvertOptions options;
    options.layers = {optionLayer(0, 1)};
    const json stage =
        Stage().multiPolygon(0, "u1", {{squareRing(0, 0, 2)}, {squareRing(4, 0, 2)}}).layer("Rooms", 0).json();
    const Glb glb = parseGlb(convert(stage, options));
    const json& nodes = glb.document["nodes"];
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1]["name"], "Rooms_u1_node");
    EXPECT_EQ(nodes[2]["name"], "Rooms_u1_node");
    EXPECT_EQ(glb.document["meshes"][1]["name"], "Rooms_u1_mesh");
    // One material set, made at the first build.
    EXPECT_EQ(glb.document["materials"].size(), 1u);
    expectValid({{"per-polygon.glb", glb.bytes}});
}

// An empty stage writes the root node alone: no buffer of no length, no empty list and no BIN chunk, which
// glTF forbids.
TEST(Convert, EmptyStageIsValidGlb) {
    // Runs with an empty layerName object and with no such key at all; both must give the same
    // bare document.
    for (const bool withNames : {true, false}) {
        GltfTest::DefaultConfig defaults;
        g2g::ConvertOptions options;
        json stage = {{"type", "FeatureCollection"}, {"features", json::array()}};
        if (withNames) {
            stage["layerName"] = json::object();
        }
        const Glb glb = parseGlb(convert(stage, options));
        ASSERT_TRUE(glb.document.is_object()) << glb.jsonText;
        EXPECT_FALSE(glb.document.contains("buffers"));
        EXPECT_FALSE(glb.document.contains("accessors"));
        EXPECT_FALSE(glb.document.contains("meshes"));
        EXPECT_FALSE(glb.document["nodes"][0].contains("children"));
        EXPECT_EQ(glb.document["nodes"][0]["name"], "Geometry");
        EXPECT_EQ(glb.document["nodes"][0]["matrix"].dump(), "[1,0,0,0,0,1,0,0,0,0,1,0,0.0,0.0,0.0,1]");
        EXPECT_FALSE(glb.hasBin);
        // With no BIN chunk the file is the 12-byte header, the 8-byte JSON chunk header and the
        // JSON text.
        EXPECT_EQ(glb.length, 20 + glb.jsonLength);
        EXPECT_EQ(glb.length, glb.bytes.size());
        expectValid({{"empty.glb", glb.bytes}});
    }

    // The document as built, written without leaving anything out, is what glTF forbids.
    if (!GltfTest::validatorUnavailable().empty()) {
        // The rest needs the validator's own verdict, so it is skipped where the validator cannot
        // run.
        return;
    }
    GltfTest::DefaultConfig defaults;
    const g2g::Geojson geojson(
        json{{"type", "FeatureCollection"}, {"features", json::array()}, {"layerName", json::object()}});
    // Calls BuildGltf directly, so the document reaches toGlb with its empty parts still in place.
    // The errors expected below show that leaving them out is needed for a valid file.
    const g2g::GltfData data = g2g::BuildGltf(geojson);
    std::map<std::string, GltfTest::ValidatorReport> reports;
    std::string error;
    ASSERT_TRUE(GltfTest::validateGlbs({{"unpruned.glb", GltfTest::toGlb(data)}}, reports, error)) << error;
    EXPECT_GT(reports["unpruned.glb"].numErrors, 0);
}

TEST(GlbWriter, JsonChunkIsPaddedWithBlanks) {
    g2g::GltfData data;
    data.document()["asset"] = {{"version", "2.0"}};
    data.buffer() = {1, 2, 3, 4};
    data.document()["buffers"] = json::parse(R"([{"byteLength": 4}])");
    // Measures the document as it would be with an empty "x" member, whose seven characters
    // include the comma, as other members already exist. Filling the value with 1001 - bare
    // letters then makes the dump exactly 1001 characters, whatever else the document holds.
    const std::size_t bare = data.document().dump().size() + std::string(R"(,"x":"")").size();
    data.document()["x"] = std::string(1001 - bare, 'a');
    ASSERT_EQ(data.document().dump().size(), 1001u);
    std::ostringstream out;
    g2g::WriteGlb(out, data);
    const Glb glb = parseGlb(out.str());
    // 1001 rounded up to a multiple of four is 1004, so three blanks follow the text. The stored
    // chunk length counts them.
    EXPECT_EQ(glb.jsonLength, 1004u);
    EXPECT_EQ(glb.jsonText.substr(1001), "   ");
    EXPECT_EQ(glb.binLength, 4u);
    // File header, JSON chunk header, padded JSON, BIN chunk header and the four data bytes, 1036
    // in all. Four bytes need no padding, so the data are also the last bytes of the file.
    EXPECT_EQ(glb.length, 12 + 8 + 1004 + 8 + 4u);
    EXPECT_EQ(glb.length, out.str().size());
    EXPECT_EQ(out.str().substr(out.str().size() - 4), std::string("\x01\x02\x03\x04", 4));
}

// A conversion that fails leaves the previous file as it was and says why.
TEST(ConvertToFile, FailureKeepsThePreviousFile) {
    GltfTest::TempFolder folder;
    const std::string path = folder.file("stage.glb");
    { std::ofstream(path, std::ios::binary) << "previous export"; }
    // Each case fails for its own cause, and reason is a piece of the message that must come back.
    // This keeps a case from passing because of some unrelated failure.
    struct Case {
        const char* name;
        std::function<json()> stage;
        std::function<void(g2g::ConvertOptions&)> options;
        std::string reason;
    } cases[] = {
        {"colour out of range", [] { return Stage().polygon(0, "a", {squareRing(0, 0, 1)}).layer("A", 0).json(); },
         [](g2g::ConvertOptions& o) {
             // A red of 2.0 lies outside the 0 to 1 range that glTF allows for a base colour
             // factor.
             o.layers = {optionLayer(0, 1, {2.0f, 0.0f, 0.0f})};
         },
         "baseColorFactor"},
        {"broken polygon",
         [] {
             json stage = Stage().polygon(0, "a", {squareRing(0, 0, 1)}).layer("A", 0).json();
             // Swaps the third point of the outer ring for one whose x is text, so reading it as a
             // number throws inside the JSON library.
             stage["features"][0]["geometry"]["coordinates"][0][2] = {"east", 1};
             return stage;
         },
         [](g2g::ConvertOptions& o) { o.layers = {optionLayer(0, 1)}; }, "type must be number"},
        {"coordinate beyond the grid",
         [] { return Stage().polygon(0, "a", {squareRing(0, 0, 1e15)}).layer("A", 0).json(); },
         [](g2g::ConvertOptions& o) { o.layers = {optionLayer(0, 2)}; }, "outside the grid"},
    };
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        g2g::ConvertOptions options;
        c.options(options);
        std::string error;
        EXPECT_FALSE(g2g::ConvertToFile(c.stage(), options, path, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // Checked after each case, so the message names the one that touched the file.
        EXPECT_EQ(readFile(path), "previous export") << c.name;
    }
    // Only stage.glb may be in the folder; a leftover temporary file would make the count two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no file left aside";
}

// A disk that fills up mid-write: the file size limit makes the write fail the way a full disk does.
TEST(ConvertToFile, FailedWriteKeepsThePreviousFile) {
    GltfTest::DefaultConfig defaults;
    GltfTest::TempFolder folder;
    const std::string path = folder.file("stage.glb");
    { std::ofstream(path, std::ios::binary) << "previous export"; }
    g2g::ConvertOptions options = everyStyleOptions();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the converter can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, because an unprivileged process can raise that again but not
    // the hard one. 512 bytes is far less than this stage's GLB takes.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = g2g::ConvertToFile(everyStyleStage(), options, path, &error);
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves lead to output being written to files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("previous file kept"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), "previous export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no file left aside";

    // Without the limit the same conversion replaces the file, keeping its permissions.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    // Starts from fresh options, as a conversion writes to the ones it is given.
    g2g::ConvertOptions again = everyStyleOptions();
    ASSERT_TRUE(g2g::ConvertToFile(everyStyleStage(), again, path, &error)) << error;
    const Glb glb = parseGlb(readFile(path));
    EXPECT_EQ(glb.magic, 0x46546C67u);
    EXPECT_EQ(glb.length, glb.bytes.size());
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

TEST(ConvertToFile, FolderInPlaceOfTheFileIsRefused) {
    GltfTest::DefaultConfig defaults;
    GltfTest::TempFolder folder;
    g2g::ConvertOptions options;
    std::string error;
    EXPECT_FALSE(g2g::ConvertToFile(Stage().json(), options, folder.path().string(), &error));
    EXPECT_EQ(error, "the path is a folder");
}

// The editor's export of a stage (a polygon, a multipolygon with a hole and a door on its outline, a line, a POI,
// graph nodes and an edge, an annotation) in every style kind for its wall layer.
TEST(Convert, EditorExportGivesValidGlbInEveryStyle) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Only the wall layer changes its kind; the floor stays a fill. The lines, points and graph
    // items add no nodes, so the count is three for each kind.
    for (const int kind : {1, 2, 3, 4}) {
        GltfTest::DefaultConfig defaults;
        std::ifstream in(std::string(VELMORA_TEST_DATA) + "/gltf-converter/stage-export.geojson");
        json document = json::parse(in);
        g2g::ConvertOptions options;
        options.layers = {optionLayer(0, 1, {0.8f, 0.8f, 0.7f}), optionLayer(1, kind, {0.2f, 0.3f, 0.9f})};
        const Glb glb = parseGlb(convert(std::move(document), options));
        ASSERT_TRUE(glb.document.is_object()) << kind;
        const json& nodes = glb.document["nodes"];
        ASSERT_EQ(nodes.size(), 3u) << kind;
        EXPECT_EQ(nodes[1]["name"], "Floor_node");
        EXPECT_EQ(nodes[2]["name"], "Walls_node");
        // The fixture spans x 0 to 50 and y 0 to -14: wider than high, so the light runs along the y column.
        EXPECT_EQ(options.lightDir, (std::array<float, 3>{0, 0, -1}));
        files["kind" + std::to_string(kind) + ".glb"] = glb.bytes;
        tinygltf::Model model;
        std::string error;
        EXPECT_TRUE(GltfTest::loadWithTinygltf(glb.bytes, model, error)) << kind << ": " << error;
    }
    // The files are gathered under one name per kind and checked in a single call after the loop.
    expectValid(files);
}

// Rings that cross themselves, repeat points, collapse or stand far apart, with doors anywhere near them: every
// style either converts to a GLB that loads or fails with an exception, never worse.
TEST(Convert, AwkwardRingsNeverBreakTheConversion) {
    // A fixed seed repeats the same rings on every run with the same standard library, so a
    // failing round can be reproduced by its number.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-20, 20);
    std::uniform_int_distribution<int> points(0, 9);
    int converted = 0;
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (int round = 0; round < 24; ++round) {
        GltfTest::DefaultConfig defaults;
        Stage stage;
        for (int p = 0; p < 12; ++p) {
            GltfTest::Rings rings;
            // One to three rings, each with zero to nine points, so empty rings and rings too
            // short to enclose an area do occur.
            for (int r = 0, count = 1 + points(random) % 3; r < count; ++r) {
                auto& ring = rings.emplace_back();
                for (int k = 0, n = points(random); k < n; ++k) {
                    // About two points in ten repeat the one before; the first point of a ring has
                    // none to repeat.
                    const bool repeat = !ring.empty() && points(random) < 2;
                    ring.push_back(repeat ? ring.back()
                                          : std::array<double, 2>{coordinate(random), coordinate(random)});
                }
                // About seven rings in ten are closed by repeating their first point; the others
                // stay open.
                if (!ring.empty() && points(random) < 7) {
                    ring.push_back(ring.front());
                }
            }
            const std::string uuid = "p" + std::to_string(p);
            stage.polygon(p % 4, uuid, rings);
            // The door is placed by the first point of the first ring, which does not exist if
            // that ring is empty. It is moved by at most 1 along x, so it can lie on or off the
            // outline.
            if (!rings[0].empty()) {
                stage.door(rings[0][0][0] + coordinate(random) / 20, rings[0][0][1], uuid, "d" + uuid);
            }
        }
        stage.layer("A", 0).layer("B", 1).layer("C", 2).layer("D", 3);
        g2g::ConvertOptions options;
        // Gives door widths from 0 to 5, so a door can be wider than the edge it sits on.
        options.doorWidth = float(std::abs(coordinate(random)) / 4);
        options.layers = {optionLayer(0, 1), optionLayer(1, 2), optionLayer(2, 3), optionLayer(3, 4)};
        // An exception is recorded as a failure with its round number, and the loop goes on to the
        // next round. The count after the loop then requires all 24 rounds to have converted.
        try {
            const std::string bytes = convert(stage.json(), options);
            tinygltf::Model model;
            std::string error;
            const std::vector<std::uint8_t> glb(bytes.begin(), bytes.end());
            EXPECT_TRUE(GltfTest::loadWithTinygltf(glb, model, error)) << round << ": " << error;
            files["round" + std::to_string(round) + ".glb"] = glb;
            ++converted;
        } catch (const std::exception& failure) {
            ADD_FAILURE() << round << ": " << failure.what();
        }
    }
    EXPECT_EQ(converted, 24);
    expectValid(files);
}
