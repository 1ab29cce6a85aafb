// Stage GeoJSON made by ogr2ogr from shapefiles written here with shapelib, checked against ogrinfo's summary.
#include "gltf-converter/Geojson.h"

#include "ExternalTool.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <shapefil.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using g2g::Geojson;
using GltfTest::LogCapture;
using GltfTest::runTool;

namespace {

// One column of the attribute table. Its position in the list given to writeShapefile is also its
// index in the table and in Shape::values.
struct Field {
    const char* name;
    DBFFieldType type;
};

// One shape: its parts (rings or lines; points have one part of one vertex) and its attribute values as text.
struct Shape {
    std::vector<std::vector<std::pair<double, double>>> parts;
    // One text per field, in field order. The text of an FTInteger field has to start with a
    // number, since std::stoi throws otherwise.
    std::vector<std::string> values;
};

// Writes a polygon, line or point shapefile pair at `base`, given without extension: shapelib adds
// .shp, .shx and .dbf, and toGeojson later asks for the .shp. The function returns void because
// ASSERT_TRUE needs that, and a failed assertion leaves this helper but not the test that called
// it.
void writeShapefile(const std::string& base, int shapeType, const std::vector<Field>& fields,
                    const std::vector<Shape>& shapes) {
    SHPHandle shp = SHPCreate(base.c_str(), shapeType);
    DBFHandle dbf = DBFCreate(base.c_str());
    ASSERT_TRUE(shp && dbf);
    for (const Field& f : fields) {
        // A text column is 24 characters wide, the length of the uuids used below; shapelib cuts
        // longer texts. Zero decimals keep a numeric column an integer one.
        DBFAddField(dbf, f.name, f.type, f.type == FTString ? 24 : 10, 0);
    }
    for (const Shape& s : shapes) {
        std::vector<int> starts;
        std::vector<double> xs, ys;
        for (const auto& part : s.parts) {
            // Shapelib takes the vertices of all parts in one flat array plus the index where each
            // part begins. For hall and pillar, with five vertices each, starts becomes {0, 5}.
            starts.push_back(static_cast<int>(xs.size()));
            for (const auto& [x, y] : part) {
                xs.push_back(x);
                ys.push_back(y);
            }
        }
        // The null part types make polygon parts plain rings, and the null z and m leave the shape
        // flat. Shapelib copies the arrays, so the vectors may go out of scope afterwards. For a
        // point type it ignores the part starts.
        SHPObject* object = SHPCreateObject(shapeType, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                            static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
        // Shape number -1 appends. The returned number then serves as the table's record number,
        // which is what ties the attributes to this geometry.
        const int id = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].type == FTInteger) {
                DBFWriteIntegerAttribute(dbf, id, static_cast<int>(i), std::stoi(s.values[i]));
            } else {
                DBFWriteStringAttribute(dbf, id, static_cast<int>(i), s.values[i].c_str());
            }
        }
    }
    // Closing writes the headers and pending records, so it has to come before ogr2ogr opens the
    // files.
    SHPClose(shp);
    DBFClose(dbf);
}

// Feature count and extent (min x, min y, max x, max y) as ogrinfo's summary gives them.
struct Summary {
    // Stays -1 when the tool fails or prints no count. Cast to std::size_t, that is a value no
    // list size reaches, so the tests' size checks fail.
    int count = -1;
    double extent[4] = {0, 0, 0, 0};
};

Summary ogrSummary(const std::string& path) {
    std::string text;
    Summary summary;
    if (!runTool({"ogrinfo", "-al", "-so", path}, &text)) {
        ADD_FAILURE() << text;
        return summary;
    }
    std::smatch m;
    // Takes the first match in the output, which is enough because the converted files have one
    // layer.
    if (std::regex_search(text, m, std::regex(R"(Feature Count: (\d+))"))) {
        summary.count = std::stoi(m[1]);
    }
    // Matches plain decimals such as -14.5 without an exponent. For the rooms file the extent line
    // yields {3990, 1990, 4090, 2040.25}.
    const std::string number = R"((-?[0-9.]+))";
    if (std::regex_search(
            text, m,
            std::regex("Extent: \\(" + number + ", " + number + "\\) - \\(" + number + ", " + number + "\\)"))) {
        for (int i = 0; i < 4; ++i) {
            // m[0] is the whole match, so the captured numbers begin at m[1].
            summary.extent[i] = std::stod(m[i + 1]);
        }
    }
    return summary;
}

// Converts the shapefile `name` and returns the path of the new GeoJSON. `layerNames` is the JSON
// text of an object; an empty string leaves the table out altogether, which differs from "{}". A
// failed conversion is recorded without stopping, as ASSERT macros cannot be used in a function
// that returns a value.
std::string toGeojson(const GltfTest::TempFolder& folder, const std::string& name, const std::string& layerNames) {
    const std::string out = folder.file(name + ".geojson");
    std::vector<std::string> argv = {"ogr2ogr", "-f", "GeoJSON", out, folder.file(name + ".shp")};
    if (!layerNames.empty()) {
        // The export's "layerName" table rides along as a foreign member of the collection.
        argv.insert(argv.end(), {"-lco", "NATIVE_DATA={\"layerName\": " + layerNames + "}", "-lco",
                                 "NATIVE_MEDIA_TYPE=application/vnd.geo+json"});
    }
    std::string text;
    EXPECT_TRUE(runTool(argv, &text)) << text;
    return out;
}

// Expects the parse's centre and half extents to be those of ogrinfo's extent, in single precision.
void expectBoxOf(const Geojson& parsed, const Summary& summary) {
    // Exact equality works because the sum is formed in double and narrowed once. For the rooms
    // the centre is (4040, 2015.125) and the half extents are (50, 25.125).
    EXPECT_EQ(parsed.centre().x, float((summary.extent[0] + summary.extent[2]) / 2));
    EXPECT_EQ(parsed.centre().y, float((summary.extent[1] + summary.extent[3]) / 2));
    EXPECT_EQ(parsed.halfExtent().x, float((summary.extent[2] - summary.extent[0]) / 2));
    EXPECT_EQ(parsed.halfExtent().y, float((summary.extent[3] - summary.extent[1]) / 2));
}

// A point as the parse gives it: moved by the float centre in double precision, then narrowed.
Geojson::Point2 moved(const Geojson& parsed, std::pair<double, double> p) {
    // With the rooms' centre (4040, 2015.125), the corner (4000.5, 2000.25) becomes (-39.5,
    // -14.875).
    return {float(p.first - double(parsed.centre().x)), float(p.second - double(parsed.centre().y))};
}

// Compares vertex by vertex, so a reversed winding, another start vertex or a dropped closing
// point fails. The size is asserted first to keep the index within both lists.
void expectRing(const Geojson& parsed, const Geojson::Ring& ring,
                const std::vector<std::pair<double, double>>& written) {
    ASSERT_EQ(ring.size(), written.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(ring[i].x, moved(parsed, written[i]).x) << i;
        EXPECT_EQ(ring[i].y, moved(parsed, written[i]).y) << i;
    }
}

} // namespace

TEST(Geojson, OgrConversionsOfShapefiles) {
    if (!GltfTest::toolExists("ogr2ogr") || !GltfTest::toolExists("ogrinfo")) {
        GTEST_SKIP() << "ogr2ogr and ogrinfo (gdal-bin) are not installed";
    }
    GltfTest::TempFolder folder;

    // Shapefile rings: outer rings clockwise, holes counter-clockwise, each closed. Map-like coordinates, so that
    // the move near the origin matters.
    const std::vector<std::pair<double, double>> hall = {
        {4000.5, 2000.25}, {4000.5, 2040.25}, {4060.5, 2040.25}, {4060.5, 2000.25}, {4000.5, 2000.25}};
    const std::vector<std::pair<double, double>> pillar = {
        {4010.5, 2010.25}, {4012.5, 2010.25}, {4012.5, 2012.25}, {4010.5, 2012.25}, {4010.5, 2010.25}};
    const std::vector<std::pair<double, double>> wallA = {
        {4070.0, 2000.0}, {4070.0, 2001.0}, {4090.0, 2001.0}, {4090.0, 2000.0}, {4070.0, 2000.0}};
    const std::vector<std::pair<double, double>> wallB = {
        {4070.0, 2039.0}, {4070.0, 2040.0}, {4090.0, 2040.0}, {4090.0, 2039.0}, {4070.0, 2039.0}};
    const std::vector<std::pair<double, double>> kiosk = {
        {3990.0, 1990.0}, {3995.0, 1995.0}, {3995.0, 1990.0}, {3990.0, 1990.0}};
    // The pillar lies inside the hall and turns the other way, so that shape becomes one polygon
    // with a hole. The two walls are separate outer rings of one shape, which makes a
    // MultiPolygon.
    writeShapefile(folder.file("rooms"), SHPT_POLYGON, {{"type", FTInteger}, {"layer", FTInteger}, {"uuid", FTString}},
                   {{{hall, pillar}, {"0", "0", "AAAAAAAAAAAAAAAAAAAAAQ=="}},
                    {{wallA, wallB}, {"0", "1", "AAAAAAAAAAAAAAAAAAAAAg=="}},
                    {{kiosk}, {"0", "1", "AAAAAAAAAAAAAAAAAAAAAw=="}}});
    {
        LogCapture log;
        const std::string path = toGeojson(folder, "rooms", R"({"Floor": 0, "Walls": 1})");
        // The summary is read from the converted file, not the shapefile, so both sides of the
        // comparison start from the same written digits.
        const Summary summary = ogrSummary(path);
        Geojson parsed(path);
        EXPECT_TRUE(log.heads().empty()) << log.text();
        expectBoxOf(parsed, summary);
        ASSERT_EQ(parsed.geometries().size(), std::size_t(summary.count));
        const Geojson::Geometry& room = parsed.geometries()[0];
        EXPECT_EQ(room.geometryKind, Geojson::GEOMETRY_POLYGON);
        EXPECT_EQ(room.uuid, "AAAAAAAAAAAAAAAAAAAAAQ==");
        ASSERT_EQ(room.polygons.size(), 1u);
        ASSERT_EQ(room.polygons[0].size(), 2u);
        expectRing(parsed, room.polygons[0][0], hall);
        expectRing(parsed, room.polygons[0][1], pillar);
        const Geojson::Geometry& walls = parsed.geometries()[1];
        EXPECT_EQ(walls.geometryKind, Geojson::GEOMETRY_MULTI_POLYGON);
        EXPECT_EQ(walls.layer, 1);
        ASSERT_EQ(walls.polygons.size(), 2u);
        expectRing(parsed, walls.polygons[1][0], wallB);
        EXPECT_EQ(parsed.geometries()[2].polygons[0][0].size(), kiosk.size());
        EXPECT_EQ(parsed.layerCount(), 2);
        EXPECT_EQ(parsed.LayerName(1), "Walls");
    }

    // POIs and graph nodes share a point layer; a node's "geometry" names the wall it stands on.
    writeShapefile(folder.file("points"), SHPT_POINT,
                   {{"type", FTInteger}, {"layer", FTInteger}, {"uuid", FTString}, {"geometry", FTString}},
                   {{{{{4030.5, 2020.25}}}, {"1", "2", "AAAAAAAAAAAAAAAAAAAABA==", "AAAAAAAAAAAAAAAAAAAAAQ=="}},
                    {{{{4080.0, 2000.5}}}, {"2", "0", "AAAAAAAAAAAAAAAAAAAABQ==", "AAAAAAAAAAAAAAAAAAAAAg=="}},
                    {{{{4050.0, 2030.0}}}, {"2", "0", "AAAAAAAAAAAAAAAAAAAABg==", "-"}}});
    {
        LogCapture log;
        const std::string path = toGeojson(folder, "points", R"({"Floor": 0, "Walls": 1, "Signs": 2})");
        const Summary summary = ogrSummary(path);
        Geojson parsed(path);
        EXPECT_TRUE(log.heads().empty()) << log.text();
        expectBoxOf(parsed, summary);
        // The property "type" sorts the features: 1 gives a POI, 2 a graph node. Both lists keep
        // file order, so graphNodes()[0] is the second shape written.
        ASSERT_EQ(parsed.pois().size(), 1u);
        ASSERT_EQ(parsed.graphNodes().size(), 2u);
        EXPECT_EQ(summary.count, 3);
        EXPECT_EQ(parsed.pois()[0].layer, 2);
        // The points span x 4030.5 to 4080 and y 2000.5 to 2030, so the centre is (4055.25,
        // 2015.25). This x becomes -24.75, and the last node's y becomes 14.75.
        EXPECT_EQ(parsed.pois()[0].position.x, moved(parsed, {4030.5, 2020.25}).x);
        EXPECT_EQ(parsed.graphNodes()[0].geometry, "AAAAAAAAAAAAAAAAAAAAAg==");
        EXPECT_EQ(parsed.graphNodes()[1].position.y, moved(parsed, {4050.0, 2030.0}).y);
        EXPECT_EQ(parsed.layerCount(), 3);
    }

    // GDAL writes an empty text field as null, and a node's "geometry" must be a text: the JSON library's error.
    writeShapefile(folder.file("free"), SHPT_POINT, {{"type", FTInteger}, {"uuid", FTString}, {"geometry", FTString}},
                   {{{{{4050.0, 2030.0}}}, {"2", "AAAAAAAAAAAAAAAAAAAABg==", ""}}});
    try {
        // An empty layer table is passed, not a missing one, so the parse meets no absent
        // "layerName" here.
        Geojson parsed(toGeojson(folder, "free", "{}"));
        ADD_FAILURE() << "a null geometry was read";
    } catch (const nlohmann::json::type_error& failure) {
        EXPECT_STREQ(failure.what(), "[json.exception.type_error.302] type must be string, but is null");
    }

    // Edges as lines, converted without the layer table: its warning, and no layers.
    writeShapefile(
        folder.file("edges"), SHPT_ARC, {{"type", FTInteger}, {"uuid", FTString}, {"from", FTString}, {"to", FTString}},
        {{{{{4080.0, 2000.5}, {4050.0, 2030.0}}}, {"3", "AAAAAAAAAAAAAAAAAAAABw==", "a", "b"}},
         {{{{4050.0, 2030.0}, {4040.0, 2035.0}, {4030.5, 2020.25}}}, {"3", "AAAAAAAAAAAAAAAAAAAACA==", "b", "c"}}});
    {
        LogCapture log;
        const std::string path = toGeojson(folder, "edges", "");
        const Summary summary = ogrSummary(path);
        Geojson parsed(path);
        // Equality with a one-element list also shows that the lines themselves cause no further
        // warning.
        EXPECT_EQ(log.heads(), std::vector<std::string>{"[[WARNING]]: No \"layerName\" object in geojson"});
        expectBoxOf(parsed, summary);
        ASSERT_EQ(parsed.graphEdges().size(), std::size_t(summary.count));
        EXPECT_EQ(parsed.graphEdges()[1].from, "b");
        EXPECT_EQ(parsed.graphEdges()[1].to, "c");
        ASSERT_EQ(parsed.graphEdges()[1].points.size(), 3u);
        // The centre's x is (4030.5 + 4080) / 2 = 4055.25, so the middle vertex at 4040 ends at
        // -15.25.
        EXPECT_EQ(parsed.graphEdges()[1].points[1].x, moved(parsed, {4040.0, 2035.0}).x);
        EXPECT_EQ(parsed.layerCount(), 0);
    }
}
