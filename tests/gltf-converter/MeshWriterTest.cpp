// The writers that put 2D points, indices, meshes and nodes straight into a glTF document.
#include "gltf-converter/MeshWriter.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/GltfData.h"

#include "StageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cstring>

using g2g::Geojson;
using nlohmann::json;

namespace {

// An empty document with the lists the writers expect.
g2g::GltfData emptyData() {
    // The lists must exist before a writer runs, and since they are empty, the first view,
    // accessor or mesh gets index 0.
    g2g::GltfData data;
    data.document() = json::parse(R"({"bufferViews": [], "accessors": [], "meshes": [], "nodes": []})");
    return data;
}

// Copies the bytes rather than casting the pointer, because a byte buffer need not be aligned for
// floats. The caller must keep offset + 4 * count within the buffer.
std::vector<float> floatsAt(const std::vector<std::uint8_t>& buffer, std::size_t offset, std::size_t count) {
    std::vector<float> v(count);
    std::memcpy(v.data(), buffer.data() + offset, count * 4);
    return v;
}

} // namespace

// The six transform values are three rows of two, one row per output axis, and the height times
// the depth direction is added on top. In the mixed case the point (1, 1) with height 3 gives X =
// 1*1 + 2*1 + 3*1 = 6, Y = 0 and Z = -1 + 1 = 0.
TEST(MeshWriter, PositionsGoThroughTransformAndDepthDirection) {
    struct Case {
        const char* name;
        std::array<float, 6> transform;
        std::array<float, 3> depthDirection;
        std::vector<Geojson::Point2> points;
        float height;
        std::vector<float> expected; // X, Y, Z per point
    } cases[] = {
        {"default: (x, h, -y)", {1, 0, 0, 0, 0, -1}, {0, 1, 0}, {{2, 3}}, 0.5f, {2, 0.5f, -3}},
        {"swap and lift along z", {0, 1, 1, 0, 0, 0}, {0, 0, 2}, {{2, 3}, {-1, 4}}, 0.25f, {3, 2, 0.5f, 4, -1, 0.5f}},
        {"mixed rows", {1, 2, 0, 0, -1, 1}, {1, 0, 0}, {{1, 1}}, 3, {6, 0, 0}},
    };
    for (const Case& c : cases) {
        GltfTest::DefaultConfig defaults;
        // The configuration is a shared instance and the append call takes neither value as an
        // argument, so both must be set before it.
        g2g::Config::Instance().transform = c.transform;
        g2g::Config::Instance().depthDirection = c.depthDirection;
        g2g::GltfData data = emptyData();
        const std::int32_t index = g2g::AppendPositionAccessor(g2g::WriteTarget(data), c.points, c.height);
        EXPECT_EQ(index, 0) << c.name;
        EXPECT_EQ(floatsAt(data.buffer(), 0, c.expected.size()), c.expected) << c.name;
        const json& accessor = data.document()["accessors"][0];
        // The bounds are worked out from the expected values, with i % 3 as the axis. In the
        // second case the points (3, 2, 0.5) and (4, -1, 0.5) give a minimum of (3, -1, 0.5) and a
        // maximum of (4, 2, 0.5).
        std::vector<double> low(3, DBL_MAX), high(3, -DBL_MAX);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            low[i % 3] = std::min(low[i % 3], double(c.expected[i]));
            high[i % 3] = std::max(high[i % 3], double(c.expected[i]));
        }
        EXPECT_EQ(accessor["min"], json(low)) << c.name;
        EXPECT_EQ(accessor["max"], json(high)) << c.name;
        EXPECT_EQ(accessor["count"], c.points.size()) << c.name;
    }
}

// An empty list still writes its view and accessor, with the extremes where they started.
TEST(MeshWriter, EmptyPositionsKeepTheStartingExtremes) {
    GltfTest::DefaultConfig defaults;
    g2g::GltfData data = emptyData();
    g2g::AppendPositionAccessor(g2g::WriteTarget(data), {}, 1);
    EXPECT_TRUE(data.buffer().empty());
    const json& d = data.document();
    EXPECT_EQ(d["bufferViews"][0]["byteLength"], 0);
    EXPECT_EQ(d["accessors"][0]["count"], 0);
    // With no points to narrow them, min stays at the largest float and max at the smallest, so
    // min is greater than max. Readers of these bounds must look at the count first.
    EXPECT_EQ(d["accessors"][0]["min"], json({double(FLT_MAX), double(FLT_MAX), double(FLT_MAX)}));
    EXPECT_EQ(d["accessors"][0]["max"], json({-double(FLT_MAX), -double(FLT_MAX), -double(FLT_MAX)}));
}

TEST(MeshWriter, ViewsAndAccessorsFollowTheBuffer) {
    GltfTest::DefaultConfig defaults;
    g2g::GltfData data = emptyData();
    // Ten equal points make min and max the same, and take 10 * 3 * 4 = 120 bytes, which is where
    // the index view has to begin.
    const std::vector<Geojson::Point2> points(10, Geojson::Point2{1, 2});
    std::vector<std::uint32_t> indices(12);
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Repeats the index number in all four bytes: entry 3 becomes 0x03030303, so any byte of
        // an entry tells which entry it belongs to.
        indices[i] = i * 0x01010101u;
    }
    EXPECT_EQ(g2g::AppendPositionAccessor(g2g::WriteTarget(data), points, 0), 0);
    EXPECT_EQ(g2g::AppendIndexAccessor(g2g::WriteTarget(data), indices), 1);
    // 120 bytes of positions plus 12 * 4 bytes of indices. A wrong size ends the test here, before
    // the byte reads below could run past the end.
    ASSERT_EQ(data.buffer().size(), 168u);
    const json expected = json::parse(R"({
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": 120, "target": 34962},
            {"buffer": 0, "byteOffset": 120, "byteLength": 48, "target": 34963}],
        "accessors": [
            {"bufferView": 0, "byteOffset": 0, "componentType": 5126, "count": 10, "type": "VEC3",
             "min": [1.0, 0.0, -2.0], "max": [1.0, 0.0, -2.0]},
            {"bufferView": 1, "byteOffset": 0, "componentType": 5125, "count": 12, "type": "SCALAR"}],
        "meshes": [], "nodes": []})");
    EXPECT_EQ(data.document(), expected);
    // Indices are little-endian 4-byte values.
    EXPECT_EQ(data.buffer()[120 + 4 * 3], 3);
    EXPECT_EQ(data.buffer()[120 + 4 * 3 + 3], 3);

    // The scratch form: the accessor waits for its view's index.
    json scratch;
    // Four bytes already in the buffer show that encoding appends: the view starts at 4 and the
    // buffer ends at 4 + 48 = 52.
    std::vector<std::uint8_t> bytes{9, 9, 9, 9};
    g2g::EncodeIndices(bytes, indices, scratch);
    EXPECT_EQ(scratch["accessor"]["bufferView"], -1);
    EXPECT_EQ(scratch["bufferView"]["byteOffset"], 4);
    EXPECT_EQ(bytes.size(), 52u);
}

TEST(MeshWriter, MeshNodesJoinTheirParentInOrder) {
    g2g::GltfData data = emptyData();
    json& d = data.document();
    d["nodes"] = json::parse(R"([{"name": "root"}, {"name": "parent"}])");
    // The document already holds nodes 0 and 1, so the new ones become 2 and 3. Each call also
    // adds a mesh of its own, numbered from 0 independently of the nodes.
    const std::int32_t r1 = g2g::AddMeshNode(d, 3, 4, g2g::MODE_TRIANGLES, 1);
    const std::int32_t r2 = g2g::AddMeshNode(d, 5, 6, g2g::MODE_LINES, 1);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 3);
    // The parent starts without a children list; the first call has to create it and the second to
    // extend it.
    EXPECT_EQ(d["nodes"][1]["children"], json({2, 3}));
    EXPECT_EQ(d["nodes"][2], json::parse(R"({"mesh": 0})"));
    EXPECT_EQ(d["meshes"][1],
              json::parse(R"({"primitives": [{"attributes": {"POSITION": 5}, "indices": 6, "mode": 1}]})"));
    EXPECT_FALSE(d["nodes"][0].contains("children"));
}

// Null, an empty list and an empty object all count as empty to the JSON library, but a number
// does not, so children of 0 stays.
TEST(MeshWriter, PruneRemovesOnlyEmptyChildren) {
    struct Case {
        const char* node;
        const char* after;
    } cases[] = {
        {R"({"children": [], "name": "a"})", R"({"name": "a"})"},
        {R"({"children": {}})", R"({})"},
        {R"({"children": null})", R"({})"},
        {R"({"children": [5]})", R"({"children": [5]})"},
        {R"({"children": 0})", R"({"children": 0})"},
        {R"({"name": "leaf"})", R"({"name": "leaf"})"},
    };
    for (const Case& c : cases) {
        // The node under test sits at index 1 behind an empty one, so that a change to the wrong
        // node would be noticed.
        json document = {{"nodes", json::array({json::object(), json::parse(c.node)})}};
        g2g::PruneEmptyChildren(document, 1);
        EXPECT_EQ(document["nodes"][1], json::parse(c.after)) << c.node;
        EXPECT_EQ(document["nodes"][0], json::object()) << c.node;
    }
    // A node that is not there is left alone: no nulls are added for it.
    json document = {{"nodes", json::array({{{"children", json::array()}}})}};
    // Indexing a mutable JSON array past its end fills it with nulls, so an unguarded access to
    // node 4 would grow this list from 1 to 5.
    g2g::PruneEmptyChildren(document, 4);
    g2g::PruneEmptyChildren(document, -1);
    EXPECT_EQ(document["nodes"].size(), 1u);
}
