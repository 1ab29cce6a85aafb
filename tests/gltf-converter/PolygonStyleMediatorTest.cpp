// The style mediators: what they append to the glTF being built, and how the aggregate merges polygons.
#include "gltf-converter/PolygonStyleMediator.h"

#include "gltf-converter/Convert.h"
#include "gltf-converter/GltfData.h"

#include "LogCapture.h"
#include "StageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

using namespace g2g::Style;
using g2g::Geojson;
using g2g::GltfData;
using nlohmann::json;

namespace {

// Gives a polygon of one ring, without holes. Two of these squares make ten vertices in the
// aggregate test, so the ring has five points, the closing one included.
Geojson::Polygon square(double x, double y, double side) {
    Geojson::Ring r;
    for (const auto& p : GltfTest::squareRing(x, y, side)) {
        r.push_back({float(p[0]), float(p[1])});
    }
    return {r};
}

// The defaults object is destroyed on return, so it spans the building of the document and nothing
// a test does afterwards.
GltfData baseDocument() {
    GltfTest::DefaultConfig defaults;
    GltfData data;
    g2g::BuildBaseDocument(data);
    return data;
}

// Returned as the base pointer because the mediators take a reference to exactly that type and
// move the style out of it.
std::unique_ptr<PolygonStyle> fillStyle() {
    auto style = std::make_unique<PolygonFill>();
    style->setInnerColor(0.5f, 0.5f, 0.5f, 1);
    return style;
}

// Keeps the concrete pointer type, so a caller has to move the result into a base pointer before a
// mediator can take it. Leaving out the masks means no door cuts the band.
std::unique_ptr<PolygonStroke> strokeStyle(float width, g2g::PolygonOffset::DoorMasks masks = nullptr) {
    auto style = std::make_unique<PolygonStroke>();
    style->setInnerColor(0.5f, 0.5f, 0.5f, 1);
    style->setStrokeColor(0.2f, 0.2f, 0.2f, 1);
    style->setStrokeWidth(width);
    style->setDoorMasks(std::move(masks));
    return style;
}

// Fits index items alone, which hold four bytes an element. On a vertex item of twelve bytes an
// element it would read the first third of the data as integers.
std::vector<std::uint32_t> indicesOf(const MeshData& item) {
    std::vector<std::uint32_t> out(std::size_t(item.count));
    std::memcpy(out.data(), item.bytes.data(), out.size() * 4);
    return out;
}

// The unsigned indices an accessor reads.
std::vector<std::uint32_t> accessorIndices(const GltfData& data, int accessor) {
    // Follows the accessor to its buffer view and reads from the view's offset. An offset of the
    // accessor's own is not added, so this works for accessors that begin where their view begins.
    const json& a = data.document()["accessors"][std::size_t(accessor)];
    const json& view = data.document()["bufferViews"][a["bufferView"].get<std::size_t>()];
    std::vector<std::uint32_t> out(a["count"].get<std::size_t>());
    std::memcpy(out.data(), data.buffer().data() + view["byteOffset"].get<std::size_t>(), out.size() * 4);
    return out;
}

// Builds the expected index list of two merged polygons. The base is the vertex count of the
// first: with five vertices there, index 0 of the second polygon becomes 5.
std::vector<std::uint32_t> joined(std::vector<std::uint32_t> first, const std::vector<std::uint32_t>& second,
                                  std::uint32_t base) {
    for (std::uint32_t i : second) {
        first.push_back(i + base);
    }
    return first;
}

} // namespace

// Covers two ways to have nothing to flush: an aggregate without a style, which accepts a polygon
// and drops it, and one with a style that was given no polygon. Both report -1 in place of a mesh
// index.
TEST(PolygonStyleMediator, AggregateWithoutPolygonsAppendsNothing) {
    GltfData data = baseDocument();
    const json before = data.document();
    std::unique_ptr<PolygonStyle> none;
    PolygonStyleMediatorAggregate empty(data, none);
    empty.add(square(0, 0, 1));
    EXPECT_EQ(empty.flush(), -1);
    std::unique_ptr<PolygonStyle> style = fillStyle();
    PolygonStyleMediatorAggregate unused(data, style);
    // The constructor empties the caller's pointer, so a test must not use its style after handing
    // it over.
    EXPECT_FALSE(style) << "taken over";
    EXPECT_EQ(unused.flush(), -1);
    EXPECT_EQ(data.document(), before);
    EXPECT_TRUE(data.buffer().empty());
}

TEST(PolygonStyleMediator, FillPolygonsAggregateIntoOneMesh) {
    GltfData data = baseDocument();
    std::unique_ptr<PolygonStyle> style = fillStyle();
    // The expected indices have to be taken here, because the style pointer is null once the
    // aggregate exists.
    const std::vector<std::uint32_t> first = indicesOf(style->meshData(square(0, 0, 1))[1]);
    const std::vector<std::uint32_t> second = indicesOf(style->meshData(square(5, 2, 1))[1]);
    PolygonStyleMediatorAggregate aggregate(data, style);
    aggregate.add(square(0, 0, 1));
    aggregate.add(square(5, 2, 1));
    ASSERT_EQ(aggregate.flush(), 0);
    const json& document = data.document();
    ASSERT_EQ(document["meshes"].size(), 1u);
    EXPECT_EQ(document["meshes"][0]["primitives"].size(), 1u);
    EXPECT_EQ(document["meshes"][0]["name"], "_mesh");
    EXPECT_EQ(document["accessors"][0]["count"], 10);
    // The bounds span both squares. The second one covers x 5 to 6 and y 2 to 3, and y is mapped
    // to -Z, so the smallest z is -3 and the largest x is 6.
    EXPECT_EQ(document["accessors"][0]["min"], json({0.0, 0.0, -3.0}));
    EXPECT_EQ(document["accessors"][0]["max"], json({6.0, 0.0, 0.0}));
    // The second square's indices move by 5, the number of vertices the first one put before them.
    EXPECT_EQ(accessorIndices(data, 1), joined(first, second, 5));
    EXPECT_FALSE(document["materials"][0].contains("name")) << "an aggregate's materials are unnamed";
    // Twelve bytes are the three floats of a position. The index view has no stride, since glTF
    // reserves that property for vertex data.
    EXPECT_EQ(document["bufferViews"][0]["byteStride"], 12);
    EXPECT_FALSE(document["bufferViews"][1].contains("byteStride"));
    // Flushed: empty again, and a flush appends nothing more.
    EXPECT_EQ(aggregate.flush(), -1);
    EXPECT_EQ(document["meshes"].size(), 1u);
}

// A stroke gives four items: vertices and indices of the rest, then vertices and indices of the
// band. Each index list must move by the count of the vertex item it refers to, so the rest uses
// item 0 and the band item 2. One shared base would make the band point at wrong vertices.
TEST(PolygonStyleMediator, StrokeIndicesRebaseOnTheirOwnVertexItems) {
    GltfData data = baseDocument();
    std::unique_ptr<PolygonStroke> stroke = strokeStyle(0.5f);
    const std::vector<MeshData> a = stroke->meshData(square(0, 0, 4));
    const std::vector<MeshData> b = stroke->meshData(square(10, 0, 6));
    // The lists a and b are made before this move, as the stroke pointer is null from here on.
    std::unique_ptr<PolygonStyle> style = std::move(stroke);
    PolygonStyleMediatorAggregate aggregate(data, style);
    aggregate.add(square(0, 0, 4));
    aggregate.add(square(10, 0, 6));
    ASSERT_EQ(aggregate.flush(), 0);
    EXPECT_EQ(accessorIndices(data, 1), joined(indicesOf(a[1]), indicesOf(b[1]), std::uint32_t(a[0].count)));
    EXPECT_EQ(accessorIndices(data, 3), joined(indicesOf(a[3]), indicesOf(b[3]), std::uint32_t(a[2].count)));
    const json& primitives = data.document()["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 2u);
    EXPECT_EQ(primitives[1]["material"], 1);
}

// A first polygon whose whole band the doors cut away leaves the band items empty; the next polygon's band
// starts from 0.
TEST(PolygonStyleMediator, BandCutAwayLeavesItsItemsEmpty) {
    GltfData data = baseDocument();
    // The mask runs from -1 to 5 in both directions, so it covers the first square, 0 to 4, with a
    // margin. The second square starts at x = 10 and keeps its whole band.
    auto masks = std::make_shared<std::vector<Geojson::Ring>>(std::vector<Geojson::Ring>{square(-1, -1, 6)[0]});
    std::unique_ptr<PolygonStroke> stroke = strokeStyle(0.5f, masks);
    const std::vector<MeshData> a = stroke->meshData(square(0, 0, 4));
    const std::vector<MeshData> b = stroke->meshData(square(10, 0, 6));
    ASSERT_EQ(a[2].count, 0);
    std::unique_ptr<PolygonStyle> style = std::move(stroke);
    PolygonStyleMediatorAggregate aggregate(data, style);
    aggregate.add(square(0, 0, 4));
    aggregate.add(square(10, 0, 6));
    ASSERT_EQ(aggregate.flush(), 0);
    EXPECT_EQ(accessorIndices(data, 3), indicesOf(b[3]));
    // The rest has vertices in both polygons, so its base is still the first one's count, although
    // the band's base is 0.
    EXPECT_EQ(accessorIndices(data, 1), joined(indicesOf(a[1]), indicesOf(b[1]), std::uint32_t(a[0].count)));
}

// Nothing left to draw for a part: its data, accessors and primitive are skipped, the rest is built.
TEST(PolygonStyleMediator, EmptyPartsAreSkipped) {
    GltfData data = baseDocument();
    // A stroke reaching 3 inwards from each side of a square of side 4 meets itself past the
    // middle at 2, so no rest is left.
    std::unique_ptr<PolygonStyle> style = strokeStyle(3.0f);
    PolygonStyleMediator mediator(data, style);
    ASSERT_EQ(mediator.build(square(0, 0, 4), "Room"), 0);
    const json& document = data.document();
    EXPECT_EQ(document["bufferViews"].size(), 2u);
    EXPECT_EQ(document["accessors"].size(), 2u);
    const json& primitives = document["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_EQ(primitives[0]["material"], 1) << "the band's";
    // Accessors are numbered as they are appended. The band's indices are item 3 of the style, but
    // with the two empty items skipped they become accessor 1. The material keeps the number it
    // has in the style.
    EXPECT_EQ(primitives[0]["indices"], 1);
    // A polygon with nothing in it gives no mesh at all.
    EXPECT_EQ(mediator.build({}, "Nothing"), -1);
    EXPECT_EQ(document["meshes"].size(), 1u);
}

TEST(PolygonStyleMediator, PlainMediatorMakesItsMaterialsOnce) {
    GltfData data = baseDocument();
    std::unique_ptr<PolygonStyle> style = fillStyle();
    PolygonStyleMediator mediator(data, style);
    EXPECT_EQ(mediator.build(square(0, 0, 1), "Room_a"), 0);
    EXPECT_EQ(mediator.build(square(2, 0, 1), "Room_b"), 1);
    const json& document = data.document();
    ASSERT_EQ(document["materials"].size(), 1u);
    EXPECT_EQ(document["materials"][0]["name"], "Room_a_material");
    EXPECT_EQ(document["meshes"][0]["primitives"][0]["material"], 0);
    EXPECT_EQ(document["meshes"][1]["primitives"][0]["material"], 0);
    EXPECT_EQ(document["meshes"][1]["name"], "Room_b_mesh");
    // Each fill polygon appends two accessors, vertices then indices, so number 2 is the first of
    // the second room.
    EXPECT_EQ(document["accessors"][2]["name"], "Room_b_accessor");
    EXPECT_EQ(document["bufferViews"][3]["name"], "Room_b_material");
    // The recorded length has to follow the binary data as each build makes it grow.
    EXPECT_EQ(document["buffers"][0]["byteLength"], data.buffer().size());
}

TEST(PolygonStyleMediator, PendingPolygonsAreNotedAtDestruction) {
    GltfData data = baseDocument();
    const json before = data.document();
    GltfTest::LogCapture log;
    {
        // The inner block destroys the aggregate before the log is read, since the notice comes
        // from its destructor.
        std::unique_ptr<PolygonStyle> style = fillStyle();
        PolygonStyleMediatorAggregate aggregate(data, style);
        aggregate.add(square(0, 0, 1));
    }
    EXPECT_EQ(log.heads(),
              std::vector<std::string>{"[[NOTICE]] @~PolygonStyleMediatorAggregate(): destroyed with some polygons not "
                                       "flushed. "});
    // Destruction does not flush: the pending polygon is dropped and the document stays as it was.
    EXPECT_EQ(data.document(), before);
}
