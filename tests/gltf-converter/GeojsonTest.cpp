/*
 * Runs the GeoJSON parser on documents composed as text and checks the box, the item lists, the
 * layer names, the logged warnings and the JSON library's errors. Small string builders wrap
 * geometry and properties into features and features into a collection, which tables of cases then
 * hand to the parser as a JSON value or through a temporary file. Expected positions are relative
 * to the centre of the document's box, so adding a coordinate to a case can shift its other
 * numbers. A log capture is created before the parse whose warnings it has to hold. One further
 * test reads a stored stage export.
 */
#include "gltf-converter/Geojson.h"
#include "TestPaths.h"

#include "ExternalTool.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

using g2g::Geojson;
using GltfTest::LogCapture;
using nlohmann::json;

namespace {

// Negated, this is the half extent expected of a document in which no coordinate widened the box.
constexpr float Inf = std::numeric_limits<float>::infinity();

// expectParse compares these texts whole, so the space before the colon counts: most have "]] :",
// the layerName one has "]]:".
const std::string NoGeometryType = "[[WARNING]] : No such entry feature.geometry.type.";
const std::string NoItemType = "[[WARNING]] : No such entry feature.properties.type.";
const std::string CannotParse = "[[WARNING]] : Cannot parse feature.geometry.type.";
const std::string UnknownPrimitive = "[[WARNING]] : Unknown Primitive met during translating near to origin.";
const std::string NotSupported =
    "[[WARNING]] : In CreateGeometryItem, feature.geometry.type was not an supported type.";
const std::string UnknownItem = "[[WARNING]] : Unknown Geojson::Item met during parse-stage.";
const std::string NoLayerName = "[[WARNING]]: No \"layerName\" object in geojson";
// Ends where the number of refused entries and the first of them follow. Tests either complete the
// text or compare it as a prefix.
const std::string RefusedLayers = "[[WARNING]] : layerName index outside 0 to 65535, entries ignored: ";

// One feature of the editor's export: its kind in properties "type" plus what that kind needs.
std::string feature(const std::string& geometry, const std::string& properties) {
    // Both arguments are JSON texts spliced in unchecked, which lets a case pass a wrong type or
    // leave a member out.
    return R"({"type": "Feature", "geometry": )" + geometry + R"(, "properties": )" + properties + "}";
}

// `tail` holds further members of the collection without a leading comma. Its default, an empty
// layerName object, keeps the missing-layerName warning out of unrelated cases; an empty tail
// drops the member to provoke that warning.
std::string collection(const std::vector<std::string>& features, const std::string& tail = R"("layerName": {})") {
    std::string text = R"({"type": "FeatureCollection", "features": [)";
    for (std::size_t i = 0; i < features.size(); ++i) {
        text += (i ? ", " : "") + features[i];
    }
    return text + "]" + (tail.empty() ? "" : ", " + tail) + "}";
}

// The kind 1 makes a POI, which needs a layer and a uuid; HostileInput spoils these one at a time.
const std::string PoiProps = R"({"type": 1, "layer": 0, "uuid": "p"})";

std::string point(double x, double y) {
    // Dumping through the JSON library writes a double so that it reads back as the same value,
    // and as a floating-point number: 10 becomes 10.0.
    return R"({"type": "Point", "coordinates": [)" + json(x).dump() + ", " + json(y).dump() + "]}";
}

// What a test expects of any parse; `more` checks the rest.
struct Expected {
    // The cases fill this struct by position. The four counts share a type, so swapping two of
    // them still compiles and changes what is checked.
    Geojson::Point2 centre;
    Geojson::Point2 halfExtent;
    std::size_t geometries, pois, graphNodes, graphEdges;
    std::int32_t layerCount;
    // Compared whole and in order, so an extra or repeated warning fails the case.
    std::vector<std::string> warnings;
    // May be nullptr when the counts and the box say enough.
    std::function<void(const Geojson&)> more;
};

// Parses `text` as a JSON value, without a file, and checks it against `e`. The trace adds the
// case's name to any failure, since all cases of a table share these lines.
void expectParse(const std::string& what, const std::string& text, const Expected& e) {
    SCOPED_TRACE(what);
    LogCapture log;
    Geojson parsed(json::parse(text));
    // Plain equality is needed for the empty box: -Inf equals -Inf, whereas a tolerance check
    // would subtract them and get NaN.
    EXPECT_EQ(parsed.centre().x, e.centre.x);
    EXPECT_EQ(parsed.centre().y, e.centre.y);
    EXPECT_EQ(parsed.halfExtent().x, e.halfExtent.x);
    EXPECT_EQ(parsed.halfExtent().y, e.halfExtent.y);
    EXPECT_EQ(parsed.geometries().size(), e.geometries);
    EXPECT_EQ(parsed.pois().size(), e.pois);
    EXPECT_EQ(parsed.graphNodes().size(), e.graphNodes);
    EXPECT_EQ(parsed.graphEdges().size(), e.graphEdges);
    EXPECT_EQ(parsed.layerCount(), e.layerCount);
    EXPECT_EQ(log.heads(), e.warnings);
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (e.more) {
        e.more(parsed);
    }
}

// The JSON library's error a parse ends with, or "" when it ends well.
std::string failureOf(const std::function<void()>& parse) {
    // Catches just the JSON library's exceptions. Another type passes through, and GoogleTest
    // reports it as a failure of the running test.
    try {
        parse();
    } catch (const json::exception& failure) {
        return failure.what();
    }
    return "";
}

} // namespace

// Each row is a complete document with everything expected of its parse. The rows cover empty and
// one-point boxes, unknown kinds, gaps in the layer table and loose number types.
TEST(Geojson, SmallDocuments) {
    struct Case {
        const char* what;
        std::string text;
        Expected expected;
    };
    const Case cases[] = {
        {"empty collection: centre 0, half extents minus infinity",
         collection({}),
         {{0, 0}, {-Inf, -Inf}, 0, 0, 0, 0, 0, {}, nullptr}},
        {"one point at (10, 20) moves to the origin",
         collection({feature(point(10, 20), PoiProps)}),
         {{10, 20},
          {0, 0},
          0,
          1,
          0,
          0,
          0,
          {},
          [](const Geojson& g) {
              // A single point is its own centre, so 10 - 10 and 20 - 20 leave the origin.
              EXPECT_EQ(g.pois()[0].position.x, 0);
              EXPECT_EQ(g.pois()[0].position.y, 0);
              // The move is expected in the stored document too, not just in the item lists.
              EXPECT_EQ(g.document()["features"][0]["geometry"]["coordinates"], json::parse("[0.0, 0.0]"));
          }}},
        {"a MultiPoint geometry item: no box, no move, no polygons",
         collection({feature(R"({"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]})",
                             R"({"type": 0, "layer": 0, "uuid": "m"})")}),
         {{0, 0},
          {-Inf, -Inf},
          1,
          0,
          0,
          0,
          0,
          {CannotParse, UnknownPrimitive, NotSupported},
          [](const Geojson& g) {
              // The kind is recorded although three warnings say that the coordinates were not
              // used; the item stays in the list with no polygons.
              EXPECT_EQ(g.geometries()[0].geometryKind, Geojson::GEOMETRY_MULTI_POINT);
              EXPECT_TRUE(g.geometries()[0].polygons.empty());
          }}},
        {"properties type 4 makes no item",
         collection({feature(point(1, 2), R"({"type": 4, "uuid": "a"})")}),
         {{1, 2}, {0, 0}, 0, 0, 0, 0, 0, {UnknownItem}, nullptr}},
        {"layerName with a gap",
         collection({}, R"("layerName": {"A": 0, "B": 3})"),
         {{0, 0},
          {-Inf, -Inf},
          0,
          0,
          0,
          0,
          4,
          {},
          [](const Geojson& g) {
              // The count comes from the highest index, 3 + 1 = 4, while the table holds just the
              // two names given. An index in the gap reads as an empty name.
              EXPECT_EQ(g.LayerName(0), "A");
              EXPECT_EQ(g.LayerName(1), "");
              EXPECT_EQ(g.LayerName(3), "B");
              EXPECT_EQ(g.layerNames().size(), 2u);
          }}},
        {"no layerName", collection({}, ""), {{0, 0}, {-Inf, -Inf}, 0, 0, 0, 0, 0, {NoLayerName}, nullptr}},
        {"a graph node on no outline",
         collection({feature(point(4, 6), R"({"type": 2, "geometry": "", "uuid": "n"})")}),
         {{4, 6},
          {0, 0},
          0,
          0,
          1,
          0,
          0,
          {},
          [](const Geojson& g) {
              // An empty text is accepted as a node's geometry and means that the node stands on
              // no outline.
              EXPECT_EQ(g.graphNodes()[0].geometry, "");
              EXPECT_EQ(g.graphNodes()[0].uuid, "n");
          }}},
        {"a third number of a position stays as it is",
         collection({feature(R"({"type": "Point", "coordinates": [10, 20, 7.25]})", PoiProps),
                     feature(point(0, 0), PoiProps)}),
         {{5, 10},
          {5, 10},
          0,
          2,
          0,
          0,
          0,
          {},
          [](const Geojson& g) {
              // The points (10, 20) and (0, 0) have their centre at (5, 10), so the first becomes
              // (5, 10). The third number, 7.25, is left alone.
              EXPECT_EQ(g.document()["features"][0]["geometry"]["coordinates"], json::parse("[5.0, 10.0, 7.25]"));
          }}},
        {"no geometry type and properties type 0: the warnings of every pass in order",
         collection({feature(R"({"coordinates": [1, 2]})", R"({"type": 0, "layer": 1, "uuid": "x"})")}),
         {{0, 0},
          {-Inf, -Inf},
          1,
          0,
          0,
          0,
          0,
          {NoGeometryType, CannotParse, NoGeometryType, UnknownPrimitive, NoGeometryType, NotSupported},
          nullptr}},
        {"a feature that is not an object",
         collection({"7"}),
         {{0, 0},
          {-Inf, -Inf},
          0,
          0,
          0,
          0,
          0,
          {NoGeometryType, CannotParse, NoGeometryType, UnknownPrimitive, NoItemType, UnknownItem},
          nullptr}},
        {"a string type, as ogr2ogr writes a text column: no item",
         collection({feature(point(1, 1), R"({"type": "1", "layer": 0, "uuid": "s"})")}),
         {{1, 1}, {0, 0}, 0, 0, 0, 0, 0, {NoItemType, UnknownItem}, nullptr}},
        {"integers read from booleans and floats; 2^32 saturates instead of wrapping to 0",
         collection({feature(point(0, 0), R"({"type": true, "layer": 2.9, "uuid": "b"})"),
                     feature(point(0, 0), R"({"type": 1.7, "layer": -3e10, "uuid": "f"})"),
                     feature(point(0, 0), R"({"type": 4294967296, "layer": 0, "uuid": "w"})")}),
         {{0, 0},
          {0, 0},
          0,
          2,
          0,
          0,
          0,
          {UnknownItem},
          [](const Geojson& g) {
              // true and 1.7 both read as kind 1, which gives the two POIs, and layer 2.9 is cut
              // to 2. The kind 2^32 must stay unknown: wrapped to 32 bits it would be 0, a
              // geometry.
              EXPECT_EQ(g.pois()[0].layer, 2);
              // -3e10 lies below the 32-bit range and is held at its lowest value.
              EXPECT_EQ(g.pois()[1].layer, std::numeric_limits<std::int32_t>::min());
          }}},
    };
    for (const Case& c : cases) {
        expectParse(c.what, c.text, c.expected);
    }
}

TEST(Geojson, WarningCarriesTheFeatureAsCompactJson) {
    LogCapture log;
    Geojson parsed(json::parse(collection({feature(point(1, 2), R"({"type": 9, "name": "Café"})")})));
    // The coordinates read 0.0 because the feature is written after the move to the origin.
    // Members come sorted by name, as the JSON library stores objects that way, and "é" stays as
    // UTF-8 without an escape.
    EXPECT_EQ(log.text(),
              UnknownItem + "\n" +
                  R"({"geometry":{"coordinates":[0.0,0.0],"type":"Point"},"properties":{"name":"Café","type":9},)" +
                  R"("type":"Feature"})" + "\n");
}

TEST(Geojson, TakesTheValueOverAndReadsFiles) {
    json document = json::parse(collection({feature(point(3, 4), PoiProps)}));
    Geojson fromValue(std::move(document));
    // A moved-from JSON value is null, so this shows that the document was moved and not copied.
    EXPECT_TRUE(document.is_null());
    EXPECT_TRUE(fromValue.sourcePath().empty());

    GltfTest::TempFolder folder;
    const std::string path = folder.file("stage.geojson");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // parser opens the file.
    std::ofstream(path) << collection({feature(point(3, 4), PoiProps)});
    Geojson fromFile(path);
    EXPECT_EQ(fromFile.sourcePath(), path);
    EXPECT_EQ(fromFile.centre().x, 3);
    // Reading from a file and taking a value must lead to the same moved document.
    EXPECT_EQ(fromFile.document(), fromValue.document());
}

// A stage export as the editor writes it for the glTF export (uuids as identifiers, no CRS): three layers, a
// polygon, a multipolygon with a hole, a polyline, a POI, a door node, a free node, an edge and an annotation.
TEST(Geojson, EditorStageExport) {
    LogCapture log;
    Geojson parsed(std::string(VELMORA_TEST_DATA) + "/gltf-converter/stage-export.geojson");

    // x from 0 to 50, y from -14 (the annotation) to 5 (the polyline).
    EXPECT_EQ(parsed.centre().x, 25.0f);
    // (-14 + 5) / 2 = -4.5, and the half height below is (5 + 14) / 2 = 9.5. Later positions are
    // the exported ones minus (25, -4.5).
    EXPECT_EQ(parsed.centre().y, -4.5f);
    EXPECT_EQ(parsed.halfExtent().x, 25.0f);
    EXPECT_EQ(parsed.halfExtent().y, 9.5f);
    // The polyline gives the first warning yet stays among the geometries; the annotation gives
    // the second and makes no item.
    EXPECT_EQ(log.heads(), (std::vector<std::string>{NotSupported, UnknownItem}));

    ASSERT_EQ(parsed.geometries().size(), 3u);
    const Geojson::Geometry& lobby = parsed.geometries()[0];
    EXPECT_EQ(lobby.geometryKind, Geojson::GEOMETRY_POLYGON);
    EXPECT_EQ(lobby.layer, 0);
    EXPECT_EQ(lobby.uuid, "EBESExQVFhcYGRobHB0eHw==");
    ASSERT_EQ(lobby.polygons.size(), 1u);
    ASSERT_EQ(lobby.polygons[0].size(), 1u);
    ASSERT_EQ(lobby.polygons[0][0].size(), 5u); // the closing point is kept
    // The exported corner is (20, -10): 20 - 25 = -5 and -10 + 4.5 = -5.5.
    EXPECT_EQ(lobby.polygons[0][0][2].x, -5.0f);
    EXPECT_EQ(lobby.polygons[0][0][2].y, -5.5f);

    const Geojson::Geometry& walls = parsed.geometries()[1];
    EXPECT_EQ(walls.geometryKind, Geojson::GEOMETRY_MULTI_POLYGON);
    EXPECT_EQ(walls.layer, 1);
    ASSERT_EQ(walls.polygons.size(), 2u);
    EXPECT_EQ(walls.polygons[0].size(), 1u);
    ASSERT_EQ(walls.polygons[1].size(), 2u);
    // The indices are polygon, ring, point. Ring 0 is the outline, so ring 1 of the second polygon
    // is the hole, whose first point (42, -2) moves to (17, 2.5).
    EXPECT_EQ(walls.polygons[1][1][0].x, 17.0f);
    EXPECT_EQ(walls.polygons[1][1][0].y, 2.5f);

    EXPECT_EQ(parsed.geometries()[2].geometryKind, Geojson::GEOMETRY_LINE_STRING);
    EXPECT_TRUE(parsed.geometries()[2].polygons.empty());

    ASSERT_EQ(parsed.pois().size(), 1u);
    EXPECT_EQ(parsed.pois()[0].layer, 2);
    EXPECT_EQ(parsed.pois()[0].position.x, -15.0f);
    EXPECT_EQ(parsed.pois()[0].position.y, -0.5f);

    ASSERT_EQ(parsed.graphNodes().size(), 2u);
    // The door node names the outline it stands on by uuid, here the walls; the free node further
    // down has an empty text.
    EXPECT_EQ(parsed.graphNodes()[0].geometry, walls.uuid);
    EXPECT_EQ(parsed.graphNodes()[0].position.x, 0.0f);
    EXPECT_EQ(parsed.graphNodes()[0].position.y, 4.5f);
    EXPECT_EQ(parsed.graphNodes()[1].geometry, "");

    ASSERT_EQ(parsed.graphEdges().size(), 1u);
    const Geojson::GraphEdge& edge = parsed.graphEdges()[0];
    // An edge refers to its end nodes by uuid, not by their place in the list.
    EXPECT_EQ(edge.from, parsed.graphNodes()[0].uuid);
    EXPECT_EQ(edge.to, parsed.graphNodes()[1].uuid);
    ASSERT_EQ(edge.points.size(), 2u);
    // Edge points are moved like any other position: the exported (10, -8) becomes (-15, -3.5).
    EXPECT_EQ(edge.points[1].x, -15.0f);
    EXPECT_EQ(edge.points[1].y, -3.5f);

    EXPECT_EQ(parsed.layerCount(), 3);
    EXPECT_EQ(parsed.LayerName(1), "Walls");
    // The annotation makes no item, but its box counts and its heights stay.
    EXPECT_EQ(parsed.document()["features"][7]["geometry"]["coordinates"][0][0][0], json::parse("[-20.0, -7.5, 0.5]"));
}

// Feeds malformed and extreme documents through a file. A row either names part of the JSON
// library's error or expects the parse to finish with the listed warnings; a row that fails
// expects no warning.
TEST(Geojson, HostileInput) {
    struct Case {
        const char* what;
        std::string text;
        std::string failure; // text within what() of the JSON library's error, or "" for a parse that goes on
        std::vector<std::string> warnings;
    };
    // The brackets balance, so this is well-formed JSON and nothing but its depth can be the
    // reason for refusing it.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const Case cases[] = {
        {"cut JSON", collection({feature(point(1, 2), PoiProps)}).substr(0, 40), "parse_error.101", {}},
        {"invalid JSON", R"({"features": [1,]})", "parse_error.101", {}},
        {"invalid UTF-8", "{\"features\": [], \"layerName\": {\"\xff\": 0}}", "parse_error.101", {}},
        {"strings for coordinates",
         collection({feature(R"({"type": "Point", "coordinates": ["1", "2"]})", PoiProps)}),
         "type must be number, but is string",
         {}},
        {"a string layer",
         collection({feature(point(1, 2), R"({"type": 1, "layer": "2", "uuid": "p"})")}),
         "type must be number, but is string",
         {}},
        {"a numeric uuid",
         collection({feature(point(1, 2), R"({"type": 1, "layer": 0, "uuid": 5})")}),
         "type must be string, but is number",
         {}},
        {"no uuid", collection({feature(point(1, 2), R"({"type": 1, "layer": 0})")}), "key 'uuid' not found", {}},
        {"a position of one number",
         collection({feature(R"({"type": "Point", "coordinates": [5]})", PoiProps)}),
         "out_of_range.401",
         {}},
        {"a ring position of one number",
         collection({feature(R"({"type": "Polygon", "coordinates": [[[0, 0], [1], [1, 1]]]})",
                             R"({"type": 0, "layer": 0, "uuid": "g"})")}),
         "out_of_range.401",
         {}},
        {"coordinates that are an object",
         collection({feature(R"({"type": "LineString", "coordinates": {"a": [1, 2]}})", PoiProps)}),
         "type must be array, but is object",
         {}},
        {"features that are an object", R"({"features": {"a": 1}, "layerName": {}})", "type must be array", {}},
        {"a document that is an array", "[1, 2]", "", {NoLayerName}},
        {"layerName that is an array", R"({"features": [], "layerName": [1]})", "type must be object", {}},
        {"a layerName index that is a string",
         R"({"features": [], "layerName": {"A": "0"}})",
         "type must be number, but is string",
         {}},
        {"a layerName index of 2^31",
         R"({"features": [], "layerName": {"A": 2147483648, "B": 1}})",
         "",
         {RefusedLayers + "1, first: "}},
        {"a layerName index of 2^31 - 1",
         R"({"features": [], "layerName": {"A": 2147483647}})",
         "",
         {RefusedLayers + "1, first: "}},
        {"a negative layerName index",
         R"({"features": [], "layerName": {"A": -1}})",
         "",
         {RefusedLayers + "1, first: "}},
        {"a coordinate beyond double's range",
         collection({feature(R"({"type": "Point", "coordinates": [1e999, 2]})", PoiProps)}),
         "out_of_range.406",
         {}},
        {"deep nesting in a property",
         collection({feature(point(1, 2), R"({"type": 1, "deep": )" + deep + "}")}),
         "out_of_range.408",
         {}},
        {"deep nesting as a feature", collection({deep}), "out_of_range.408", {}},
    };
    GltfTest::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("hostile.geojson");
        // The same file is reused for every row, so truncation removes the previous text. Binary
        // mode keeps the bytes as given, including the invalid UTF-8 one. The unnamed stream
        // closes before the parse starts.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        LogCapture log;
        const std::string failure = failureOf([&] { Geojson parsed(path); });
        // Searching for an empty text succeeds in any string, so a row that expects no error needs
        // this exact comparison.
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "");
        } else {
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        }
        // Stops on a different count, because the loop below indexes the log by the row's
        // warnings.
        ASSERT_EQ(log.heads().size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            // rfind at position 0 is a prefix test. It lets the rows leave out the refused entry
            // that ends the layerName warnings. In the 2^31 row "B" is valid, so the count is 1.
            EXPECT_EQ(log.heads()[i].rfind(c.warnings[i], 0), 0u) << log.heads()[i];
        }
    }
    // A missing file is reported as one of the JSON library's exceptions too, otherwise failureOf
    // would not have caught it.
    EXPECT_NE(failureOf([&] { Geojson parsed(folder.file("missing.geojson")); }).find("cannot open file"),
              std::string::npos);
}

// Layer indices are bounded, so a million layers (or one at 2^31) cannot size the per-layer work.
TEST(Geojson, MillionLayersAreBounded) {
    // Composes {"L0":0,"L1":1,...} up to 999999 as text; the first entry gets no leading comma.
    std::string text = R"({"features": [], "layerName": {)";
    for (int i = 0; i < 1000000; ++i) {
        text += (i ? ",\"L" : "\"L") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}}";
    LogCapture log;
    Geojson parsed(json::parse(text));
    // With 65535 as the highest accepted index, 65536 layers remain. The names are as many because
    // this table has no gaps.
    EXPECT_EQ(parsed.layerCount(), Geojson::MaxLayerIndex + 1);
    EXPECT_EQ(parsed.layerNames().size(), std::size_t(Geojson::MaxLayerIndex + 1));
    EXPECT_EQ(parsed.LayerName(65535), "L65535");
    // Members come in byte order of their names, so "L100000" is the first refused.
    ASSERT_EQ(log.heads().size(), 1u);
    // 1000000 - 65536 = 934464 entries are refused, reported in one warning and not one each.
    EXPECT_EQ(log.heads()[0], RefusedLayers + "934464, first: {\"L100000\":100000}");
}

// A value nested deeper than the reader allows, built by a caller: its warning writes a note, not a dump.
TEST(Geojson, DeepValueFromACallerIsNotDumped) {
    // Wraps the value 100000 times. Moving it into the new array avoids copying the levels built
    // so far on every turn. No text is parsed, so the reader's depth limit does not apply.
    json deep = json::array();
    for (int i = 0; i < 100000; ++i) {
        deep = json::array({std::move(deep)});
    }
    json document = {{"features", json::array({std::move(deep)})}, {"layerName", json::object()}};
    LogCapture log;
    Geojson parsed(std::move(document));
    // The note stands where the feature's JSON would be.
    EXPECT_NE(log.text().find("(value nested more than 128 levels deep)"), std::string::npos);
    // The feature is an array and not an object, so it draws the same six warnings as the "7" row
    // of SmallDocuments.
    EXPECT_EQ(log.heads().size(), 6u);
}
