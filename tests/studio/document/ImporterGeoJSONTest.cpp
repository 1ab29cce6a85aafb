/*
 * Tests the GeoJSON importer by feeding it documents as text or files and checking the items that
 * appear in the target layers. Most tests call importText, which prepares a fresh importer, runs
 * it against the fixture's project in append mode and leaves it in a member so that its feature
 * counts can be read afterwards. The other tests drive prepare and importAs themselves, because
 * they start from a file on disk. Expected values come from hand-written coordinates, from the
 * studio's own exporter, or from ogr2ogr and cs2cs where those are installed. Log lines are
 * checked as well, since they tell why a document was refused or features were skipped.
 */
#include "CapturedLog.h"
#include "GeoJSONTestSupport.h"
#include "TestPaths.h"
#include "gltf-converter/ExternalTool.h"
#include "Cs2csOracle.h"
#include "studio/document/Provider.h"
#include "studio/document/UndoGroup.h"

#include "Tulm/Coord/CRSTransformer.h"

#include <fmt/format.h>

#include <fstream>
#include <set>

namespace GeoJSONTest {
namespace {

using Tulm::Coord::CRSCatalog;
using Tulm::Coord::CRSTransformer;

// Counts the groups it is asked to open and close.
struct CountingGroup : UndoGroup {
    // The counters run on over every import given the same group, so begun equal to ended after
    // many imports shows that none was left open. The label is that of the latest call.
    void begin(const char* label) override {
        ++begun;
        lastLabel = label;
    }
    void end() override { ++ended; }
    int begun = 0;
    int ended = 0;
    std::string lastLabel;
};

// Holds three features that become geometries and two Points, of which just the one with a "name"
// becomes a POI; the Point with "ncode" gives no item in the layer types tested. Properties that
// are empty, null or absent must all be accepted for the geometries.
const char* const Mixed = R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0,0],[4,0],[4,3],[0,0]]]},
     "properties": {}},
    {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}, "properties": null},
    {"type": "Feature", "geometry": {"type": "MultiPoint", "coordinates": [[0,0],[1,1],[2,2]]}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [10, 5]}, "properties": {"name": "Desk"}},
    {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 1]}, "properties": {"ncode": 3}}
]})";

namespace UI = Tulm::Studio::IntegrationUI;

// The suite is named after the class it tests.
class ImporterGeoJSON : public GeoJSONFixture {
protected:
    // Imports the text into the targets; the importer is kept for its counts.
    bool importText(const std::string& text, std::vector<Identifiable*> targets, UndoGroup* group = nullptr) {
        // A new importer for each call makes readFeatures and skippedFeatures count that import
        // alone. A document refused by prepareText never reaches importAs, so false can mean
        // either step failed.
        importer = std::make_unique<UI::ImporterGeoJSON>();
        importer->targets = std::move(targets);
        return importer->prepareText(text) && importer->importAs(*project, Provider::Append, group);
    }

    // Picks the items whose dynamic type is T or derives from it, in layer order, so that an index
    // into the result follows the order of the matching features in the document.
    template <typename T> std::vector<T*> itemsOf(const Layer* target) {
        std::vector<T*> out;
        for (Item* item : target->items) {
            if (auto* kind = dynamic_cast<T*>(item)) {
                out.push_back(kind);
            }
        }
        return out;
    }

    // Null until a test imports something; each importText call replaces it, so counts must be
    // read before the next import.
    std::unique_ptr<UI::ImporterGeoJSON> importer;
};

// Runs the same document into one layer of each type, with a new group each time, so that the
// counts of one case cannot leak into the next.
TEST_F(ImporterGeoJSON, LayerTypesTakeTheirKindsOfFeature) {
    struct Case {
        int32_t type;
        size_t geometries;
        size_t pois;
    };
    // Each row gives the layer type, then the geometries and POIs expected from Mixed. General
    // takes 3 + 1 items, Shape the geometries alone, Symbol the POI alone, and Object nothing,
    // though its import still succeeds.
    const Case cases[] = {
        {LayerType::General, 3, 1}, {LayerType::Shape, 3, 0}, {LayerType::Symbol, 0, 1}, {LayerType::Object, 0, 0}};
    for (const Case& c : cases) {
        Layer* target = layer(c.type, "Target");
        CountingGroup group;
        ASSERT_TRUE(importText(Mixed, {target}, &group));
        EXPECT_EQ(itemsOf<GeometryItem>(target).size(), c.geometries) << c.type;
        EXPECT_EQ(itemsOf<POIItem>(target).size(), c.pois) << c.type;
        // The sum rules out items of a third kind, which the two typed counts above would miss.
        EXPECT_EQ(target->items.size(), c.geometries + c.pois) << c.type;
        for (Item* item : target->items) {
            EXPECT_EQ(item->layer(), target);
            // New items must have every pending bit set, not just those for the properties the
            // importer wrote.
            EXPECT_EQ(item->pendingFlags, 0xFFFFFFFFu);
        }
        // One group spans the whole import, however many items it makes; the Object layer, which
        // receives none, opens and closes one too.
        EXPECT_EQ(group.begun, 1);
        EXPECT_EQ(group.ended, 1);
        EXPECT_EQ(group.lastLabel, "GeoJSON - Import");
    }
}

// GeoJSON's second number grows to the north, while the world is y-up with north along negative z.
// A position [x, y, h] therefore lands at (x, h, -y): [1, 2, 7] becomes (1, 7, -2).
TEST_F(ImporterGeoJSON, GeometryAndPOIPositionsComeIntoTheWorldFrame) {
    Layer* target = layer(LayerType::General, "Target");
    // The collection has no "type" member here, and must still be read from its "features" alone.
    ASSERT_TRUE(importText(R"({"features": [
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0,0],[4,0],[4,3],[0,0]]]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates":
            [[[0,0],[9,0],[9,9],[0,0]], [[1,1],[2,1],[2,2],[1,1]], [[5,5],[6,5],[6,6],[5,5]]]}},
        {"type": "Feature", "geometry": {"type": "MultiPolygon", "coordinates":
            [[[[0,0],[1,0],[1,1],[0,0]]], [[[5,5],[6,5],[6,6],[5,5]]]]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[1, 2, 7], [3, 4.5]]}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [10, 5]},
         "properties": {"name": "A", "name_dp": "B"}}
    ]})",
                           {target}));
    const auto shapes = itemsOf<GeometryItem>(target);
    ASSERT_EQ(shapes.size(), 4u);
    const Feature& triangle = shapes[0]->shape()->feature;
    // The mask strips whatever other bits featureType carries before the kind is compared.
    EXPECT_EQ(triangle.featureType & Tulm::Impl::FeatureType::Mask, Tulm::Impl::FeatureType::Polygons);
    ASSERT_EQ(triangle.segments.size(), 1u);
    EXPECT_EQ(triangle.segments[0].type, Tulm::Impl::SegmentType::Ring);
    ASSERT_EQ(triangle.vertices.size(), 3u); // the closing vertex is dropped
    EXPECT_EQ(triangle.vertices[0], Feature::Vertex(0, 0, 0));
    EXPECT_EQ(triangle.vertices[1], Feature::Vertex(4, 0, 0));
    EXPECT_EQ(triangle.vertices[2], Feature::Vertex(4, 0, -3));

    // Collects the parent index of each segment: -1 marks an outer ring, and a hole names the
    // segment of the ring around it. A polygon with two holes gives -1, 0, 0, and two polygons
    // without holes give -1, -1.
    auto parents = [](const Feature& f) {
        std::vector<int32_t> out;
        for (const auto& s : f.segments) {
            out.push_back(s.parent);
        }
        return out;
    };
    EXPECT_EQ(parents(shapes[1]->shape()->feature), (std::vector<int32_t>{-1, 0, 0}));
    EXPECT_EQ(parents(shapes[2]->shape()->feature), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(shapes[2]->shape()->feature.geometryKind(), Tulm::Impl::GeometryKind::MultiPolygon);
    const Feature& line = shapes[3]->shape()->feature;
    EXPECT_EQ(line.vertices[0], Feature::Vertex(1, 7, -2)); // the height comes from the third number
    // With no third number the height is 0.
    EXPECT_EQ(line.vertices[1], Feature::Vertex(3, 0, -4.5));

    const auto pois = itemsOf<POIItem>(target);
    ASSERT_EQ(pois.size(), 1u);
    EXPECT_EQ(pois[0]->getPositionAccurate(), double3(10, 0, -5));
    const int locale = LocaleConfig::current().primary;
    // When both are present, "name_dp" wins over "name", in the full text as well as in the
    // displayed one.
    EXPECT_EQ(pois[0]->fullText.text(locale), "B");
    EXPECT_EQ(pois[0]->displayText.text(locale), "B");
}

// The document carries the uuid of an item already in the project. Taking it over would leave two
// objects with one identity, so the importer has to give new ones, and a separate item to each
// target.
TEST_F(ImporterGeoJSON, ItemsGetFreshUuidsAndEveryLayerItsOwnItems) {
    Layer* existing = layer(LayerType::Shape, "Existing");
    auto* old = square(build.item<GeometryItem>(existing, "Old"), 0, 0, 1);
    const std::string text =
        R"({"features": [{"type": "Feature", "properties": {"uuid": ")" + uuidToBase64(old->uuid) + R"("},
        "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}}]})";
    Layer* first = layer(LayerType::Shape, "First");
    Layer* second = layer(LayerType::General, "Second");
    ASSERT_TRUE(importText(text, {first, second}));
    ASSERT_EQ(first->items.size(), 1u);
    ASSERT_EQ(second->items.size(), 1u);
    EXPECT_NE(first->items[0], second->items[0]);
    EXPECT_NE(first->items[0], old);
    EXPECT_NE(first->items[0]->uuid, old->uuid);
    EXPECT_NE(second->items[0]->uuid, old->uuid);
    EXPECT_EQ(first->items[0]->layer(), first);
    EXPECT_EQ(second->items[0]->layer(), second);
    EXPECT_EQ(existing->items.size(), 1u);

    // A stage target reads nothing.
    const size_t before = stage->layers.size();
    // The import still returns true with a stage as its target, but no feature is counted as read
    // and no layer is added.
    ASSERT_TRUE(importText(Mixed, {stage}));
    EXPECT_EQ(stage->layers.size(), before);
    EXPECT_EQ(importer->readFeatures, 0);
}

// Exported without a CRS and read back, every geometry and POI returns to its place on the ground plane.
TEST_F(ImporterGeoJSON, ExportThenImportPutsItemsBackInPlace) {
    // The source layer holds a plain polygon, a polygon with a hole and a further square, a line
    // and a POI, so that segments, parents and kinds are all compared after the trip through the
    // file.
    Layer* source = layer(LayerType::General, "Source");
    square(build.item<GeometryItem>(source, "A"), 1.5, -2.25, 3);
    auto* two = build.item<GeometryItem>(source, "B");
    square(two, 0, 0, 10);
    const Feature::Vertex hole[] = {{2, 0, -2}, {4, 0, -2}, {4, 0, -4}};
    Feature::appendSegment(two->shape()->feature, Tulm::Impl::SegmentType::Ring, hole, 3);
    // The hole is the second segment, index 1, and belongs to the ring of the first square, index
    // 0. The parent is set by hand here, and the comparison below expects it back from the file.
    two->shape()->feature.segments[1].parent = 0;
    square(two, 20, 0, 2);
    auto* line = build.item<GeometryItem>(source, "C");
    line->shape()->feature.setKind(Tulm::Impl::FeatureType::Lines);
    // The fractions used in this test, such as 7.125 and -7.75, are exact in binary, which lets
    // the positions be compared without a tolerance. The heights are 0.
    const Feature::Vertex path[] = {{0, 0, 0}, {5, 0, -1}, {7.125, 0, 3}};
    Feature::appendSegment(line->shape()->feature, Tulm::Impl::SegmentType::Polyline, path, 3);
    auto* poi = build.item<POIItem>(source, "");
    poi->setPosition(double3(12.5, 0.0, -7.75));
    poi->displayText.texts[size_t(LocaleConfig::current().primary)] = "Gate";
    frame();

    ScratchFolder folder;
    ExporterGeoJSON exporter;
    exporter.targets = {source};
    // The path is given without an extension; the file read back below is round.geojson.
    ASSERT_TRUE(exporter.exportAs((folder / "round").string()));
    Layer* target = layer(LayerType::General, "Target");
    importer = std::make_unique<UI::ImporterGeoJSON>();
    importer->targets = {target};
    ASSERT_TRUE(importer->prepare((folder / "round.geojson").string()));
    ASSERT_TRUE(importer->importAs(*project, Provider::Append));
    // The loop uses one index for both layers, so it must not start unless the sizes agree.
    ASSERT_EQ(target->items.size(), source->items.size());
    for (size_t i = 0; i < source->items.size(); ++i) {
        Item* was = source->items[i];
        Item* now = target->items[i];
        // Stops the test on a kind mismatch, since the casts of the imported item below are
        // dereferenced unchecked.
        ASSERT_EQ(was->typeInfo(), now->typeInfo()) << i;
        EXPECT_NE(was->uuid, now->uuid);
        if (auto* shape = was->asGeometryItem()) {
            const Feature& a = shape->shape()->feature;
            const Feature& b = now->asGeometryItem()->shape()->feature;
            EXPECT_EQ(a.vertices, b.vertices) << i;
            ASSERT_EQ(a.segments.size(), b.segments.size()) << i;
            for (size_t s = 0; s < a.segments.size(); ++s) {
                EXPECT_EQ(a.segments[s].parent, b.segments[s].parent) << i;
                EXPECT_EQ(a.segments[s].count, b.segments[s].count) << i;
            }
            EXPECT_EQ(a.geometryKind(), b.geometryKind()) << i;
        } else {
            EXPECT_EQ(was->getPositionAccurate(), now->getPositionAccurate()) << i;
            EXPECT_EQ(now->asPOIItem()->displayText.text(LocaleConfig::current().primary), "Gate");
        }
    }
}

// With a CRS the file's positions are taken back into the project's CRS, the height dropped.
TEST_F(ImporterGeoJSON, PositionsInTheFilesCRSComeBackIntoTheProjects) {
    project->crs = CRSCatalog::find("EPSG:32652");
    project->crsOffset = double3(350000.0, 0.0, -4150000.0); // y-up: east 350000, north 4150000
    Layer* source = layer(LayerType::Symbol, "Source");
    auto* poi = build.item<POIItem>(source, "");
    // With the offset this is east 350000 + 1234.5 = 351234.5 and north 4150000 + 678.25 =
    // 4150678.25, the sign of z being turned.
    poi->setPosition(double3(1234.5, 0.0, -678.25));
    poi->displayText.texts[size_t(LocaleConfig::current().primary)] = "Gate";
    frame();
    auto toWgs84 = CRSTransformer::make3D(project->crs, CRSCatalog::find("EPSG:4326"), true, 350000.0, 4150000.0, 0.0,
                                          0.0, 0.0, 0.0);
    ExporterGeoJSON::Options options;
    // The options take a plain pointer, so toWgs84 has to stay alive until the export is done.
    options.transformer = toWgs84.get();
    ordered_json out = exportTargets({source}, &options);
    // Adds a height to the exported point, so that the exact 0 expected for y below proves it is
    // dropped on this path.
    out["features"][0]["geometry"]["coordinates"].push_back(55.0);

    Layer* target = layer(LayerType::Symbol, "Target");
    ASSERT_TRUE(importText(out.dump(), {target}));
    ASSERT_EQ(target->items.size(), 1u);
    const double3 back = target->items[0]->getPositionAccurate();
    // The position went through degrees and back, so x and z are held to a millionth of a metre
    // instead of being equal.
    EXPECT_NEAR(back.x, 1234.5, 1e-6);
    EXPECT_EQ(back.y, 0.0);
    EXPECT_NEAR(back.z, -678.25, 1e-6);
}

// A feature that does not read is skipped, with no item made for it; the rest are placed and attached, and the
// undo group is closed.
TEST_F(ImporterGeoJSON, BadFeaturesAreSkippedWithoutHalfMadeItems) {
    Layer* target = layer(LayerType::General, "Target");
    // Counted after the target layer is made, so the difference at the end is items alone. It also
    // catches an item that was created for a bad feature and never attached to a layer.
    const size_t objectsBefore = project->typeIndex().liveObjects().size();
    CountingGroup group;
    ProjectFileTest::LogCapture log;
    // The first two features and the last are good. The seven between fail in turn on a text
    // coordinate, a numeric name, a vertex and then a point of one number, a numeric type, a
    // numeric uuid, and a line part that is no array. The good last one shows that reading goes on
    // after a failure.
    ASSERT_TRUE(importText(R"({"features": [
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}, "properties": {"name": "P"}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [["a",0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}, "properties": {"name": 7}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0,0],[1],[0,0]]]}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1]}, "properties": {"name": "Short"}},
        {"type": 5, "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "properties": {"uuid": 12},
         "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "MultiLineString", "coordinates": [[[0,0],[2,2]], 3]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[5,5],[6,6]]}}
    ]})",
                           {target}, &group));
    EXPECT_EQ(target->items.size(), 3u);
    EXPECT_EQ(importer->readFeatures, 3);
    EXPECT_EQ(importer->skippedFeatures, 7);
    EXPECT_EQ(project->typeIndex().liveObjects().size(), objectsBefore + 3);
    for (Item* item : target->items) {
        EXPECT_EQ(item->layer(), target);
    }
    EXPECT_EQ(group.begun, 1);
    EXPECT_EQ(group.ended, 1);
    EXPECT_TRUE(log.contains("ImporterGeoJSON<json>::importAs() -> partial, features skipped : 7 of 10"));
}

TEST_F(ImporterGeoJSON, MalformedDocumentsFailWithoutChangingTheProject) {
    Layer* target = layer(LayerType::General, "Target");
    CountingGroup group;
    ProjectFileTest::LogCapture log;
    // Some of these are broken JSON, others are valid JSON without a "features" array at the top
    // level; both sorts must be refused.
    for (const char* text :
         {"", "{\"features\": [", "[]", "{}", "null", "{\"features\": 3}", "{\"type\": \"x\"}", "[1, 2]"}) {
        EXPECT_FALSE(importText(text, {target}, &group)) << text;
    }
    EXPECT_TRUE(target->items.empty());
    // Compares the two counts instead of expecting zero: a refused document may open no group or
    // close the one it opened.
    EXPECT_EQ(group.begun, group.ended);
    EXPECT_TRUE(log.contains("ImporterGeoJSON<json>::prepare() -> not a JSON document"));

    UI::ImporterGeoJSON files;
    ScratchFolder folder;
    // A folder is refused just like a path that does not exist.
    EXPECT_FALSE(files.prepare(folder.path().string()));
    EXPECT_FALSE(files.prepare((folder / "none.geojson").string()));
    EXPECT_TRUE(log.contains("prepare() -> file does not exists"));

    // Every cut of a valid document either reads or is refused, never worse.
    const std::string whole = Mixed;
    // The result is ignored on purpose, as a cut may or may not be readable; what matters is that
    // each call returns and leaves the group balanced. Each cut gets its own layer.
    for (size_t cut = 0; cut < whole.size(); cut += 3) {
        Layer* scratch = layer(LayerType::General, "Cut");
        importText(whole.substr(0, cut), {scratch}, &group);
    }
    EXPECT_EQ(group.begun, group.ended);
}

TEST_F(ImporterGeoJSON, AFileCRSThatCannotBeReachedRefusesTheImport) {
    project->crs = CRSCatalog::find("ENU");
    ASSERT_NE(project->crs, nullptr);
    project->crsOffset = double3(127.0, 0.0, -95.0); // latitude 95 (y-up): the frame cannot be made
    Layer* target = layer(LayerType::General, "Target");
    ProjectFileTest::LogCapture log;
    // The file names its CRS, so a transformation into the project's frame is required. When none
    // can be made the whole import is refused, instead of placing the raw numbers.
    EXPECT_FALSE(importText(R"({"crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::4326"}},
        "features": [{"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}}]})",
                            {target}));
    EXPECT_TRUE(target->items.empty());
    EXPECT_TRUE(log.contains("no transformation from the file's CRS"));
}

// A file of another tool carries no "crs": RFC 7946 says it is in longitude/latitude, and it lands where cs2cs
// puts the same positions. The studio's own files without "crs" still read as they are.
TEST_F(ImporterGeoJSON, FilesWithoutCRSFromOtherToolsAreReadAsLongitudeLatitude) {
    if (!GltfTest::toolExists("ogr2ogr") || !GltfTest::toolExists("cs2cs")) {
        GTEST_SKIP() << "gdal-bin (ogr2ogr) or proj-bin (cs2cs) is not installed";
    }
    project->crs = CRSCatalog::find("EPSG:32652");
    project->crsOffset = double3(350000.0, 0.0, -4150000.0); // y-up: east 350000, north 4150000
    ScratchFolder folder;
    // Starts from known UTM positions and lets ogr2ogr turn them into longitude and latitude. The
    // file's "crs" tells ogr2ogr what to convert from.
    const json utm = json::parse(R"({"type": "FeatureCollection",
        "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32652"}}, "features": [
        {"type": "Feature", "properties": {"name": "Gate"}, "geometry": {"type": "Point",
         "coordinates": [351234.5, 4149321.75]}},
        {"type": "Feature", "properties": {}, "geometry": {"type": "LineString",
         "coordinates": [[349000.0, 4151000.0], [352500.25, 4147500.5]]}}]})");
    std::ofstream(folder / "utm.geojson") << utm.dump();
    const std::string made = (folder / "rfc7946.geojson").string();
    std::string log;
    ASSERT_TRUE(GltfTest::runTool(
        {"ogr2ogr", "-f", "GeoJSON", "-lco", "RFC7946=YES", made, (folder / "utm.geojson").string()}, &log))
        << log;
    std::ifstream in(made);
    const json file = json::parse(in);
    // Without this the test would no longer cover a file that lacks a CRS.
    ASSERT_FALSE(file.contains("crs"));
    std::string lines;
    for (const json& feature : file["features"]) {
        const json& c = feature["geometry"]["coordinates"];
        // A Point holds one flat position and a LineString a list of them, so the Point is wrapped
        // in an array to share the loop. The oracle's rows are then the gate at 0 and the line's
        // two vertices at 1 and 2.
        for (const json& p : c[0].is_array() ? c : json::array({c})) {
            lines += fmt::format("{:.12f} {:.12f}\n", p[0].get<double>(), p[1].get<double>());
        }
    }
    // OGC:CRS84 takes longitude first, the order GeoJSON writes, while EPSG:4326 is defined
    // latitude first. The input is the file's own numbers, so rounding by ogr2ogr affects both
    // sides alike.
    const auto oracle = cs2cs(folder.path(), "OGC:CRS84", "EPSG:32652", lines);
    ASSERT_EQ(oracle.size(), 3u);

    Layer* target = layer(LayerType::General, "Target");
    CapturedLog captured;
    importer = std::make_unique<UI::ImporterGeoJSON>();
    importer->targets = {target};
    ASSERT_TRUE(importer->prepare(made));
    ASSERT_TRUE(importer->importAs(*project, Provider::Append));
    EXPECT_TRUE(captured.saw("read as OGC:CRS84"));
    const auto pois = itemsOf<POIItem>(target);
    const auto lines2 = itemsOf<GeometryItem>(target);
    ASSERT_EQ(pois.size(), 1u);
    ASSERT_EQ(lines2.size(), 1u);
    const double3 gate = pois[0]->getPositionAccurate();
    // The gate at east 351234.5 and north 4149321.75 should come out near x 1234.5 and z 678.25,
    // as north lies 678.25 below the offset.
    EXPECT_NEAR(gate.x, oracle[0].first - 350000.0, 1e-3);
    EXPECT_NEAR(-gate.z, oracle[0].second - 4150000.0, 1e-3);
    const auto& vertices = lines2[0]->shape()->feature.vertices;
    ASSERT_EQ(vertices.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(vertices[i].x, oracle[i + 1].first - 350000.0, 1e-3) << i;
        EXPECT_NEAR(-vertices[i].z, oracle[i + 1].second - 4150000.0, 1e-3) << i;
    }

    // The studio's own export without a CRS keeps its positions as they are.
    Layer* source = layer(LayerType::Symbol, "Source");
    build.item<POIItem>(source, "")->setPosition(double3(12.5, 0.0, -7.75));
    frame();
    Layer* back = layer(LayerType::Symbol, "Back");
    // This export has no CRS either, yet must not be taken for longitude and latitude; the log
    // line checked below shows it was recognised as the studio's own.
    ASSERT_TRUE(importText(exportTargets({source}).dump(), {back}));
    ASSERT_EQ(back->items.size(), 1u);
    EXPECT_EQ(back->items[0]->getPositionAccurate(), double3(12.5, 0.0, -7.75));
    EXPECT_TRUE(captured.saw("written by the studio"));
}

// Deep nesting is refused before anything copies or converts the document, whatever the nesting is made of.
TEST_F(ImporterGeoJSON, DocumentsNestedTooDeepAreRefused) {
    // Puts the number 1 inside `depth` pairs of open and close, as a property value of an
    // otherwise valid feature, so that nesting is the sole reason for a refusal.
    auto nested = [](size_t depth, const char* open, const char* close) {
        std::string value;
        for (size_t i = 0; i < depth; ++i) {
            value += open;
        }
        value += "1";
        for (size_t i = 0; i < depth; ++i) {
            value += close;
        }
        return R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"p": )" + value +
               R"(}, "geometry": {"type": "LineString", "coordinates": [[1, 2], [3, 4]]}}]})";
    };
    struct Case {
        size_t depth;
        const char* open;
        const char* close;
        bool reads;
    };
    // The document's own four levels come on top of the value's.
    const Case cases[] = {{70000, "[", "]", false},
                          {70000, "{\"a\":", "}", false},
                          {509, "[", "]", false},
                          {508, "[", "]", true},
                          {508, "{\"a\":", "}", true}};
    // The root object, the features array, the feature and its properties make the four outer
    // levels. A depth of 508 gives 508 + 4 = 512 and reads; 509 gives 513 and is refused. Arrays
    // and objects count alike.
    for (const Case& c : cases) {
        Layer* target = layer(LayerType::General, "Target");
        ProjectFileTest::LogCapture log;
        EXPECT_EQ(importText(nested(c.depth, c.open, c.close), {target}), c.reads) << c.depth << c.open;
        EXPECT_EQ(target->items.size(), c.reads ? 1u : 0u) << c.depth << c.open;
        EXPECT_EQ(log.contains("ImporterGeoJSON<json>::prepare() -> nested deeper than 512 levels"), !c.reads)
            << c.depth;
    }
    // Brackets inside strings are text.
    Layer* target = layer(LayerType::General, "Strings");
    // The name holds 5000 opening brackets, then an escaped quote and one more bracket. The
    // escaped quote must not end the string, or what follows would be counted as structure.
    EXPECT_TRUE(importText(R"({"features": [{"type": "Feature", "properties": {"name": ")" + std::string(5000, '[') +
                               R"(\"["}, "geometry": {"type": "Point", "coordinates": [1, 2]}}]})",
                           {target}));
    EXPECT_EQ(target->items.size(), 1u);
}

// RFC 7946 lets features share an "id": every country of the file becomes an item, the repeats with new ones.
TEST_F(ImporterGeoJSON, RepeatedFeatureIdsEachGetAnItem) {
    if (!GltfTest::toolExists("ogr2ogr")) {
        GTEST_SKIP() << "gdal-bin (ogr2ogr) is not installed";
    }
    ScratchFolder folder;
    const std::string made = (folder / "countries.geojson").string();
    std::string log;
    ASSERT_TRUE(GltfTest::runTool({"ogr2ogr", "-f", "GeoJSON", "-a_srs", "EPSG:4326", "-lco", "RFC7946=YES", made,
                                   std::string(VELMORA_TEST_DATA) + "/shape/naturalearth_lowres.shp"},
                                  &log))
        << log;
    std::ifstream in(made);
    json countries = json::parse(in);
    const size_t count = countries["features"].size();
    // Also keeps count - 10 below from wrapping around, as count is unsigned.
    ASSERT_GE(count, 177u);
    for (size_t i = 0; i < count; ++i) {
        // The ids run from 0 to 9 over and over, so the first ten features bring new ids and all
        // later ones are repeats: with 177 features, 167 are reported.
        countries["features"][i]["id"] = int(i % 10);
    }
    Layer* target = layer(LayerType::Shape, "Countries");
    CapturedLog captured;
    ASSERT_TRUE(importText(countries.dump(), {target}));
    EXPECT_EQ(target->items.size(), count);
    EXPECT_EQ(importer->skippedFeatures, 0);
    EXPECT_TRUE(captured.saw("repeated feature ids, new items made : " + std::to_string(count - 10)));
    std::set<std::string> uuids;
    for (Item* item : target->items) {
        uuids.insert(uuidToBase64(item->uuid));
    }
    // The set drops duplicates, so its size equals the count only if no two items share a uuid.
    EXPECT_EQ(uuids.size(), count);
}

// A position outside the file CRS's domain does not convert, like any other: ogr2ogr refuses it too.
TEST_F(ImporterGeoJSON, PositionsOutsideTheFileCRSAreSkipped) {
    project->crs = CRSCatalog::find("EPSG:32652");
    project->crsOffset = double3(350000.0, 0.0, -4150000.0); // y-up: east 350000, north 4150000
    Layer* target = layer(LayerType::General, "Target");
    // The value 1e308 still fits a double, so these features parse and fail only at conversion.
    // The line has one good vertex and one bad, and is skipped whole, not shortened. The last
    // point is the one that gets an item.
    const std::string text = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "P"}, "geometry": {"type": "Point", "coordinates": [1e308, 37]}},
        {"type": "Feature", "properties": {"name": "P"}, "geometry": {"type": "Point", "coordinates": [127, 1e308]}},
        {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[127, 37], [-1e308, 37]]}},
        {"type": "Feature", "properties": {"name": "P"}, "geometry": {"type": "Point", "coordinates": [127, 37.5]}}]})";
    ASSERT_TRUE(importText(text, {target}));
    EXPECT_EQ(target->items.size(), 1u);
    EXPECT_EQ(importer->skippedFeatures, 3);
    if (GltfTest::toolExists("ogr2ogr")) {
        ScratchFolder folder;
        std::ofstream(folder / "far.geojson") << text;
        std::string log;
        // The tool's result is not checked, since it is given positions it cannot convert; its
        // output file is judged instead.
        GltfTest::runTool({"ogr2ogr", "-skipfailures", "-f", "GeoJSON", "-t_srs", "EPSG:32652",
                           (folder / "utm.geojson").string(), (folder / "far.geojson").string()},
                          &log);
        std::ifstream in(folder / "utm.geojson");
        // With exceptions turned off, an unreadable file yields a value that is not an object. The
        // loop then runs over an empty array, placed stays 0 and the comparison fails with the
        // tool's log.
        const json oracle = json::parse(in, nullptr, false);
        size_t placed = 0;
        for (const json& feature : oracle.is_object() ? oracle.value("features", json::array()) : json::array()) {
            // A feature may be written with a null geometry, so only those that have an object
            // there count as placed.
            placed += feature["geometry"].is_object() ? 1 : 0;
        }
        EXPECT_EQ(placed, target->items.size()) << log;
    }
}

} // namespace
} // namespace GeoJSONTest
