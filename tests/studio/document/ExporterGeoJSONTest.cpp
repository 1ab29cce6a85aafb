/*
 * Checks the GeoJSON written for layers and stages: the layer tables, positions, rings,
 * identifiers, the output CRS and what is left out. Each test builds a small project tree, calls
 * frame() and then exports, either through exportTargets, which hands back the JSON, or through
 * exportAs into a scratch folder. The expected positions follow one rule: a y-up point (x, y, z)
 * becomes (x, -z). Where tools are installed, GDAL confirms the reprojected positions, and the
 * converter's reader checks that a stage export can be read back.
 */
#include "GeoJSONTestSupport.h"
#include "gltf-converter/ExternalTool.h"
#include "gltf-converter/Geojson.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSTransformer.h"

#include <fstream>

namespace GeoJSONTest {
namespace {

using Tulm::Coord::CRSCatalog;
using Tulm::Coord::CRSTransformer;

namespace UI = Tulm::Studio::IntegrationUI;

// The suite is named after the class it tests.
class ExporterGeoJSON : public GeoJSONFixture {};

json positionOf(const ordered_json& feature) {
    // Going through text turns the ordered_json into a plain json, so it can be compared with the
    // json values in the tests. Numbers compare by value there: 4.0 equals 4.
    return json::parse(feature["geometry"]["coordinates"].dump());
}

TEST_F(ExporterGeoJSON, OneLayerWritesItsTablesInOrderAndPOIAndAnnotationPositions) {
    Layer* notes = layer(LayerType::General, "Notes");
    // This layer stays empty. It moves the POI layer to index 2, so the tables below show that a
    // layer's number is its place in the stage and not among the exported targets.
    layer(LayerType::Object, "Objects");
    Layer* pois = layer(LayerType::Symbol, "POI");
    pois->hint = LayerHint::POI;
    auto* poi = build.item<POIItem>(pois, "");
    poi->setPosition(double3(10.0, 2.0, 5.0));
    poi->displayText.texts[1] = "Desk";
    auto* note = build.item<AnnotationItem>(notes, "");
    note->classId = "door";
    note->setTransform(ProjectFileTest::translation(10.0, 2.0, 5.0));
    frame();

    const ordered_json out = exportTargets({pois});
    // ordered_json keeps keys in the order they were written. A plain json would sort them, and
    // the order could not be checked.
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{"type", "features", "version", "layerName", "layer"}));
    EXPECT_EQ(out["type"], "FeatureCollection");
    EXPECT_EQ(out["version"], 2);
    // The two tables mirror each other: layerName leads from name to index, layer from the index,
    // as a string key, to the name and hint. Only the exported layer appears in them.
    EXPECT_EQ(json::parse(out["layerName"].dump()), json({{"POI", 2}}));
    EXPECT_EQ(json::parse(out["layer"].dump()), json::parse(R"({"2": {"name": "POI", "hint": 6}})"));
    ASSERT_EQ(out["features"].size(), 1u);
    const ordered_json& feature = out["features"][0];
    EXPECT_EQ(keysOf(feature), (std::vector<std::string>{"type", "geometry", "properties"}));
    // The height 2 is dropped and z changes sign: (10, 2, 5) becomes (10, -5).
    EXPECT_EQ(positionOf(feature), json({10.0, -5.0}));
    EXPECT_EQ(keysOf(feature["properties"]),
              (std::vector<std::string>{"type", "stage", "layer", "order", "name_dp", "name_full", "dp_code", "ncode",
                                        "visibility", "mid", "uuid", "geometry"}));
    EXPECT_EQ(feature["properties"]["stage"], "Ground");
    EXPECT_EQ(feature["properties"]["name_full"], "Desk"); // the display text stands in for an empty full text

    // The unit box with its bottom centre at (10, 2, 5): the back face lies at z = 5.5, the front at 4.5.
    UI::ExporterGeoJSON::Options options;
    for (int type : {UI::ExporterGeoJSON::BackFace, UI::ExporterGeoJSON::MiddleFace, UI::ExporterGeoJSON::FrontFace}) {
        options.annotationPolygonType = type;
        const ordered_json annotation = exportTargets({notes}, &options)["features"][0];
        EXPECT_EQ(keysOf(annotation["properties"]), (std::vector<std::string>{"classId", "type", "mid", "uuid"}));
        // The nesting is polygons, then rings, then corners, so faces[0][0] is the outer ring of
        // the only polygon. It has five entries for four corners because the first is repeated to
        // close it.
        const json faces = positionOf(annotation);
        ASSERT_EQ(faces.size(), 1u);
        ASSERT_EQ(faces[0][0].size(), 5u);
        EXPECT_EQ(faces[0][0][0], faces[0][0][4]);
        const double z = type == UI::ExporterGeoJSON::BackFace     ? 5.5
                         : type == UI::ExporterGeoJSON::MiddleFace ? 5.0
                                                                   : 4.5;
        // Unlike a POI, an annotation keeps its height as a third value. For the back face the
        // corner is x = 10 - 0.5 = 9.5, then -5.5, then the bottom height 2.
        EXPECT_EQ(faces[0][0][0], json({9.5, -z, 2.0})) << type;
    }
    options.annotationPolygonType = UI::ExporterGeoJSON::Box;
    const json box = positionOf(exportTargets({notes}, &options)["features"][0]);
    // Box writes one polygon for each of the six sides, each with a closed ring of five positions.
    ASSERT_EQ(box.size(), 6u);
    for (const json& polygon : box) {
        EXPECT_EQ(polygon[0].size(), 5u);
    }
}

// The category table gives POIs and the geometries they are linked to their codes; the transform moves every
// position but an annotation's corners.
TEST_F(ExporterGeoJSON, CategoryCodesAndTheTransform) {
    Layer* rooms = layer(LayerType::Shape, "Rooms");
    Layer* symbols = layer(LayerType::Symbol, "POI");
    Layer* notes = layer(LayerType::General, "Notes");
    auto* shop = square(build.item<GeometryItem>(rooms, "Shop"), 0, 0, 2);
    auto* plain = square(build.item<GeometryItem>(rooms, "Plain"), 0, 0, 2);
    auto* poi = build.item<POIItem>(symbols, "");
    poi->category = 4020;
    poi->setPosition(double3(10.0, 0.0, 5.0));
    // The link is what carries the category over: the shop has no category of its own, yet its
    // feature gets the POI's codes.
    poi->setLinkedGeometry(shop);
    build.item<POIItem>(symbols, "")->setLinkedGeometry(plain); // category 0: not in the table
    build.item<AnnotationItem>(notes, "")->setTransform(ProjectFileTest::translation(10.0, 2.0, 5.0));
    frame();
    UI::ExporterGeoJSON::setPOICategoryLookup([](int32_t category, UI::ExporterGeoJSON::POICategoryCodes& codes) {
        if (category != 4020) {
            return false;
        }
        codes = {17, 402};
        return true;
    });
    UI::ExporterGeoJSON::Options options;
    options.transform = ProjectFileTest::translation(1.0, 0.0, -1.0);
    const ordered_json out = exportTargets({rooms, symbols, notes}, &options);
    // The lookup is set on the class and not on an exporter, so it would stay in force for later
    // tests. It is cleared before the first ASSERT, which could leave the test early.
    UI::ExporterGeoJSON::setPOICategoryLookup(nullptr);
    const ordered_json& features = out["features"];
    // Features follow the order of the targets: two geometries, two POIs, one annotation. The
    // indexes below rely on this.
    ASSERT_EQ(features.size(), 5u);
    EXPECT_EQ(features[0]["properties"]["dp_code"], 17);
    EXPECT_EQ(features[0]["properties"]["ncode"], 402);
    // A category missing from the table shows differently by kind: the geometry leaves the keys
    // out, while the POI writes 0 for both.
    EXPECT_FALSE(features[1]["properties"].contains("dp_code"));
    EXPECT_EQ(features[2]["properties"]["dp_code"], 17);
    EXPECT_EQ(features[3]["properties"]["dp_code"], 0);
    EXPECT_EQ(features[3]["properties"]["ncode"], 0);
    // The transform is applied before the axes are turned: (10, 0, 5) moves to (11, 0, 4) and is
    // written as (11, -4). The shop's corner at the origin moves to (1, 0, -1) and is written as
    // (1, 1).
    EXPECT_EQ(positionOf(features[2]), json({11.0, -4.0}));
    EXPECT_EQ(positionOf(features[0])[0][0], json({1.0, 1.0}));
    // This is the same corner as without a transform: 9.5, -5.5 and 2, not shifted by (1, 0, -1).
    EXPECT_EQ(positionOf(features[4])[0][0][0], json({9.5, -5.5, 2.0}));
}

TEST_F(ExporterGeoJSON, GeometryKindsAndRingsAreClosed) {
    Layer* rooms = layer(LayerType::Shape, "Rooms");
    square(build.item<GeometryItem>(rooms, ""), 0, 0, 4);
    auto* two = build.item<GeometryItem>(rooms, "Wing");
    square(two, 0, 0, 4);
    square(two, 10, 0, 4);
    const Feature::Vertex hole[] = {{11, 0, -1}, {12, 0, -1}, {12, 0, -2}};
    Feature::appendSegment(two->shape()->feature, Tulm::Impl::SegmentType::Ring, hole, 3);
    // The two squares are segments 0 and 1, which makes the hole segment 2. Its parent index ties
    // it to the second square, so it must be written inside that polygon and not as a third one.
    two->shape()->feature.segments[2].parent = 1;
    auto* pair = build.item<GeometryItem>(rooms, "Pair"); // a points feature of two vertices has no kind
    pair->shape()->feature.setKind(Tulm::Impl::FeatureType::Points);
    const Feature::Vertex points[] = {{0, 0, 0}, {1, 0, 0}};
    Feature::appendSegment(pair->shape()->feature, Tulm::Impl::SegmentType::PointSet, points, 2);
    frame();

    const ordered_json out = exportTargets({rooms});
    ASSERT_EQ(out["features"].size(), 3u);
    const ordered_json& first = out["features"][0];
    EXPECT_EQ(keysOf(first["geometry"]), (std::vector<std::string>{"coordinates", "type"}));
    EXPECT_EQ(first["geometry"]["type"], "Polygon");
    // Negating z = 0 gives -0.0, which compares equal to 0, so the sign in the expected text does
    // not matter. The four corners come out as five positions.
    EXPECT_EQ(positionOf(first), json::parse("[[[0,-0.0],[4,-0.0],[4,4],[0,4],[0,-0.0]]]"));
    // An empty name leaves the key out instead of writing an empty string.
    EXPECT_FALSE(first["properties"].contains("name"));
    EXPECT_EQ(keysOf(first["properties"]), (std::vector<std::string>{"type", "order", "layer", "mid", "uuid"}));

    const ordered_json& wing = out["features"][1];
    EXPECT_EQ(wing["geometry"]["type"], "MultiPolygon");
    const json polygons = positionOf(wing);
    // Each outer ring becomes a polygon: the first has one ring, the second its outer ring and the
    // hole. The hole's three vertices come out as four positions, closed like the others.
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].size(), 1u);
    ASSERT_EQ(polygons[1].size(), 2u);
    EXPECT_EQ(polygons[1][1], json::parse("[[11,1],[12,1],[12,2],[11,1]]"));
    EXPECT_EQ(wing["properties"]["name"], "Wing");

    // The feature is still written, but its geometry has empty coordinates and no "type" key.
    EXPECT_EQ(out["features"][2]["geometry"], ordered_json({{"coordinates", ordered_json::array()}}));
}

TEST_F(ExporterGeoJSON, IdentifierTypesNameObjectsAndReferences) {
    Layer* route = layer(LayerType::Route, "Route");
    Layer* rooms = layer(LayerType::Shape, "Rooms");
    Layer* symbols = layer(LayerType::Symbol, "POI");
    auto* lobby = square(build.item<GeometryItem>(rooms, "Lobby"), 0, 0, 4);
    auto* a = build.item<GraphNodeItem>(route, "A");
    auto* b = build.item<GraphNodeItem>(route, "B");
    auto* gone = build.item<GraphNodeItem>(route, "Gone");
    a->transitType = b->transitType = gone->transitType = 6;
    a->joints.emplace(b, 2.5f);
    a->joints.emplace(gone, 1.0f);
    // A keeps its joint to this node after the removal, so the export has to filter it. Only the
    // pair for B with 2.5 may remain.
    gone->setRemoved(true);
    auto* edge = build.item<GraphEdgeItem>(route, "");
    edge->from = a;
    edge->to = b;
    auto* dangling = build.item<GraphEdgeItem>(route, ""); // lacks its second node: left out
    dangling->from = a;
    auto* linked = build.item<POIItem>(symbols, "");
    linked->setLinkedGeometry(lobby);
    build.item<POIItem>(symbols, ""); // linked to nothing
    frame();

    struct Case {
        int32_t type;
        ordered_json mid;     // of the linked POI, the first feature
        ordered_json lobbyId; // its "geometry", and the lobby's own "mid"
        ordered_json none;    // the loose POI's "geometry"
        bool uuid;
    };
    // Serial numbers are handed out at first mention, not by place in the output. The linked POI
    // takes 1 and its reference to the lobby takes 2 at once, although the lobby is only the third
    // feature.
    const Case cases[] = {
        {UI::ExporterGeoJSON::ID, linked->id, lobby->id, -1, false},
        {UI::ExporterGeoJSON::UUID, linked->id, uuidToBase64(lobby->uuid), "", true},
        {UI::ExporterGeoJSON::SerialNumber, 1, 2, -1, false},
    };
    for (const Case& c : cases) {
        UI::ExporterGeoJSON::Options options;
        options.identifierType = c.type;
        // The targets are not in the stage's layer order, and the feature indexes below follow the
        // targets.
        const ordered_json out = exportTargets({symbols, rooms, route}, &options);
        const ordered_json& features = out["features"];
        ASSERT_EQ(features.size(), 6u) << c.type; // 2 POIs, 1 geometry, 2 live nodes, 1 edge
        EXPECT_EQ(features[0]["properties"]["mid"], c.mid) << c.type;
        EXPECT_EQ(features[0]["properties"].contains("uuid"), c.uuid) << c.type;
        EXPECT_EQ(features[0]["properties"]["geometry"], c.lobbyId) << c.type;
        EXPECT_EQ(features[1]["properties"]["geometry"], c.none) << c.type;
        const ordered_json& lobbyMid = features[2]["properties"]["mid"];
        // With UUID, "mid" remains the numeric id and only references use the uuid, so the lobby's
        // own "mid" differs from the value the POI points to it with.
        EXPECT_EQ(lobbyMid, c.type == UI::ExporterGeoJSON::UUID ? ordered_json(lobby->id) : c.lobbyId) << c.type;

        const ordered_json& nodeA = features[3]["properties"];
        // The serial number of B is not known in advance, so it is read from B's own feature. What
        // is checked is that joints and edges name B by that same number.
        const ordered_json expectedB = c.type == UI::ExporterGeoJSON::ID ? ordered_json(b->id)
                                       : c.type == UI::ExporterGeoJSON::UUID
                                           ? ordered_json(uuidToBase64(b->uuid))
                                           : ordered_json(features[4]["properties"]["mid"]);
        EXPECT_EQ(nodeA["joints"], ordered_json::array({ordered_json::array({expectedB, 2.5})})) << c.type;
        const ordered_json& line = features[5];
        EXPECT_EQ(line["geometry"]["type"], "LineString");
        EXPECT_EQ(line["properties"]["from"], c.type == UI::ExporterGeoJSON::UUID ? ordered_json(uuidToBase64(a->uuid))
                                              : c.type == UI::ExporterGeoJSON::ID ? ordered_json(a->id)
                                                                                  : nodeA["mid"]);
        EXPECT_EQ(line["properties"]["to"], expectedB) << c.type;
    }
}

TEST_F(ExporterGeoJSON, StageWriterWalksLayersAndSkipsWhatIsNotAlive) {
    Layer* objects = layer(LayerType::Object, "Objects");
    // Models and point clouds give no feature. Of the five items in this stage only "Kept" is
    // written; the other two are removed or sit in a removed layer.
    build.item<ModelItem>(objects, "Kiosk");
    build.item<PointCloudItem>(objects, "Scan");
    Layer* rooms = layer(LayerType::Shape, "Rooms");
    square(build.item<GeometryItem>(rooms, "Kept"), 0, 0, 1);
    square(build.item<GeometryItem>(rooms, "Removed"), 0, 0, 1)->setRemoved(true);
    Layer* old = layer(LayerType::Shape, "Old");
    square(build.item<GeometryItem>(old, "In a removed layer"), 0, 0, 1);
    old->setRemoved(true);
    frame();

    const ordered_json out = exportTargets({stage});
    ASSERT_EQ(out["features"].size(), 1u);
    EXPECT_EQ(out["features"][0]["properties"]["name"], "Kept");
    // The removed layer keeps its table entry although its items are skipped, so the indexes of
    // the layers stay their places in the stage.
    EXPECT_EQ(json::parse(out["layerName"].dump()), json({{"Objects", 0}, {"Rooms", 1}, {"Old", 2}}));
    EXPECT_EQ(out["layer"].size(), 3u);

    Stage* empty = build.stage(project->root, "Empty");
    const ordered_json bare = exportTargets({empty});
    // A stage without layers still writes the "layer" key, with null as its value, but leaves
    // "layerName" out altogether.
    EXPECT_TRUE(bare["layer"].is_null());
    EXPECT_FALSE(bare.contains("layerName"));

    // Two layers into one output: the first layer's features first.
    const ordered_json both = exportTargets({rooms, objects});
    EXPECT_EQ(both["features"].size(), 1u);
    // The objects layer adds no feature but still gets its entry in the table.
    EXPECT_EQ(both["layerName"].size(), 2u);
}

// The output CRS: its URN, and positions that match ogr2ogr reprojecting the same points; ogrinfo reads the file.
TEST_F(ExporterGeoJSON, OutputCRSMatchesOgr2ogrAndOgrinfoReadsTheFile) {
    project->crs = CRSCatalog::find("EPSG:32652");
    ASSERT_NE(project->crs, nullptr);
    project->crsOffset = double3(350000.0, 0.0, -4150000.0); // y-up: east 350000, north 4150000
    Layer* symbols = layer(LayerType::Symbol, "POI");
    Layer* rooms = layer(LayerType::Shape, "Rooms");
    // North is -z, so the second place lies at east 350000 + 1234.5 = 351234.5 and north 4150000 +
    // 678.25 = 4150678.25.
    const double3 places[] = {{0, 0, 0}, {1234.5, 3.0, -678.25}, {-4000.0, 0.0, 2500.0}};
    for (const double3& p : places) {
        build.item<POIItem>(symbols, "")->setPosition(p);
    }
    square(build.item<GeometryItem>(rooms, "Hall"), 100, -50, 20);
    frame();

    // The origin is passed as east and north, so 4150000 is positive here while crsOffset.z is
    // negative. Both must describe the same origin, or every position shifts.
    auto mercator = CRSTransformer::make3D(project->crs, CRSCatalog::find("EPSG:3857"), true, 350000.0, 4150000.0, 0.0,
                                           0.0, 0.0, 0.0);
    UI::ExporterGeoJSON::Options options;
    // The options hold a plain pointer, so the transformer has to outlive the export.
    options.transformer = mercator.get();
    EXPECT_EQ(exportTargets({symbols}, &options)["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::3857");

    auto toWgs84 = CRSTransformer::make3D(project->crs, CRSCatalog::find("EPSG:4326"), true, 350000.0, 4150000.0, 0.0,
                                          0.0, 0.0, 0.0);
    ScratchFolder folder;
    UI::ExporterGeoJSON exporter;
    exporter.targets = {symbols, rooms};
    exporter.options.transformer = toWgs84.get();
    // The extension is replaced, not appended: campus.json is written as campus.geojson, which is
    // the name read back below.
    ASSERT_TRUE(exporter.exportAs((folder / "campus.json").string()));
    const std::string file = (folder / "campus.geojson").string();
    std::ifstream in(file);
    const json out = json::parse(in);
    // EPSG:4326 is named as CRS84 in the file, which stands for the same coordinates with
    // longitude first.
    EXPECT_EQ(json(out["crs"]), json::parse(R"({"type": "name", "properties":
        {"name": "urn:ogc:def:crs:OGC:1.3:CRS84"}})"));
    EXPECT_EQ(json(out["features"][0]["geometry"]["coordinates"]).size(), 2u);

    // The checks above need no tools and have already run; from here on the test depends on GDAL
    // and is reported as skipped without it.
    if (!GltfTest::toolExists("ogr2ogr") || !GltfTest::toolExists("ogrinfo")) {
        GTEST_SKIP() << "gdal-bin (ogr2ogr, ogrinfo) is not installed";
    }
    std::string info;
    ASSERT_TRUE(GltfTest::runTool({"ogrinfo", "-ro", "-al", "-so", file}, &info)) << info;
    // Three POIs and one geometry make four.
    EXPECT_NE(info.find("Feature Count: 4"), std::string::npos) << info;

    // The same points in the project's CRS, reprojected by ogr2ogr.
    json source = {{"type", "FeatureCollection"}, {"features", json::array()}};
    for (const double3& p : places) {
        source["features"].push_back(
            {{"type", "Feature"},
             {"properties", json::object()},
             {"geometry", {{"type", "Point"}, {"coordinates", {p.x + 350000.0, -p.z + 4150000.0}}}}});
    }
    std::ofstream(folder / "utm.geojson") << source.dump();
    const std::string reprojected = (folder / "wgs84.geojson").string();
    std::string log;
    // 17 significant digits are enough to restore a double exactly, so rounding in the text does
    // not use up the tolerance below.
    ASSERT_TRUE(GltfTest::runTool({"ogr2ogr", "-f", "GeoJSON", "-s_srs", "EPSG:32652", "-t_srs", "EPSG:4326", "-lco",
                                   "SIGNIFICANT_FIGURES=17", reprojected, (folder / "utm.geojson").string()},
                                  &log))
        << log;
    std::ifstream oracleIn(reprojected);
    const json oracle = json::parse(oracleIn);
    // The first three features are the POIs, because symbols is the first target, so index i names
    // the same place in both files. A difference of 1e-9 degrees is about 0.1 mm on the ground.
    for (size_t i = 0; i < std::size(places); ++i) {
        const json& ours = out["features"][i]["geometry"]["coordinates"];
        const json& theirs = oracle["features"][i]["geometry"]["coordinates"];
        EXPECT_NEAR(ours[0].get<double>(), theirs[0].get<double>(), 1e-9) << i;
        EXPECT_NEAR(ours[1].get<double>(), theirs[1].get<double>(), 1e-9) << i;
    }
}

TEST_F(ExporterGeoJSON, PositionsThatDoNotConvertLeaveTheirFeatureOut) {
    project->crs = CRSCatalog::find("EPSG:32652");
    Layer* symbols = layer(LayerType::Symbol, "POI");
    build.item<POIItem>(symbols, "")->setPosition(double3(10.0, 0.0, -10.0));
    // These numbers are finite but far outside what the projection can convert; the next POI fails
    // because it is not a number at all.
    build.item<POIItem>(symbols, "")->setPosition(double3(1e30, 0.0, 1e30));
    build.item<POIItem>(symbols, "")->setPosition(double3(std::nan(""), 0.0, 0.0));
    frame();
    auto toWgs84 =
        CRSTransformer::make3D(project->crs, CRSCatalog::find("EPSG:4326"), true, 350000.0, 4150000.0, 0, 0, 0, 0);
    UI::ExporterGeoJSON::Options options;
    options.transformer = toWgs84.get();
    const ordered_json out = exportTargets({symbols}, &options);
    EXPECT_EQ(out["features"].size(), 1u);
    // The export reports its count of dropped features back through the options, which is why they
    // are passed by pointer.
    EXPECT_EQ(options.failedFeatures, 2);

    // Without a CRS the non-finite position still cannot be written.
    UI::ExporterGeoJSON::Options plain;
    // With no conversion, 1e30 is an ordinary number and is written. NaN has no form in JSON, so
    // that feature is still dropped and counted.
    EXPECT_EQ(exportTargets({symbols}, &plain)["features"].size(), 2u);
    EXPECT_EQ(plain.failedFeatures, 1);
}

TEST_F(ExporterGeoJSON, ExportAsRefusesFoldersAndBrokenTransformersAndKeepsThePreviousFile) {
    Layer* symbols = layer(LayerType::Symbol, "POI");
    build.item<POIItem>(symbols, "");
    frame();
    ScratchFolder folder;
    ProjectFileTest::LogCapture log;
    UI::ExporterGeoJSON exporter;
    exporter.targets = {symbols};

    // The folder has the name the export ends up with once .txt is replaced by .geojson, so the
    // check must look at the final name and not at the one passed in.
    std::filesystem::create_directories(folder / "taken.geojson");
    EXPECT_FALSE(exporter.exportAs((folder / "taken.txt").string()));
    EXPECT_TRUE(log.contains("::exportAs() -> is_directory() == true"));

    auto broken =
        CRSTransformer::make3D(CRSCatalog::find("ENU"), CRSCatalog::find("EPSG:4326"), true, 127.0, 95.0, 0, 0, 0, 0);
    // Makes sure the transformer really is invalid; otherwise the refusal below would prove
    // nothing.
    ASSERT_FALSE(broken->valid());
    exporter.options.transformer = broken.get();
    EXPECT_FALSE(exporter.exportAs((folder / "out").string()));
    // The refusal comes without leaving an empty or partial output file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.geojson"));
    // Reset so that the failures below come from the file system and not from the transformer.
    exporter.options.transformer = nullptr;

    // A write that cannot finish leaves the file that was there.
    ProjectFileTest::writeText(folder / "ro" / "old.geojson", "previous");
    // The old file itself stays writable; it is the folder that accepts no new entries. Writing
    // straight over the file could succeed, so the refusal shows that the export needs to create
    // something beside it.
    std::filesystem::permissions(folder / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root is not bound by permission bits, so the write would succeed and the check is left out.
    if (::geteuid() != 0) {
        EXPECT_FALSE(exporter.exportAs((folder / "ro" / "old.geojson").string()));
        std::ifstream in(folder / "ro" / "old.geojson");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
    }
    // Missing folders are not created by the export; it fails when opening the output.
    EXPECT_FALSE(exporter.exportAs((folder / "missing" / "x.geojson").string()));
    EXPECT_TRUE(log.contains("::exportAs() -> os.is_open() == false"));
}

// The converter takes the export of a stage with uuid identifiers as its input.
TEST_F(ExporterGeoJSON, ConverterReaderTakesTheStageExport) {
    Layer* rooms = layer(LayerType::Shape, "Rooms");
    Layer* symbols = layer(LayerType::Symbol, "POI");
    Layer* route = layer(LayerType::Route, "Route");
    auto* hall = square(build.item<GeometryItem>(rooms, "Hall"), 0, 0, 10);
    square(build.item<GeometryItem>(rooms, "Shop"), 20, 0, 5);
    auto* poi = build.item<POIItem>(symbols, "");
    poi->setPosition(double3(5.0, 0.0, -5.0));
    poi->setLinkedGeometry(hall);
    auto* a = build.item<GraphNodeItem>(route, "");
    auto* b = build.item<GraphNodeItem>(route, "");
    a->setLinkedGeometry(hall);
    b->setPosition(double3(20.0, 0.0, -2.0));
    auto* edge = build.item<GraphEdgeItem>(route, "");
    edge->from = a;
    edge->to = b;
    frame();

    ScratchFolder folder;
    UI::ExporterGeoJSON exporter;
    exporter.targets = {stage};
    ASSERT_TRUE(exporter.exportAs((folder / "stage").string()));
    const g2g::Geojson input((folder / "stage.geojson").string());
    ASSERT_EQ(input.geometries().size(), 2u);
    // No identifier type is set on the exporter, so this also holds the default to uuids.
    // References and geometries must use the same base64 text, or the reader could not match them.
    EXPECT_EQ(input.geometries()[0].uuid, uuidToBase64(hall->uuid));
    EXPECT_EQ(input.geometries()[0].geometryKind, g2g::Geojson::GEOMETRY_POLYGON);
    EXPECT_EQ(input.pois().size(), 1u);
    // The index is the layer's place in the stage: Rooms 0, POI 1, Route 2.
    EXPECT_EQ(input.pois()[0].layer, 1);
    ASSERT_EQ(input.graphNodes().size(), 2u);
    EXPECT_EQ(input.graphNodes()[0].geometry, uuidToBase64(hall->uuid));
    ASSERT_EQ(input.graphEdges().size(), 1u);
    EXPECT_EQ(input.graphEdges()[0].from, uuidToBase64(a->uuid));
    EXPECT_EQ(input.graphEdges()[0].to, uuidToBase64(b->uuid));
    EXPECT_EQ(input.LayerName(0), "Rooms");
    EXPECT_EQ(input.LayerName(2), "Route");
    // The box of the features is 25 by 10 around (12.5, 5).
    EXPECT_FLOAT_EQ(input.centre().x, 12.5f);
    EXPECT_FLOAT_EQ(input.centre().y, 5.0f);
}

} // namespace
} // namespace GeoJSONTest
