// Stroke bands, outline strips and door masks, judged against shapely (GEOS) rebuilding each case from its
// description: areas and the area of the symmetric difference within 1e-6.
#include "gltf-converter/PolygonOffset.h"
#include "TestPaths.h"

#include "gltf-converter/detail/GridPaths.h"

#include "ExternalTool.h"
#include "LogCapture.h"
#include "StageFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>

using namespace g2g::PolygonOffset;
using GltfTest::squareRing;
using GltfTest::Stage;
using nlohmann::json;

namespace {

constexpr double Overlap = 104.0 / 1048576.0;
// The strip's half width as the grid holds it.
const double Thickness = double(ToGrid(1.1f)) / 1048576.0;

Ring ring(const std::vector<std::array<double, 2>>& points) {
    Ring r;
    for (const auto& p : points) {
        r.push_back({float(p[0]), float(p[1])});
    }
    return r;
}

json toJson(const Ring& r) {
    json points = json::array();
    for (const Point2& p : r) {
        points.push_back({p.x, p.y});
    }
    return points;
}

json toJson(const Polygons& polygons) {
    json list = json::array();
    for (const Polygon& polygon : polygons) {
        json rings = json::array();
        for (const Ring& r : polygon) {
            rings.push_back(toJson(r));
        }
        list.push_back(rings);
    }
    return list;
}

bool closed(const Polygons& polygons) {
    for (const Polygon& polygon : polygons) {
        for (const Ring& r : polygon) {
            if (r.empty() || std::abs(r.front().x - r.back().x) >= 0.001 ||
                std::abs(r.front().y - r.back().y) >= 0.001) {
                return false;
            }
        }
    }
    return true;
}

// A square of side 10 round the origin: Geojson moves a stage's features there anyway.
const Polygon Square = {ring(squareRing(-5, -5, 10))};

struct Door {
    std::vector<std::array<double, 2>> polyline;
    double thickness;
};

class ShapelyOracle {
public:
    // One case: the converter's parts and what shapely should rebuild them from.
    void add(const std::string& name, const Polygon& polygon, float strokeWidth, const std::vector<Door>& doors,
             const json& ours, std::optional<float> outlineWidth = {}) {
        json rings = json::array();
        for (const Ring& r : polygon) {
            rings.push_back(toJson(r));
        }
        json doorList = json::array();
        for (const Door& d : doors) {
            doorList.push_back({{"polyline", d.polyline}, {"thickness", d.thickness}});
        }
        json c = {{"name", name},      {"polygon", rings},   {"strokeWidth", strokeWidth},
                  {"doors", doorList}, {"overlap", Overlap}, {"ours", ours}};
        if (outlineWidth) {
            c["outlineWidth"] = *outlineWidth;
        }
        m_cases.push_back(c);
    }

    // Runs shapely once over every case and checks every part.
    void check() {
        if (!GltfTest::runTool({"/usr/bin/python3", "-c", "import shapely"})) {
            GTEST_SKIP() << "python3-shapely is not installed for /usr/bin/python3";
        }
        GltfTest::TempFolder folder;
        const std::string input = folder.file("cases.json");
        std::ofstream(input) << m_cases.dump();
        std::string output;
        ASSERT_TRUE(GltfTest::runTool({"/usr/bin/python3", std::string(GLTF_TEST_SCRIPTS) + "/shapely_bands.py", input},
                                      &output))
            << output;
        const json report = json::parse(output, nullptr, false);
        ASSERT_TRUE(report.is_object()) << output;
        for (const auto& [name, parts] : report.items()) {
            for (const auto& [part, areas] : parts.items()) {
                const double ours = areas["ours"];
                const double expected = areas["expected"];
                EXPECT_NEAR(ours, expected, 1e-6) << name << " " << part;
                EXPECT_LT(double(areas["symdiff"]), 1e-6) << name << " " << part;
            }
        }
    }

private:
    json m_cases = json::array();
};

double area(const Polygons& polygons) {
    double total = 0;
    for (const Polygon& polygon : polygons) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const double a = std::abs(g2g::Clip::Area(ToPath64(polygon[i]))) / (1048576.0 * 1048576.0);
            total += i == 0 ? a : -a;
        }
    }
    return total;
}

g2g::Geojson stageWithDoors(const std::vector<std::array<double, 2>>& doors, const std::string& geometry = "sq") {
    Stage stage;
    stage.polygon(0, "sq", {squareRing(-5, -5, 10)}).polygon(1, "other", {squareRing(-5, -5, 10)});
    for (const auto& d : doors) {
        stage.door(d[0], d[1], geometry);
    }
    return g2g::Geojson(stage.layer("Walls", 0).layer("Other", 1).json());
}

} // namespace

TEST(PolygonOffset, BandsAgreeWithShapely) {
    ShapelyOracle oracle;

    const auto [band, rest] = SplitStroke(Square, 1.0f, nullptr);
    // A ring between the square and the square of side 8; the rest inside it.
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].size(), 2u);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].size(), 1u);
    EXPECT_TRUE(closed(band) && closed(rest));
    EXPECT_NEAR(area(rest), std::pow(8 - 2 * Overlap, 2), 1e-9);
    oracle.add("square", Square, 1.0f, {}, {{"band", toJson(band)}, {"rest", toJson(rest)}});

    // A door in the middle of a side cuts the band through: one band polygon without a hole.
    const g2g::Geojson straight = stageWithDoors({{0, -5}});
    const DoorMasks masks = BuildDoorMasks(straight, 0, 1.0f, 1.1f);
    ASSERT_EQ(masks->size(), 1u);
    const auto [gapBand, gapRest] = SplitStroke(Square, 1.0f, masks);
    ASSERT_EQ(gapBand.size(), 1u);
    EXPECT_EQ(gapBand[0].size(), 1u);
    oracle.add("door", Square, 1.0f, {{{{-1, -5}, {1, -5}}, Thickness}},
               {{"band", toJson(gapBand)}, {"rest", toJson(gapRest)}, {"mask0", json::array({{toJson((*masks)[0])}})}});

    // A door nearest a corner turns it: the corner is a point of the strip's polyline.
    const g2g::Geojson corner = stageWithDoors({{-4.5, -5}});
    const DoorMasks cornerMasks = BuildDoorMasks(corner, 0, 1.0f, 1.1f);
    ASSERT_EQ(cornerMasks->size(), 1u);
    const auto [cornerBand, cornerRest] = SplitStroke(Square, 1.0f, cornerMasks);
    oracle.add("corner", Square, 1.0f, {{{{-5, -4.5}, {-5, -5}, {-3.5, -5}}, Thickness}},
               {{"band", toJson(cornerBand)},
                {"rest", toJson(cornerRest)},
                {"mask0", json::array({{toJson((*cornerMasks)[0])}})}});

    // A hole that holds an island: the band follows the hole's outline too, the island stays whole.
    const Polygon holed = {ring(squareRing(-5, -5, 10)), ring(squareRing(-3, -3, 6))};
    const auto [holedBand, holedRest] = SplitStroke(holed, 0.5f, nullptr);
    oracle.add("holed", holed, 0.5f, {}, {{"band", toJson(holedBand)}, {"rest", toJson(holedRest)}});

    // Outline strips inside the band, of no width and of a quarter.
    for (const float width : {0.0f, 0.25f}) {
        const auto [outline, inner] = SplitOutline(band, rest, width);
        oracle.add(
            "outline " + std::to_string(width), Square, 1.0f, {},
            {{"band", toJson(band)}, {"rest", toJson(rest)}, {"outline", toJson(outline)}, {"inner", toJson(inner)}},
            width);
        if (width == 0) {
            EXPECT_TRUE(outline.empty());
            EXPECT_NEAR(area(inner), area(rest), 1e-12);
        }
    }
    oracle.check();
}

TEST(PolygonOffset, PolygonsComeOutWithHolesThenIslands) {
    const Polygon holed = {ring(squareRing(-5, -5, 10)), ring(squareRing(-3, -3, 6))};
    g2g::Clip::Paths64 paths = ToPaths64(holed);
    const g2g::Clip::Paths64 island = ToPaths64({ring(squareRing(-1, -1, 2))});
    paths.insert(paths.end(), island.begin(), island.end());
    const Polygons polygons = ToPolygons(paths);
    ASSERT_EQ(polygons.size(), 2u);
    ASSERT_EQ(polygons[0].size(), 2u);
    ASSERT_EQ(polygons[1].size(), 1u);
    EXPECT_NEAR(area({polygons[0]}), 100 - 36, 1e-12);
    EXPECT_NEAR(area({polygons[1]}), 4, 1e-12);
    EXPECT_TRUE(closed(polygons));
}

TEST(PolygonOffset, GridOrientsOuterRingsCounterClockwise) {
    const Ring clockwise = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const Ring counter = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const g2g::Clip::Paths64 paths = ToPaths64({clockwise, counter, {{0, 0}, {1, 1}}});
    EXPECT_GT(g2g::Clip::Area(paths[0]), 0);
    EXPECT_LT(g2g::Clip::Area(paths[1]), 0);
    // Fewer than three points has no area and counts as not negative: a hole of two points is reversed.
    EXPECT_EQ(paths[2][0], (g2g::Clip::Point64{1048576, 1048576}));
    EXPECT_EQ(ToGrid(-1.5f), -1572864);
    EXPECT_EQ(ToGrid(1e-7f), 0);
    EXPECT_THROW(ToGrid(1e15f), std::range_error);
    EXPECT_THROW(ToGrid(std::nanf("")), std::range_error);
    EXPECT_FLOAT_EQ(FromGrid(-1572864), -1.5f);
}

TEST(PolygonOffset, DoorMasksBelongToTheirLayer) {
    GltfTest::LogCapture log;
    // Doors standing on the geometry of another layer, and doors without a geometry, give no mask here.
    const g2g::Geojson other = stageWithDoors({{0, -5}}, "other");
    EXPECT_TRUE(BuildDoorMasks(other, 0, 1.0f, 1.1f)->empty());
    EXPECT_EQ(BuildDoorMasks(other, 1, 1.0f, 1.1f)->size(), 1u);
    const g2g::Geojson none = stageWithDoors({{0, -5}}, "");
    EXPECT_TRUE(BuildDoorMasks(none, 0, 1.0f, 1.1f)->empty());
    EXPECT_TRUE(log.heads().empty());
}

// Where the strip cannot be made, a rectangle across the nearest segment stands in; where there is no segment,
// the door is left out.
TEST(PolygonOffset, MasksFallBackToRectangles) {
    struct Case {
        const char* name;
        Polygons polygons;
        float halfDoor;
        std::vector<std::string> warnings;
        std::size_t masks;
    } cases[] = {
        {"ring of two points",
         {{ring({{-5, -5}, {5, -5}})}},
         1.0f,
         {"[[WARNING]]: Failed BuildOffsetMask(): No Line"},
         1},
        {"no segment",
         {{ring({{1, 1}})}},
         1.0f,
         {"[[WARNING]]: Failed BuildOffsetMask(): No Point", "[[WARNING]]: Failed FindTangentInMultiPolygon()"},
         0},
        // A walk round the outline millions of times would not end in float steps.
        {"door far wider than the outline", {Square}, 1e8f, {"[[WARNING]]: Failed BuildOffsetMask(): No Outline"}, 1},
    };
    for (const Case& c : cases) {
        GltfTest::LogCapture log;
        EXPECT_THROW(BuildOffsetMask(c.polygons, {0, -5}, c.halfDoor, 1.1f), std::logic_error) << c.name;
        Stage stage;
        stage.layer("Walls", 0).door(0, -5, "g");
        g2g::Geojson geojson(stage.json());
        // The geometry is handed over as parsed: the builder only needs its polygons.
        const_cast<std::vector<g2g::Geojson::Geometry>&>(geojson.geometries()).push_back({c.polygons, 3, 0, "g"});
        const auto start = std::chrono::steady_clock::now();
        const DoorMasks masks = BuildDoorMasks(geojson, 0, c.halfDoor, 1.1f);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
        ASSERT_EQ(masks->size(), c.masks) << c.name;
        std::vector<std::string> expected = {c.warnings.front()};
        expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
        EXPECT_EQ(log.heads(), expected) << c.name;
        if (c.masks == 1) {
            // Across the first nearest segment, the bottom side: along x, thickness to each side in y.
            const Ring& r = (*masks)[0];
            const Point2 p = geojson.graphNodes()[0].position;
            ASSERT_EQ(r.size(), 5u) << c.name;
            EXPECT_FLOAT_EQ(r[0].x, p.x + c.halfDoor);
            EXPECT_FLOAT_EQ(r[0].y, p.y + 1.1f);
            EXPECT_FLOAT_EQ(r[2].x, p.x - c.halfDoor);
            EXPECT_FLOAT_EQ(r[2].y, p.y - 1.1f);
            EXPECT_FLOAT_EQ(r[4].x, r[0].x);
        }
    }
}

TEST(PolygonOffset, PolylineStripReachesEachSide) {
    const Ring strip = OffsetPolyline({{0, 0}, {4, 0}}, 0.5f);
    EXPECT_NEAR(area({{strip}}), 4 * 1.0, 1e-9);
    EXPECT_TRUE(closed({{strip}}));
    GltfTest::LogCapture log;
    EXPECT_TRUE(OffsetPolyline({{0, 0}}, 0.0f).empty());
    EXPECT_TRUE(log.heads().empty());
    // Of no thickness the polyline stays as it is; a crossing one then falls into two pieces, and the first is
    // kept with a warning.
    const Ring first = OffsetPolyline({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0.0f);
    EXPECT_EQ(log.heads(), std::vector<std::string>{"[[WARNING]]: Offset curve has 2 or more outer-most curves"});
    EXPECT_NEAR(area({{first}}), 1.0, 1e-9);
    EXPECT_EQ(ToFeature({{first}})["geometry"]["coordinates"][0][0].size(), first.size());
    // Widths the grid cannot hold fail instead of overflowing.
    EXPECT_THROW(OffsetPolyline({{0, 0}, {1, 0}}, 1e20f), std::range_error);
    EXPECT_THROW(SplitStroke(Square, std::nanf(""), nullptr), std::range_error);
}
