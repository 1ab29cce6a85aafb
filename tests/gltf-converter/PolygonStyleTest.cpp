// The polygon styles: what each turns one polygon into, the factory over the configuration's style table, and
// the triangulation against mapbox-earcut on real regions with holes.
#include "gltf-converter/PolygonStyle.h"
#include "TestPaths.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/LayerStyle.h"

#include "ExternalTool.h"
#include "StageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace g2g::Style;
using g2g::Geojson;
using nlohmann::json;

namespace {

// Takes the points as they are and does not close the ring, so a caller that wants a closed one
// repeats the first point.
Geojson::Ring ring(const std::vector<std::array<double, 2>>& points) {
    Geojson::Ring r;
    for (const auto& p : points) {
        r.push_back({float(p[0]), float(p[1])});
    }
    return r;
}

// Copies twelve bytes an element, which suits position items. Copying, instead of casting the
// pointer, avoids any demand on the alignment of the byte buffer.
std::vector<Float3> floats3(const MeshData& item) {
    std::vector<Float3> out(std::size_t(item.count));
    std::memcpy(out.data(), item.bytes.data(), out.size() * 12);
    return out;
}

std::vector<std::uint32_t> indices(const MeshData& item) {
    std::vector<std::uint32_t> out(std::size_t(item.count));
    std::memcpy(out.data(), item.bytes.data(), out.size() * 4);
    return out;
}

// Covers 0 to 10 in x and y, which the default placement turns into x 0 to 10 and z -10 to 0.
const Geojson::Polygon Square = {ring(GltfTest::squareRing(0, 0, 10))};

// Default placement: x to +X, y to -Z, heights along +Y.
const Basis Default;

} // namespace

// The closing point stays a vertex of its own, so the four corners give five vertices and 5 * 12 =
// 60 bytes.
TEST(PolygonStyle, FillOfASquare) {
    PolygonFill fill;
    fill.setBasis(Default);
    fill.setBaseHeight(0.5f);
    const std::vector<MeshData> items = fill.meshData({ring({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}})});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].count, 5);
    EXPECT_EQ(items[0].elementSize, 12);
    EXPECT_EQ(items[0].target, 34962);
    EXPECT_EQ(items[0].bytes.size(), 60u);
    using Pair = std::pair<float, float>;
    // One pair of minimum and maximum for each output axis: x as given, the base height on Y, and
    // y from 0 to 1 turned into z from -1 to 0.
    EXPECT_EQ(items[0].bounds, (std::vector<Pair>{{0, 2}, {0.5f, 0.5f}, {-1, 0}}));
    EXPECT_EQ(floats3(items[0])[2], (Float3{2, 0.5f, -1}));
    // Four distinct corners make two triangles, hence six indices; the repeated closing point adds
    // none.
    EXPECT_EQ(items[1].count, 6);
    EXPECT_EQ(items[1].elementSize, 4);
    EXPECT_EQ(items[1].target, 34963);
    EXPECT_TRUE(items[1].bounds.empty());
    for (std::uint32_t i : indices(items[1])) {
        EXPECT_LT(i, 5u);
    }
}

// Every list is as long as its count says, with the accessors and primitives of the style's table.
TEST(PolygonStyle, ListsFollowTheirCounts) {
    GltfTest::DefaultConfig defaults;
    // These values differ from each other so that a mix-up of the two shows, and they are expected
    // again on the materials of all four styles.
    g2g::Config::Instance().pbrMetallic = 0.25f;
    g2g::Config::Instance().pbrRoughness = 0.75f;
    PolygonFill fill;
    PolygonStroke stroke;
    stroke.setStrokeWidth(1);
    PolygonWall wall;
    wall.setStrokeWidth(1);
    wall.setOutlineWidth(0.25f);
    wall.setExtrusion(2, 0);
    PolygonVolume volume;
    volume.setExtrusion(2, 0);
    struct Case {
        const char* name;
        // A reference, so the style objects above must outlive the table.
        const PolygonStyle& style;
        // In order: materials, data items, accessors, primitives.
        int counts[4];
        // In the wall's row, items 0 to 2 are vertices, 3 to 6 indices and 7 colours. Its last two
        // primitives share vertex item 2: the sides read it with colours through indices 5, the
        // cap without colours through indices 6. The volume does the same with vertex item 0.
        std::vector<std::array<int, 4>> primitives; // position, colour, indices, material
        int colourAccessor;                         // -1 for none
    } cases[] = {
        {"fill", fill, {1, 2, 2, 1}, {{0, -1, 1, 0}}, -1},
        {"stroke", stroke, {2, 4, 4, 2}, {{0, -1, 1, 0}, {2, -1, 3, 1}}, -1},
        {"wall", wall, {4, 8, 8, 4}, {{0, -1, 3, 0}, {1, -1, 4, 1}, {2, 7, 5, 2}, {2, -1, 6, 3}}, 7},
        {"volume", volume, {2, 4, 4, 2}, {{0, -1, 1, 0}, {0, 3, 2, 1}}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.style.materialCount(), c.counts[0]) << c.name;
        EXPECT_EQ(c.style.dataCount(), c.counts[1]) << c.name;
        EXPECT_EQ(c.style.accessorCount(), c.counts[2]) << c.name;
        EXPECT_EQ(c.style.primitiveCount(), c.counts[3]) << c.name;
        const std::vector<MaterialSpec> materials = c.style.materials();
        ASSERT_EQ(int(materials.size()), c.counts[0]) << c.name;
        for (const MaterialSpec& m : materials) {
            EXPECT_EQ(m.metallic, 0.25f);
            EXPECT_EQ(m.roughness, 0.75f);
            EXPECT_TRUE(m.doubleSided);
            // Stops the test here if there are no extensions, because the next line dereferences
            // them.
            ASSERT_TRUE(m.extensions);
            EXPECT_EQ(m.extensions->dump(), R"({"KHR_materials_unlit":{}})");
        }
        const std::vector<MeshData> items = c.style.meshData(Square);
        ASSERT_EQ(int(items.size()), c.counts[1]) << c.name;
        const std::vector<AccessorSpec> accessors = c.style.accessorSpecs();
        ASSERT_EQ(int(accessors.size()), c.counts[2]) << c.name;
        for (std::size_t i = 0; i < accessors.size(); ++i) {
            const AccessorSpec& a = accessors[i];
            // Accessor i reads data item i, which lets the checks below look up the item's target
            // with the same index.
            EXPECT_EQ(a.data, int(i)) << c.name;
            const bool colour = int(i) == c.colourAccessor;
            // Colours are vertex data too and carry the same target as positions, so the target
            // alone cannot tell the two apart.
            const bool vertex = items[i].target == 34962 && !colour;
            EXPECT_EQ(a.componentType, colour ? 5121 : vertex ? 5126 : 5125) << c.name << " " << i;
            EXPECT_EQ(a.type, colour ? 3 : vertex ? 2 : 0) << c.name << " " << i;
            // Positions have bounds on three axes, which glTF requires of them; indices and
            // colours have none.
            EXPECT_EQ(a.boundsEnd - a.boundsBegin, vertex ? 3 : 0) << c.name << " " << i;
            // Normalized bytes are read as 0 to 1 instead of 0 to 255, which is what colours need.
            EXPECT_EQ(a.normalized, colour) << c.name << " " << i;
            // The sizes are chosen so that no part is empty: a stroke of 1 on a square of side 10
            // still leaves a rest of about 8.
            EXPECT_GT(items[i].count, 0) << c.name << " " << i;
        }
        const std::vector<PrimitiveSpec> primitives = c.style.primitiveSpecs();
        ASSERT_EQ(primitives.size(), c.primitives.size()) << c.name;
        for (std::size_t i = 0; i < primitives.size(); ++i) {
            const PrimitiveSpec& p = primitives[i];
            EXPECT_EQ((std::array<int, 4>{p.position, p.color, p.indices, p.material}), c.primitives[i]) << c.name;
            // Mode 4 is glTF's plain triangle list, so each three indices make one triangle.
            EXPECT_EQ(p.mode, 4);
        }
    }
}

// Items 0 and 1 are the rest, 2 and 3 the band. A width of 6 passes the middle of the square at 5
// and leaves no rest, a width of 0 gives no band, and a width of 1 gives both.
TEST(PolygonStyle, StrokeSplitsBandFromRest) {
    struct Case {
        float width;
        bool rest, band;
    } cases[] = {{6.0f, false, true}, {0.0f, true, false}, {1.0f, true, true}};
    for (const Case& c : cases) {
        PolygonStroke stroke;
        stroke.setStrokeWidth(c.width);
        const std::vector<MeshData> items = stroke.meshData(Square);
        // Vertices and indices of a part must be empty together, or a primitive would lack one of
        // them.
        EXPECT_EQ(items[0].count > 0, c.rest) << c.width;
        EXPECT_EQ(items[1].count > 0, c.rest) << c.width;
        EXPECT_EQ(items[2].count > 0, c.band) << c.width;
        EXPECT_EQ(items[3].count > 0, c.band) << c.width;
        if (c.width == 0) {
            // The whole polygon is the rest, back from the grid as it was.
            EXPECT_EQ(items[0].bounds[0], (std::pair<float, float>{0, 10}));
            EXPECT_EQ(items[0].bounds[2], (std::pair<float, float>{-10, 0}));
        }
    }
}

// The ring has four points, closing point included, and is stored in four blocks, so there are 16
// vertices. Point i of block b is vertex 4 * b + i: vertex 9 is point 1 of block 2, and vertex 13
// is point 1 of block 3.
TEST(PolygonStyle, VolumeOfATriangle) {
    PolygonVolume volume;
    volume.setExtrusion(2, 0);
    volume.setLightDir(0, 0, 1);
    volume.setAmbientColor(0.2f, 0.2f, 0.2f, 1);
    volume.setDiffuseColor(0.4f, 0.4f, 0.4f, 1);
    const std::vector<MeshData> items = volume.meshData({ring({{0, 0}, {1, 0}, {0, 1}, {0, 0}})});
    EXPECT_EQ(items[0].count, 16);
    EXPECT_EQ(items[1].count, 3);
    EXPECT_EQ(items[2].count, 18);
    EXPECT_EQ(items[3].count, 16);
    const std::vector<Float3> v = floats3(items[0]);
    EXPECT_EQ(v[0], (Float3{0, 2, 0}));  // block 0: the top
    EXPECT_EQ(v[4], (Float3{0, 0, 0}));  // block 1: the bottom
    EXPECT_EQ(v[9], (Float3{1, 2, 0}));  // block 2 copies the top
    EXPECT_EQ(v[13], (Float3{1, 0, 0})); // block 3 copies the bottom
    // Each edge takes its start from blocks 0 and 1 and its end from the copies in 2 and 3. Edge 0
    // thus uses 0, 4, 9 and 13, and edge 1 starts at 1 and 5. Neighbouring sides share no vertex,
    // so each side can have one flat colour.
    EXPECT_EQ(indices(items[2]),
              (std::vector<std::uint32_t>{0, 4, 9, 4, 13, 9, 1, 5, 10, 5, 14, 10, 2, 6, 11, 6, 15, 11}));
    for (std::uint32_t i : indices(items[1])) {
        EXPECT_LT(i, 4u) << "the cap lies in block 0";
    }
    // The first quad faces the light (0.2 + 0.4) and so does vertex 0; the side along x = 0 is
    // edge-on to it (0.2).
    const std::uint8_t* colours = items[3].bytes.data();
    // 0.2 + 0.4 = 0.6, and 0.6 * 255 = 153. Vertex 6 is point 2 of block 1, where the side along x
    // = 0 starts, and 0.2 * 255 = 51.
    EXPECT_EQ(std::vector<std::uint8_t>(colours, colours + 4), (std::vector<std::uint8_t>{153, 153, 153, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(colours + 4 * 6, colours + 4 * 7),
              (std::vector<std::uint8_t>{51, 51, 51, 255}));
}

// The heights are not swapped or sorted when the top is the lower one. Block 0 and the cap follow
// the value given as top, here -1, while the bounds are still ordered from -1 to 3.
TEST(PolygonStyle, WallBuiltAsGivenWhenTopLiesBelowBottom) {
    PolygonWall wall;
    wall.setStrokeWidth(1);
    wall.setExtrusion(-1, 3);
    const std::vector<MeshData> items = wall.meshData(Square);
    // Must stop the test when there are no vertices, as v[0] is read next.
    ASSERT_GT(items[2].count, 0);
    const std::vector<Float3> v = floats3(items[2]);
    EXPECT_EQ(v[0][1], -1.0f) << "block 0 at the top height, the lower one";
    EXPECT_EQ(items[2].bounds[1], (std::pair<float, float>{-1, 3}));
    for (std::uint32_t i : indices(items[6])) {
        EXPECT_EQ(v[i][1], -1.0f) << "the cap lies in block 0";
    }
    // There is one colour for each vertex of the sides.
    EXPECT_EQ(items[7].count, items[2].count);
}

// Values are clamped to 0 to 1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so
// 127, and 0.999 gives 254.7 and so 254. NaN becomes 0. Without alpha a colour takes three bytes
// instead of four.
TEST(PolygonStyle, ToRGBA8ClampsAndTruncates) {
    const std::vector<Float4> colours = {{1.5f, 0.5f, -0.25f, 1}, {std::nanf(""), 0.999f, 0, 0.2f}};
    EXPECT_EQ(ToRGBA8(colours, true), (std::vector<std::uint8_t>{255, 127, 0, 255, 0, 254, 0, 51}));
    EXPECT_EQ(ToRGBA8(colours, false), (std::vector<std::uint8_t>{255, 127, 0, 0, 254, 0}));
}

TEST(PolygonStyle, FactoryFollowsTheStyleTable) {
    GltfTest::DefaultConfig defaults;
    g2g::Config& config = g2g::Config::Instance();
    // The six numbers are three rows of two: the first of each row makes basis vector a, (1, 3,
    // 5), and the second makes b, (2, 4, 6). Distinct values reveal a transposed reading.
    config.transform = {1, 2, 3, 4, 5, 6};
    config.depthDirection = {0, 0, 1};
    config.doorWidth = 2;
    // The records differ in type alone, so what a style turns out to be depends on that number.
    auto record = [](std::int32_t type) {
        g2g::LayerStyle r;
        r.type = type;
        r.innerColor = {0.1f, 0.2f, 0.3f, 1};
        r.strokeColor = {0.4f, 0.5f, 0.6f, 1};
        r.baseHeight = 0.5f;
        r.strokeWidth = 1;
        r.outlineWidth = 0.25f;
        r.lightDir = {0, 0, -1};
        r.extrusionTop = 3;
        return r;
    };
    // The position in this list is the layer index given to the factory, not the type: layer 0 has
    // type 1 and layer 3 has type 4.
    config.layerStyles = {record(1), record(2), record(3), record(4), record(0), record(5)};
    // The room and the hall have the same outline on layers 1 and 2. The door lies on both
    // outlines but names the room, so masks must be chosen by geometry name and not by position.
    const Geojson geojson(GltfTest::Stage()
                              .polygon(1, "room", {GltfTest::squareRing(0, 0, 10)})
                              .door(5, 0, "room")
                              .polygon(2, "hall", {GltfTest::squareRing(0, 0, 10)})
                              .layer("A", 0)
                              .json());
    const auto fill = CreatePolygonStyle(geojson, 0);
    ASSERT_TRUE(dynamic_cast<PolygonFill*>(fill.get()));
    // A dynamic_cast to a class also succeeds for classes derived from it, so a second cast that
    // must fail is needed to pin down the kind of style.
    EXPECT_FALSE(dynamic_cast<PolygonStroke*>(fill.get()));
    EXPECT_EQ(fill->basis().a, (Float3{1, 3, 5}));
    EXPECT_EQ(fill->basis().b, (Float3{2, 4, 6}));
    EXPECT_EQ(fill->basis().d, (Float3{0, 0, 1}));
    EXPECT_EQ(fill->baseHeight(), 0.5f);

    const auto stroke = CreatePolygonStyle(geojson, 1);
    // The raw pointer is borrowed; the style belongs to the unique_ptr above.
    auto* s = dynamic_cast<PolygonStroke*>(stroke.get());
    ASSERT_TRUE(s);
    EXPECT_FALSE(dynamic_cast<PolygonWall*>(s));
    EXPECT_EQ(s->strokeColor(), (Float4{0.4f, 0.5f, 0.6f, 1}));
    ASSERT_TRUE(s->doorMasks());
    EXPECT_EQ(s->doorMasks()->size(), 1u) << "the door on the room";

    const auto wall = CreatePolygonStyle(geojson, 2);
    auto* w = dynamic_cast<PolygonWall*>(wall.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->sides().extrusionTop, 3.0f);
    EXPECT_EQ(w->sides().extrusionBottom, 0.5f) << "walls stand on the layer's height";
    EXPECT_EQ(w->sides().lightDir, (Float3{0, 0, -1}));
    EXPECT_EQ(w->outlineWidth(), 0.25f);
    // No doors gives an empty list here, not a null pointer, so it can be dereferenced.
    EXPECT_TRUE(w->doorMasks()->empty()) << "no door on the hall";

    const auto volume = CreatePolygonStyle(geojson, 3);
    auto* v = dynamic_cast<PolygonVolume*>(volume.get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->sides().extrusionBottom, 0.5f);

    // Layers 4 and 5 have records of types 0 and 5, which name no style; 6 lies past the end of
    // the table and -1 before it. All give a null pointer instead of an exception.
    for (const std::int32_t index : {4, 5, 6, -1}) {
        EXPECT_FALSE(CreatePolygonStyle(geojson, index)) << index;
    }
}

// Regions of Europe (NUTS level 1, from python3-networkx's examples), some with holes, against mapbox-earcut.
TEST(PolygonStyle, TriangulationAgreesWithMapboxEarcut) {
    const std::string regions = "/usr/share/doc/python3-networkx/examples/geospatial/nuts1.geojson";
    if (!std::filesystem::exists(regions)) {
        GTEST_SKIP() << "python3-networkx's example regions are not installed";
    }
    if (!GltfTest::runTool({"/usr/bin/python3", "-c", "import mapbox_earcut"})) {
        GTEST_SKIP() << "python3-mapbox-earcut is not installed for /usr/bin/python3";
    }
    std::ifstream in(regions);
    const json document = json::parse(in);
    json polygons = json::array();
    std::vector<Geojson::Polygon> ours;
    for (const json& feature : document["features"]) {
        const json& geometry = feature["geometry"];
        // Wraps a single polygon in an array, so that the loop below can treat both geometry types
        // as a list of polygons.
        const json parts =
            geometry["type"] == "Polygon" ? json::array({geometry["coordinates"]}) : geometry["coordinates"];
        for (const json& part : parts) {
            // The reference is valid until the next emplace_back on the same vector, which is why
            // it is taken anew in each round.
            Geojson::Polygon& polygon = ours.emplace_back();
            json rings = json::array();
            for (const json& r : part) {
                Geojson::Ring& points = polygon.emplace_back();
                json list = json::array();
                for (const json& p : r) {
                    points.push_back({p[0].get<float>(), p[1].get<float>()});
                    // Writes the coordinates after their rounding to float, so that both
                    // triangulations work on exactly the same points.
                    list.push_back({double(points.back().x), double(points.back().y)});
                }
                rings.push_back(list);
            }
            polygons.push_back(rings);
        }
    }
    GltfTest::TempFolder folder;
    std::ofstream(folder.file("polygons.json")) << polygons.dump();
    std::string output;
    ASSERT_TRUE(GltfTest::runTool(
        {"/usr/bin/python3", std::string(GLTF_TEST_SCRIPTS) + "/earcut_oracle.py", folder.file("polygons.json")},
        &output))
        << output;
    const json expected = json::parse(output);
    ASSERT_EQ(expected.size(), ours.size());
    // Counts polygons with holes, to make sure that the data exercises them at all.
    std::size_t withHoles = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::vector<std::uint32_t> triangles = Triangulate(ours[i]);
        // Triangle indices count points through all rings in order, so the rings are joined into
        // one list: in a polygon whose outer ring has four points, index 4 is the first point of
        // the first hole.
        std::vector<Geojson::Point2> flat;
        for (const Geojson::Ring& r : ours[i]) {
            flat.insert(flat.end(), r.begin(), r.end());
        }
        double area = 0;
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            const auto& a = flat[triangles[t]];
            const auto& b = flat[triangles[t + 1]];
            const auto& c = flat[triangles[t + 2]];
            // Half the absolute cross product of two edges, worked out in double. The absolute
            // value makes the sum independent of winding, and it lets overlapping triangles show
            // up as too much area.
            area += std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
        }
        withHoles += ours[i].size() > 1;
        // Compares the number of triangles and their total area, not the triangles themselves, so
        // a different choice of diagonals is allowed.
        EXPECT_EQ(triangles.size() / 3, expected[i]["triangles"].get<std::size_t>()) << "polygon " << i;
        // The tolerance is relative for areas above 1 and an absolute 1e-9 below that.
        EXPECT_NEAR(area, expected[i]["area"].get<double>(), 1e-9 * std::max(1.0, area)) << "polygon " << i;
    }
    EXPECT_GT(withHoles, 0u);
}

TEST(PolygonStyle, WindingFixerTurnsTrianglesCounterClockwise) {
    const Geojson::Polygon polygon = {ring({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), ring({{5, 5}})};
    // The first triple goes (0,0), (1,1), (1,0), with cross product -1, so its last two indices
    // are swapped. The second is already counter-clockwise and stays. The third names point 9 of a
    // polygon with five points and must come through unchanged, without an exception.
    std::vector<std::uint32_t> indices = {0, 2, 1, 0, 1, 2, 0, 1, 9};
    FixWinding(polygon, indices);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2, 0, 1, 9}));
    // Index 4 passes the four points of the first ring and lands on the single point of the
    // second.
    EXPECT_EQ(PointAt(polygon, 4).x, 5.0f);
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        PointAt(polygon, 9);
        ADD_FAILURE() << "no range error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Tried to access 9-th element of a Geojson::Polygon of size 5");
    }
    // The text is compared whole, so it fixes number types too: the diffuse factors are floats and
    // print as 1.0, the zeros are integers and print as 0. The keys come out in alphabetical
    // order, as nlohmann's default object sorts them.
    EXPECT_EQ(SpecularGlossiness({0.25f, 0.5f, 1, 1}).dump(),
              R"({"diffuseFactor":[0.25,0.5,1.0,1.0],"glossinessFactor":0,"specularFactor":[0,0,0]})");
}
