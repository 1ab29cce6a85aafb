// GeoJSON import and export actions: files named per stage inside the chosen folder, "crs" only when converted,
// files other GIS tools read, and imports checked against ogr2ogr's own reprojection.
#include "studio/interchange/GeoJSONActions.h"
#include "CapturedLog.h"
#include "FileSizeLimit.h"
#include "ScratchFolder.h"
#include "studio/interchange/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "studio/interchange/ImportTargets.h"
#include "studio/document/ProjectFileTestSupport.h"

#include "Tulm/Coord/CRSCatalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Tulm::Studio::IntegrationUI;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        const int rc = ::pclose(pipe);
        if (status) {
            *status = rc;
        }
    }
    return out;
}

bool haveGdal() {
    return std::system("command -v ogr2ogr >/dev/null 2>&1 && command -v ogrinfo >/dev/null 2>&1") == 0;
}

// Every position of a (multi) polygon or line, a ring's closing position left out, in the file's order.
std::vector<std::array<double, 2>> positionsOf(const json& geometry) {
    std::vector<std::array<double, 2>> out;
    if (!geometry.is_object()) {
        return out;
    }
    const std::string type = geometry.value("type", std::string());
    const json& c = geometry["coordinates"];
    const auto ring = [&out](const json& positions, bool closed) {
        for (size_t k = 0; k + (closed ? 1 : 0) < positions.size(); ++k) {
            out.push_back({positions[k][0].get<double>(), positions[k][1].get<double>()});
        }
    };
    if (type == "Polygon") {
        for (const json& r : c) {
            ring(r, true);
        }
    } else if (type == "MultiPolygon") {
        for (const json& polygon : c) {
            for (const json& r : polygon) {
                ring(r, true);
            }
        }
    }
    return out;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GeoJSONActions : public ::testing::Test {
protected:
    GeoJSONActions() : project(new Project()), build{*project} {
        project->context = sharedContext();
        project->root = project->create<StageGroup>("Root");
        project->stageGroups.push_back(project->root);
    }
    // A stage with one shape layer of the hint holding one square room.
    Stage* stageWithRoom(const std::string& name, int32_t hint = LayerHint::Ground) {
        Stage* stage = build.stage(project->root, name);
        Layer* rooms = build.layer(stage, LayerType::Shape, "Rooms");
        rooms->hint = hint;
        auto* room = build.item<GeometryItem>(rooms, "Room");
        Tulm::Impl::Feature& f = room->shape()->feature;
        f.setKind(Tulm::Impl::FeatureType::Polygons);
        const Tulm::Impl::Feature::Vertex ring[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, -3}};
        Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
        return stage;
    }
    GeoJSONExportOptions allStages(const std::string& prefix) {
        ConfirmBoxDelegatorExportGeoJSONOptions box(0, 0, nullptr);
        box.options = GeoJSONExportOptions::defaultsFor(project.get());
        box.options.prefix = prefix;
        // The box collects from the current project; here the lists are built the same way by hand.
        GeoJSONExportOptions options = box.options;
        options.all = true;
        for (Stage* stage : project->stages) {
            std::vector<Identifiable*> list;
            for (Layer* layer : stage->layers) {
                if (layer->hint >= 0 && layer->hint <= 9 && options.hints[size_t(layer->hint)]) {
                    list.push_back(layer);
                }
            }
            options.itemLists.push_back(list);
        }
        return options;
    }
    static std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Imports the file (EPSG:4326) into a project on EPSG:3857 with its origin at (0, 0) and far from it, and
    // exports it into EPSG:3857 and EPSG:4326: every position agrees with ogr2ogr's reprojection of the file within
    // 1e-6 m on the ground, and the same `leftOut` features, whose positions do not convert, are left out with
    // either origin. Near the pole a ground metre is many web-mercator metres (the scale is cosh(northing / R)),
    // and both tools' rounding of the latitude is magnified as much: the comparison is made on the ground.
    void expectThroughOriginsAsGdal(const fs::path& wgs84, size_t leftOut);

    ScratchFolder folder;
    ProjectPointer project;
    ProjectFileTest::Builder build;
};

constexpr const char* kAllDigits = " -lco SIGNIFICANT_FIGURES=17 -lco COORDINATE_PRECISION=17 ";

// Metres on the ground of a web-mercator difference at a northing.
double groundMetres(double difference, double northing) {
    return difference / std::cosh(northing / 6378137.0);
}

void GeoJSONActions::expectThroughOriginsAsGdal(const fs::path& wgs84, size_t leftOut) {
    const fs::path mercator = folder / "mercator.geojson";
    const fs::path back = folder / "back.geojson";
    int status = -1;
    std::string log = run("ogr2ogr -skipfailures -f GeoJSON -s_srs EPSG:4326 -t_srs EPSG:3857" +
                              std::string(kAllDigits) + "'" + mercator.string() + "' '" + wgs84.string() + "' 2>&1",
                          &status);
    ASSERT_EQ(status, 0) << log;
    log = run("ogr2ogr -f GeoJSON -s_srs EPSG:3857 -t_srs EPSG:4326" + std::string(kAllDigits) + "'" + back.string() +
                  "' '" + mercator.string() + "' 2>&1",
              &status);
    ASSERT_EQ(status, 0) << log;
    const json expectedMercator = json::parse(readText(mercator));
    const json expectedBack = json::parse(readText(back));
    const json input = json::parse(readText(wgs84));
    ASSERT_EQ(expectedMercator["features"].size(), input["features"].size());
    // The items come in the file's order, a country that did not convert left out: each item's feature is the
    // next one with as many positions.
    const auto featuresOf = [&](const Layer* layer) {
        std::vector<size_t> out;
        size_t f = 0;
        for (const Item* item : layer->items) {
            const auto* geometry = dynamic_cast<const GeometryItem*>(item);
            const size_t count = geometry ? geometry->shape()->feature.vertices.size() : 0;
            while (f < expectedMercator["features"].size() &&
                   positionsOf(expectedMercator["features"][f]["geometry"]).size() != count) {
                ++f;
            }
            out.push_back(f++);
        }
        return out;
    };

    const struct {
        double east;
        double north;
    } origins[] = {{0.0, 0.0}, {1000000.0, 5000000.0}};
    std::vector<size_t> placedWithoutOrigin;
    for (const auto& origin : origins) {
        SCOPED_TRACE("origin " + std::to_string(origin.east) + ", " + std::to_string(origin.north));
        project->crs = Tulm::Coord::CRSCatalog::find("EPSG:3857");
        project->crsOffset = double3(origin.east, 0.0, -origin.north); // y-up
        Stage* stage = build.stage(project->root, "World");
        Layer* countries = build.layer(stage, LayerType::Shape, "Countries");
        ASSERT_TRUE(ImportGeoJSONFile(wgs84.string(), {countries}, project.get()));

        const std::vector<size_t> placed = featuresOf(countries);
        ASSERT_EQ(placed.size(), input["features"].size() - leftOut);
        ASSERT_LE(placed.back(), input["features"].size() - 1);
        if (origin.north == 0.0) {
            placedWithoutOrigin = placed;
        }
        EXPECT_EQ(placed, placedWithoutOrigin);

        // Import: the project's positions plus the origin are GDAL's web-mercator positions.
        double worst = 0.0;
        for (size_t k = 0; k < countries->items.size(); ++k) {
            const auto* item = dynamic_cast<const GeometryItem*>(countries->items[k]);
            ASSERT_NE(item, nullptr);
            const size_t f = placed[k];
            const std::vector<std::array<double, 2>> expected =
                positionsOf(expectedMercator["features"][f]["geometry"]);
            const auto& vertices = item->shape()->feature.vertices;
            ASSERT_EQ(vertices.size(), expected.size()) << f;
            for (size_t v = 0; v < vertices.size(); ++v) {
                worst = std::max(
                    {worst, groundMetres(std::abs(vertices[v].x + origin.east - expected[v][0]), expected[v][1]),
                     groundMetres(std::abs(-vertices[v].z + origin.north - expected[v][1]), expected[v][1])});
            }
        }
        EXPECT_LT(worst, 1e-6) << "metres";

        // Export into EPSG:3857 itself: the positions plus the origin, GDAL's again.
        GeoJSONExportOptions same = GeoJSONExportOptions::defaultsFor(project.get());
        same.targetCRS = project->crs;
        const fs::path metres = folder / "metres.geojson";
        ASSERT_TRUE(ExportGeoJSONList(same, {countries}, metres.string(), project.get()));
        const json inMetres = json::parse(readText(metres));
        ASSERT_EQ(inMetres["features"].size(), countries->items.size());
        worst = 0.0;
        for (size_t k = 0; k < countries->items.size(); ++k) {
            const std::vector<std::array<double, 2>> got = positionsOf(inMetres["features"][k]["geometry"]);
            const std::vector<std::array<double, 2>> expected =
                positionsOf(expectedMercator["features"][placed[k]]["geometry"]);
            ASSERT_EQ(got.size(), expected.size()) << placed[k];
            for (size_t v = 0; v < got.size(); ++v) {
                worst = std::max({worst, groundMetres(std::abs(got[v][0] - expected[v][0]), expected[v][1]),
                                  groundMetres(std::abs(got[v][1] - expected[v][1]), expected[v][1])});
            }
        }
        EXPECT_LT(worst, 1e-6) << "metres";

        // Export into EPSG:4326: GDAL's positions of the web-mercator file, in degrees.
        GeoJSONExportOptions options = GeoJSONExportOptions::defaultsFor(project.get());
        options.targetCRS = Tulm::Coord::CRSCatalog::find("EPSG:4326");
        const fs::path written = folder / "written.geojson";
        ASSERT_TRUE(ExportGeoJSONList(options, {countries}, written.string(), project.get()));
        const json exported = json::parse(readText(written));
        ASSERT_EQ(exported["features"].size(), countries->items.size());
        worst = 0.0;
        for (size_t k = 0; k < exported["features"].size(); ++k) {
            const size_t f = placed[k];
            const std::vector<std::array<double, 2>> got = positionsOf(exported["features"][k]["geometry"]);
            const std::vector<std::array<double, 2>> expected = positionsOf(expectedBack["features"][f]["geometry"]);
            ASSERT_EQ(got.size(), expected.size()) << f;
            for (size_t v = 0; v < got.size(); ++v) {
                // A degree of latitude is about 111 km: 1e-6 m is about 1e-11 degrees.
                worst = std::max({worst, std::abs(got[v][0] - expected[v][0]) * 111320.0,
                                  std::abs(got[v][1] - expected[v][1]) * 111320.0});
            }
        }
        EXPECT_LT(worst, 1e-6) << "metres";
    }
}

} // namespace

TEST_F(GeoJSONActions, AllStagesGiveOneFileEachInsideTheFolder) {
    stageWithRoom("Lobby");
    stageWithRoom("Roof");
    stageWithRoom("Hidden", LayerHint::None); // hint None is not checked by default: no file
    stageWithRoom("../x");
    stageWithRoom("/x");
    stageWithRoom("Lobby");
    stageWithRoom("..");
    const fs::path out = folder / "out";
    fs::create_directories(out);
    EXPECT_EQ(ExportGeoJSONToFolder(allStages("B1_"), out.string(), project.get()), 6);
    const std::vector<std::string> expected{"B1_...geojson", "B1_.._x.geojson",  "B1_Lobby (2).geojson",
                                            "B1_Lobby.geojson", "B1_Roof.geojson", "B1__x.geojson"};
    EXPECT_EQ(filesIn(out), expected);

    const fs::path bare = folder / "bare";
    fs::create_directories(bare);
    EXPECT_EQ(ExportGeoJSONToFolder(allStages(""), bare.string(), project.get()), 6);
    const std::vector<std::string> names = filesIn(bare);
    EXPECT_TRUE(std::count(names.begin(), names.end(), ".._x.geojson") == 1 &&
                std::count(names.begin(), names.end(), "_x.geojson") == 1 &&
                std::count(names.begin(), names.end(), "_...geojson") == 1)
        << "no name leaves the folder or replaces it";
    EXPECT_FALSE(fs::exists(folder / "x.geojson"));

    if (!haveGdal()) {
        GTEST_SKIP() << "gdal-bin is not installed";
    }
    for (const std::string& name : expected) {
        int status = -1;
        const std::string info = run("ogrinfo -ro -al -so '" + (out / name).string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << name << "\n" << info;
        EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << name << "\n" << info;
    }
}

TEST_F(GeoJSONActions, CrsIsWrittenOnlyWhenConverted) {
    project->crs = Tulm::Coord::CRSCatalog::find("EPSG:4326");
    project->crsOffset = double3(127.0, 0.0, -37.5);
    ASSERT_NE(project->crs, nullptr);
    Stage* stage = stageWithRoom("Lobby");
    GeoJSONExportOptions options = GeoJSONExportOptions::defaultsFor(project.get());
    EXPECT_FALSE(options.asIs) << "a project with a CRS starts converting";
    const std::vector<Identifiable*> list{stage->layers[0]};

    options.asIs = true;
    ASSERT_TRUE(ExportGeoJSONList(options, list, (folder / "plan.json").string(), project.get()));
    const json asIs = json::parse(readText(folder / "plan.geojson"));
    EXPECT_FALSE(asIs.contains("crs")) << "plan.json is written as plan.geojson";

    options.asIs = false;
    options.targetCRS = Tulm::Coord::CRSCatalog::find("EPSG:3857");
    ASSERT_NE(options.targetCRS, nullptr);
    ASSERT_TRUE(ExportGeoJSONList(options, list, (folder / "mercator.geojson").string(), project.get()));
    const json converted = json::parse(readText(folder / "mercator.geojson"));
    ASSERT_TRUE(converted.contains("crs"));
    EXPECT_EQ(converted["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::3857");
}

TEST_F(GeoJSONActions, AFailedWriteKeepsThePreviousFile) {
    Stage* stage = stageWithRoom("Lobby");
    GeoJSONExportOptions options = GeoJSONExportOptions::defaultsFor(project.get());
    const fs::path path = folder / "keep.geojson";
    ASSERT_TRUE(ExportGeoJSONList(options, {stage->layers[0]}, path.string(), project.get()));
    const std::string before = readText(path);
    for (int i = 0; i < 200; ++i) {
        stageWithRoom("More"); // a longer file than the limit below lets through
        stage->layers[0]->items.push_back(project->stages.back()->layers[0]->items[0]);
    }
    {
        FileSizeLimit limit(before.size() + 16);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(ExportGeoJSONList(options, {stage->layers[0]}, path.string(), project.get()));
    }
    EXPECT_EQ(readText(path), before);
}

TEST_F(GeoJSONActions, ABoxWithOneStageAndNoLayerTickedCannotConfirm) {
    Stage* stage = stageWithRoom("Lobby");
    build.layer(stage, LayerType::Reference, "Scans");
    ConfirmBoxDelegatorExportGeoJSONOptions box(0, 0, nullptr);
    EXPECT_TRUE(box.isConfirmable()) << "all stages";
    box.chooseStage(stage);
    EXPECT_EQ(box.layerBits, std::vector<bool>(2, true));
    EXPECT_TRUE(box.isConfirmable());
    box.layerBits[0] = false;
    EXPECT_FALSE(box.isConfirmable()) << "only a reference layer is ticked, which the box does not list";
    box.layerBits[0] = true;
    box.collect();
    ASSERT_EQ(box.options.itemLists.size(), 1u);
    EXPECT_EQ(box.options.itemLists[0], std::vector<Identifiable*>{stage->layers[0]});
}

// A stage as "Stage (Default)" makes it gives its Route layer hint 0 ("None"), which the box leaves unticked: the
// box names such a layer before the export, and every other layer the ticks leave out that holds items.
TEST_F(GeoJSONActions, TheBoxNamesLayersWithItemsItsTicksLeaveOut) {
    Stage* lobby = stageWithRoom("Lobby");
    Layer* route = build.layer(lobby, LayerType::Route, "Route");
    route->hint = LayerHint::None;
    build.item<GraphNodeItem>(route, "A");
    Layer* empty = build.layer(lobby, LayerType::Labeling, "Labeling");
    empty->hint = LayerHint::None; // unticked too, but it holds nothing
    Layer* scans = build.layer(lobby, LayerType::Reference, "Scans");
    scans->hint = LayerHint::None;
    build.item<GeometryItem>(scans, "Scan"); // a layer the export does not write is not named
    Stage* roof = stageWithRoom("Roof", LayerHint::Furniture);

    ConfirmBoxDelegatorExportGeoJSONOptions box(0, 0, nullptr);
    box.options = GeoJSONExportOptions::defaultsFor(project.get());
    const struct {
        const char* what;
        std::function<void()> choose;
        std::vector<const Layer*> named;
    } cases[] = {
        {"all stages, the default ticks", [] {}, {route}},
        {"all stages, Furniture unticked", [&] { box.options.hints[LayerHint::Furniture] = false; },
         {route, roof->layers[0]}},
        {"all stages, None ticked", [&] {
             box.options.hints[LayerHint::None] = true;
             box.options.hints[LayerHint::Furniture] = true;
         },
         {}},
        {"one stage, all of its layers ticked", [&] { box.chooseStage(lobby); }, {}},
        {"one stage, rooms and route unticked", [&] {
             box.layerBits[0] = false;
             box.layerBits[1] = false;
         },
         {lobby->layers[0], route}},
    };
    for (const auto& c : cases) {
        c.choose();
        EXPECT_EQ(box.leftOut(project.get()), c.named) << c.what;
        const std::string warning = box.leftOutWarning(project.get());
        EXPECT_EQ(warning.empty(), c.named.empty()) << c.what;
        for (const Layer* layer : c.named) {
            EXPECT_NE(warning.find(std::string(layer->stage->displayName()) + " / " + layer->displayName()),
                      std::string::npos)
                << c.what << ": " << warning;
        }
    }
}

TEST_F(GeoJSONActions, ImportMatchesOgr2ogrReprojectionAndKeepsHoles) {
    if (!haveGdal()) {
        GTEST_SKIP() << "gdal-bin is not installed";
    }
    project->crs = Tulm::Coord::CRSCatalog::find("EPSG:32652");
    ASSERT_NE(project->crs, nullptr);
    Stage* stage = build.stage(project->root, "Ground");
    Layer* rooms = build.layer(stage, LayerType::Shape, "Rooms");
    // A room near Seoul with a hole, in longitude and latitude.
    const fs::path source = folder / "wgs84.geojson";
    std::ofstream(source) << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
        "geometry": {"type": "Polygon", "coordinates": [
          [[127.0010, 37.5010], [127.0030, 37.5010], [127.0030, 37.5030], [127.0010, 37.5030], [127.0010, 37.5010]],
          [[127.0015, 37.5015], [127.0020, 37.5015], [127.0020, 37.5020], [127.0015, 37.5015]]]}}]})";
    const fs::path mercator = folder / "mercator.geojson";
    const fs::path utm = folder / "utm.geojson";
    int status = -1;
    run("ogr2ogr -f GeoJSON -s_srs EPSG:4326 -t_srs EPSG:3857 '" + mercator.string() + "' '" + source.string() +
            "' 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    run("ogr2ogr -f GeoJSON -s_srs EPSG:4326 -t_srs EPSG:32652 -lco COORDINATE_PRECISION=6 '" + utm.string() +
            "' '" + source.string() + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const json written = json::parse(readText(mercator));
    ASSERT_EQ(written["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::3857") << "the empty-version form";

    ASSERT_TRUE(ImportGeoJSONFile(mercator.string(), {rooms}, project.get()));
    ASSERT_EQ(rooms->items.size(), 1u);
    auto* room = dynamic_cast<GeometryItem*>(rooms->items[0]);
    ASSERT_NE(room, nullptr);
    const Tulm::Impl::Feature& f = room->shape()->feature;
    ASSERT_EQ(f.segments.size(), 2u);
    EXPECT_EQ(f.segments[0].offset, 0);
    EXPECT_EQ(f.segments[0].count, 4);
    EXPECT_EQ(f.segments[0].parent, -1);
    EXPECT_EQ(f.segments[1].offset, 4);
    EXPECT_EQ(f.segments[1].count, 3);
    EXPECT_EQ(f.segments[1].parent, 0);
    ASSERT_EQ(f.vertices.size(), 7u);

    const json expected = json::parse(readText(utm))["features"][0]["geometry"]["coordinates"];
    size_t v = 0;
    for (const json& ring : expected) {
        for (size_t i = 0; i + 1 < ring.size(); ++i, ++v) {
            EXPECT_NEAR(f.vertices[v].x, ring[i][0].get<double>(), 1e-3) << v;
            EXPECT_NEAR(-f.vertices[v].z, ring[i][1].get<double>(), 1e-3) << v;
        }
    }
}

TEST_F(GeoJSONActions, MalformedFilesLeaveTheLayerAsItWas) {
    Stage* stage = build.stage(project->root, "Ground");
    Layer* rooms = build.layer(stage, LayerType::Shape, "Rooms");
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"not JSON", R"({"type": "FeatureCollection", "features": [)"},
        {"a ring of two positions", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
            "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 1]]]}}]})"},
        {"an empty ring", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
            "geometry": {"type": "Polygon", "coordinates": [[]]}}]})"},
        {"a short position", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
            "geometry": {"type": "LineString", "coordinates": [[0, 0], [1]]}}]})"},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        rooms->items.clear();
        const fs::path path = folder / "bad.geojson";
        std::ofstream(path, std::ios::trunc) << c.text;
        ImportGeoJSONFile(path.string(), {rooms}, project.get());
        EXPECT_TRUE(rooms->items.empty()) << c.what << " " << rooms->items.size();
        EXPECT_TRUE(log.saw("ImporterGeoJSON")) << c.what << ": the refusal is reported";
    }
    EXPECT_FALSE(ImportGeoJSONFile((folder / "missing.geojson").string(), {rooms}, project.get()));
    EXPECT_FALSE(ImportGeoJSONFile((folder / "bad.geojson").string(), {}, project.get())) << "no targets";
}

TEST_F(GeoJSONActions, OnlyLayersThatTakeFeaturesAreImportTargets) {
    Stage* stage = stageWithRoom("Lobby");
    const struct {
        int32_t type;
        bool target;
    } cases[] = {{LayerType::General, true},  {LayerType::Shape, true},     {LayerType::Symbol, true},
                 {LayerType::Labeling, true}, {LayerType::Reference, false}, {LayerType::Object, false}};
    for (const auto& c : cases) {
        Layer* layer = build.layer(stage, c.type, "L");
        EXPECT_EQ(IsImportTargetLayer(layer), c.target) << c.type;
    }
}

// The Natural Earth countries (Antarctica down to the pole, Fiji and Russia across the antimeridian) imported into
// a project on EPSG:3857 whose origin is far from (0, 0) and exported again agree with GDAL's own reprojection of the
// file: on import every vertex plus the origin is ogr2ogr's 4326 to 3857 position, on export every vertex is
// ogr2ogr's 3857 to 4326 position of that. A position that does not convert is left out as it is without an origin.
TEST_F(GeoJSONActions, CountriesThroughAnOriginAgreeWithOgr2ogr) {
    if (!haveGdal()) {
        GTEST_SKIP() << "gdal-bin is not installed";
    }
    const fs::path wgs84 = folder / "countries.geojson";
    int status = -1;
    const std::string shapes = std::string(VELMORA_TEST_DATA) + "/shape/naturalearth_lowres.shp";
    const std::string log = run("ogr2ogr -f GeoJSON -a_srs EPSG:4326" + std::string(kAllDigits) + "'" + wgs84.string() +
                                    "' '" + shapes + "' 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << log;
    // Russia's longitude of 180.00000000000006, which GDAL takes, does not convert: one country is left out.
    expectThroughOriginsAsGdal(wgs84, 1);
}

// The 1:50m countries reach the pole (latitude -89.999, 74,300 km south in web mercator) and the antimeridian; a
// copy of New Caledonia with one position south of the pole, which neither the studio nor GDAL converts, is left
// out with the origin as without it. The extract is Fiji, New Caledonia and Antarctica of world-atlas 2.0.2
// (countries-50m.json, npm; Natural Earth 1:50m, public domain) as topojson-client 3.1.0 decodes them.
TEST_F(GeoJSONActions, MediumScaleCountriesThroughAnOriginAgreeWithOgr2ogr) {
    if (!haveGdal()) {
        GTEST_SKIP() << "gdal-bin is not installed";
    }
    json countries = json::parse(readText(std::string(VELMORA_TEST_DATA) + "/studio/countries-50m-extract.geojson"));
    ASSERT_EQ(countries["features"].size(), 3u);
    json beyond = countries["features"][1];
    ASSERT_EQ(beyond["properties"]["name"], "New Caledonia");
    beyond["properties"]["name"] = "Beyond the pole";
    beyond["geometry"]["coordinates"][0][0][3][1] = -90.5;
    countries["features"].insert(countries["features"].begin() + 1, beyond);
    const fs::path source = folder / "extract.geojson";
    std::ofstream(source) << countries.dump();
    const fs::path wgs84 = folder / "countries.geojson";
    int status = -1;
    const std::string log = run("ogr2ogr -f GeoJSON -a_srs EPSG:4326" + std::string(kAllDigits) + "'" + wgs84.string() +
                                    "' '" + source.string() + "' 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << log;
    expectThroughOriginsAsGdal(wgs84, 1);
    EXPECT_TRUE(json::parse(readText(folder / "mercator.geojson"))["features"][1]["geometry"].is_null())
        << "GDAL converts the position south of the pole";
}
