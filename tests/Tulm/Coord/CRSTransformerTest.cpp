#include "Tulm/Coord/CRSTransformer.h"

#include "CapturedLog.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/detail/ProjDatabase.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using Tulm::Coord::CRS;
using Tulm::Coord::CRSCatalog;
using Tulm::Coord::CRSTransformer;
using Tulm::Coord::ProjDatabase;

namespace {

const CRS* crs(const char* key) {
    const CRS* c = CRSCatalog::find(key);
    EXPECT_NE(c, nullptr) << key;
    return c;
}

constexpr int kEastNorth = CRSTransformer::SourceEastNorth | CRSTransformer::TargetEastNorth;

} // namespace

TEST(CRSTransformer, WebMercatorOfTheAntimeridian) {
    auto t = CRSTransformer::make2D(crs("EPSG:4326"), crs("EPSG:3857"), true, 0, 0, 0, 0);
    ASSERT_TRUE(t->valid());
    EXPECT_EQ(t->target(), crs("EPSG:3857"));
    double x = -1, y = -1;
    ASSERT_TRUE(t->forward2D(x, y, kEastNorth, 0.0, 0.0));
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
    ASSERT_TRUE(t->forward2D(x, y, kEastNorth, 180.0, 0.0));
    EXPECT_NEAR(x, 20037508.34, 0.005);
    EXPECT_NEAR(y, 0.0, 1e-6);
    // Flags 0: EPSG:4326 in its own order, latitude first.
    ASSERT_TRUE(t->forward2D(x, y, 0, 0.0, 180.0));
    EXPECT_NEAR(x, 20037508.34, 0.005);
    double lon = 0, lat = 0;
    ASSERT_TRUE(t->inverse2D(lat, lon, 0, x, y));
    EXPECT_NEAR(lat, 0.0, 1e-9);
    EXPECT_NEAR(lon, 180.0, 1e-9);
}

TEST(CRSTransformer, OriginOffsetsRoundTrip) {
    const CRS* mercator = crs("EPSG:3857");
    auto t = CRSTransformer::make2D(mercator, mercator, true, 1000, 2000, 0, 0);
    ASSERT_TRUE(t->valid());
    double x = 0, y = 0;
    ASSERT_TRUE(t->forward2D(x, y, kEastNorth, 0.0, 0.0));
    EXPECT_NEAR(x, 1000.0, 1e-9);
    EXPECT_NEAR(y, 2000.0, 1e-9);
    ASSERT_TRUE(t->inverse2D(x, y, kEastNorth, 1000.0, 2000.0));
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);

    // In 3D the heights are offset as well; a 2D maker gives the origins z 0.
    auto t3 = CRSTransformer::make3D(mercator, mercator, true, 1000, 2000, 30, 10, 20, 5);
    double z = 0;
    ASSERT_TRUE(t3->forward3D(x, y, z, kEastNorth, 1.0, 2.0, 3.0));
    EXPECT_NEAR(x, 991.0, 1e-9);
    EXPECT_NEAR(y, 1982.0, 1e-9);
    EXPECT_NEAR(z, 28.0, 1e-9);
    ASSERT_TRUE(t3->inverse3D(x, y, z, kEastNorth, 991.0, 1982.0, 28.0));
    EXPECT_NEAR(x, 1.0, 1e-9);
    EXPECT_NEAR(y, 2.0, 1e-9);
    EXPECT_NEAR(z, 3.0, 1e-9);
}

TEST(CRSTransformer, EastNorthUpFrame) {
    const CRS* enu = crs("ENU");
    const CRS* wgs84 = crs("EPSG:4326");

    // The frame's origin is where (0, 0, 0) lies; it is not added as an offset.
    auto fromEnu = CRSTransformer::make3D(enu, wgs84, true, 127.0, 37.5, 0.0, 0, 0, 0);
    ASSERT_TRUE(fromEnu->valid());
    double lon = 0, lat = 0, h = 0;
    ASSERT_TRUE(fromEnu->forward3D(lon, lat, h, kEastNorth, 0.0, 0.0, 0.0));
    EXPECT_NEAR(lon, 127.0, 1e-9);
    EXPECT_NEAR(lat, 37.5, 1e-9);

    // 100 m east and 200 m north of the origin, 10 m up, and back.
    ASSERT_TRUE(fromEnu->forward3D(lon, lat, h, kEastNorth, 100.0, 200.0, 10.0));
    EXPECT_GT(lon, 127.0);
    EXPECT_GT(lat, 37.5);
    EXPECT_NEAR((lat - 37.5) * 111000.0, 200.0, 2.0);
    double e = 0, n = 0, u = 0;
    ASSERT_TRUE(fromEnu->inverse3D(e, n, u, kEastNorth, lon, lat, h));
    EXPECT_NEAR(e, 100.0, 1e-6);
    EXPECT_NEAR(n, 200.0, 1e-6);
    EXPECT_NEAR(u, 10.0, 1e-6);

    // The other way round: the target's geodetic origin becomes the frame's geocentric origin.
    auto toEnu = CRSTransformer::make3D(wgs84, enu, true, 0, 0, 0, 127.0, 37.5, 0.0);
    ASSERT_TRUE(toEnu->valid());
    ASSERT_TRUE(toEnu->forward3D(e, n, u, kEastNorth, 127.0, 37.5, 0.0));
    EXPECT_NEAR(e, 0.0, 1e-5); // the origin is formatted with six decimals
    EXPECT_NEAR(n, 0.0, 1e-5);
    EXPECT_NEAR(u, 0.0, 1e-5);
    ASSERT_TRUE(toEnu->forward3D(e, n, u, kEastNorth, 127.001, 37.502, 5.0));
    double back[3];
    ASSERT_TRUE(toEnu->inverse3D(back[0], back[1], back[2], kEastNorth, e, n, u));
    EXPECT_NEAR(back[0], 127.001, 1e-9);
    EXPECT_NEAR(back[1], 37.502, 1e-9);
    EXPECT_NEAR(back[2], 5.0, 1e-6);

    // The frame is east-north-up, so flags 0 change nothing on its side.
    ASSERT_TRUE(toEnu->forward3D(e, n, u, CRSTransformer::SourceEastNorth, 127.001, 37.502, 5.0));
    double e2 = 0, n2 = 0, u2 = 0;
    ASSERT_TRUE(toEnu->forward3D(e2, n2, u2, 0, 37.502, 127.001, 5.0));
    EXPECT_NEAR(e2, e, 1e-9);
    EXPECT_NEAR(n2, n, 1e-9);
}

TEST(CRSTransformer, AxisSwaps) {
    struct Case {
        const char* definition;
        bool swapped;
    };
    const Case cases[] = {
        {"EPSG:4326", true},
        {"EPSG:5179", true},
        {"EPSG:5178", true},
        {"EPSG:3857", false},
        {"EPSG:32652", false},
        {"OGC:CRS84", false},
        {"EPSG:5041", false}, // polar, both axes "south", but named
                              // Easting first
        {"EPSG:9518", true},  // compound: WGS 84 + EGM2008 height, unwrapped to EPSG:4326
    };
    PJ_CONTEXT* ctx = Tulm::Coord::ProjDatabase::sharedContext();
    for (const Case& c : cases) {
        PJ* pj = proj_create(ctx, c.definition);
        ASSERT_NE(pj, nullptr) << c.definition;
        EXPECT_EQ(Tulm::Coord::proj_crs_is_swapped(ctx, pj), c.swapped) << c.definition;
        proj_destroy(pj);
    }
    // EPSG:4979's first axis is latitude: a top-level CRS of any type gives its own axes.
    PJ* geographic3D = proj_create(ctx, "EPSG:4979");
    EXPECT_TRUE(Tulm::Coord::proj_crs_is_swapped(ctx, geographic3D));
    proj_destroy(geographic3D);
    PJ* bound = proj_create(ctx, "+proj=longlat +ellps=bessel +towgs84=1,2,3 +type=crs");
    EXPECT_EQ(proj_get_type(bound), PJ_TYPE_BOUND_CRS);
    EXPECT_FALSE(Tulm::Coord::proj_crs_is_swapped(ctx, bound));
    proj_destroy(bound);

    // Swaps apply where flags leave a side in its own order: 5179 is (northing, easting).
    auto t = CRSTransformer::make2D(crs("EPSG:4326"), crs("EPSG:5179"), true, 0, 0, 0, 0);
    double a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(t->forward2D(a, b, kEastNorth, 127.0, 37.5));
    ASSERT_TRUE(t->forward2D(c, d, 0, 37.5, 127.0));
    EXPECT_NEAR(a, d, 1e-9);
    EXPECT_NEAR(b, c, 1e-9);
    EXPECT_NEAR(a, 955982.0, 1000.0); // easting of UTM-K near 127 E
}

TEST(CRSTransformer, FailedPointLeavesOutputs) {
    auto t = CRSTransformer::make2D(crs("EPSG:4326"), crs("EPSG:3857"), true, 0, 0, 0, 0);
    double x = 7, y = 8;
    EXPECT_FALSE(t->forward2D(x, y, kEastNorth, 0.0, 95.0));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    double z = 9;
    EXPECT_FALSE(t->forward3D(x, y, z, kEastNorth, 0.0, 95.0, 0.0));
    EXPECT_EQ(z, 9);
}

// A geographic side takes longitudes within 180 degrees and latitudes within 90, in both directions; PROJ would
// wrap 1e308 degrees to -180 on the way back from UTM.
TEST(CRSTransformer, GeographicPositionsOutsideTheirDomainDoNotConvert) {
    auto utm = CRSTransformer::make2D(crs("EPSG:32652"), crs("OGC:CRS84"), true, 350000, 4150000, 0, 0);
    auto mercator = CRSTransformer::make2D(crs("EPSG:4326"), crs("EPSG:3857"), true, 0, 0, 0, 0);
    ASSERT_TRUE(utm->valid());
    ASSERT_TRUE(mercator->valid());
    struct Case {
        double lon, lat;
        bool converts;
    };
    const Case cases[] = {{127.0, 37.5, true},   {180.0, 0.0, true},    {-180.0, -60.0, true}, {1e308, 37.0, false},
                          {-1e308, 37.0, false}, {127.0, 1e308, false}, {181.0, 0.0, false},   {127.0, -90.5, false}};
    for (const Case& c : cases) {
        double x = 0, y = 0, z = 0;
        EXPECT_EQ(utm->inverse2D(x, y, kEastNorth, c.lon, c.lat), c.converts) << c.lon << " " << c.lat;
        EXPECT_EQ(utm->inverse3D(x, y, z, kEastNorth, c.lon, c.lat, 0.0), c.converts) << c.lon << " " << c.lat;
        EXPECT_EQ(mercator->forward2D(x, y, kEastNorth, c.lon, c.lat), c.converts) << c.lon << " " << c.lat;
        // EPSG:4326 in its own order: latitude first.
        EXPECT_EQ(mercator->forward2D(x, y, 0, c.lat, c.lon), c.converts) << c.lon << " " << c.lat;
    }
}

TEST(CRSTransformer, FailedInitializationTransformsNothing) {
    struct Case {
        const char* key;
        const char* definition;
        int kind;
    };
    const Case cases[] = {
        {"TEST:garbage", "+proj=nonsense +type=crs", 0},
        {"TEST:grid-path", "+proj=longlat +ellps=WGS84 +nadgrids=/usr/share/proj/BETA2007.gsb +type=crs", 0},
        {"TEST:grid-parent", "+proj=longlat +ellps=WGS84 +nadgrids=@../grids/x.gsb +type=crs", 0},
        {"TEST:wkt-path", "GEOGCRS[\"x\",PARAMETERFILE[\"g\",\"/etc/passwd\"]]", 0},
        {"TEST:frame-not-pipeline", "EPSG:4326", 1},
    };
    for (const Case& c : cases) {
        const CRS* custom = CRSCatalog::append(c.key, c.definition, c.kind);
        auto t = CRSTransformer::make2D(custom, crs("EPSG:3857"), true, 0, 0, 0, 0);
        EXPECT_FALSE(t->valid()) << c.key;
        double x = 1, y = 2;
        EXPECT_FALSE(t->forward2D(x, y, kEastNorth, 10.0, 20.0)) << c.key;
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 2);
    }
    EXPECT_FALSE(CRSTransformer::make2D(nullptr, crs("EPSG:3857"), true, 0, 0, 0, 0)->valid());
    // A frame origin beyond the pole has no geocentric position.
    EXPECT_FALSE(CRSTransformer::make3D(crs("ENU"), crs("EPSG:4326"), true, 127.0, 95.0, 0, 0, 0, 0)->valid());

    // A custom PROJ string that names no file works, on a context of its own as well.
    const CRS* custom = CRSCatalog::append("TEST:utm52", "+proj=utm +zone=52 +datum=WGS84 +type=crs", 0);
    auto t = CRSTransformer::make2D(crs("EPSG:32652"), custom, false, 0, 0, 0, 0);
    ASSERT_TRUE(t->valid());
    double x = 0, y = 0;
    ASSERT_TRUE(t->forward2D(x, y, kEastNorth, 300000.0, 4000000.0));
    EXPECT_NEAR(x, 300000.0, 1e-6);
    EXPECT_NEAR(y, 4000000.0, 1e-6);
}

TEST(CRSTransformer, DefinitionTemplates) {
    const double v[6] = {1.5, -2.25, 3.0, 4.0, 5.0, 6.0};
    EXPECT_EQ(Tulm::Coord::formatDefinition("+X_0=%f +Y_0=%f +Z_0=%f", v, 6),
              "+X_0=1.500000 +Y_0=-2.250000 +Z_0=3.000000");
    // Nothing but "%f" is interpreted, and no more than the values given are put in.
    EXPECT_EQ(Tulm::Coord::formatDefinition("%s %n %d %f", v, 6), "%s %n %d 1.500000");
    EXPECT_EQ(Tulm::Coord::formatDefinition("%f%f%f%f%f%f%f", v, 6),
              "1.500000-2.2500003.0000004.0000005.0000006.000000%f");
    // Long definitions are not cut.
    const std::string longText(1000, 'a');
    EXPECT_EQ(Tulm::Coord::formatDefinition(longText, v, 6), longText);

    EXPECT_FALSE(Tulm::Coord::definitionNamesFile("EPSG:4326"));
    EXPECT_FALSE(Tulm::Coord::definitionNamesFile(crs("ENU")->definition));
    EXPECT_FALSE(Tulm::Coord::definitionNamesFile("ID[\"EPSG\",4326,URI[\"http://www.opengis.net/def\"]]"));
    EXPECT_TRUE(Tulm::Coord::definitionNamesFile("+init=/tmp/epsg:4326"));
    EXPECT_TRUE(Tulm::Coord::definitionNamesFile("+geoidgrids=./egm.tif"));
    EXPECT_TRUE(Tulm::Coord::definitionNamesFile("+nadgrids=a.gsb,~/b.gsb"));
    // Bare grid names are looked up in PROJ's folder only; a name that climbs out of it is a path.
    EXPECT_FALSE(Tulm::Coord::definitionNamesFile("+proj=longlat +ellps=bessel +nadgrids=BETA2007.gsb +type=crs"));
    EXPECT_TRUE(Tulm::Coord::definitionNamesFile("+nadgrids=x/../../../etc/passwd"));
}

// Definitions as project files carry them: PROJ strings, and WKT and PROJJSON that PROJ itself writes.
TEST(CRSTransformer, DefinitionsNamingFilesByPathAreRefused) {
    PJ_CONTEXT* ctx = ProjDatabase::sharedContext();
    ASSERT_NE(ctx, nullptr);
    const auto exported = [ctx](const char* source, bool json) {
        PJ* pj = proj_create(ctx, source);
        const char* text = nullptr;
        if (pj)
            text = json ? proj_as_projjson(ctx, pj, nullptr) : proj_as_wkt(ctx, pj, PJ_WKT2_2019, nullptr);
        std::string out = text ? text : "";
        proj_destroy(pj);
        return out;
    };
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const char* bound = "+proj=longlat +ellps=bessel +nadgrids=BETA2007.gsb +type=crs";
    const std::string utmWkt = exported("EPSG:32651", false);
    const std::string utmJson = exported("EPSG:32651", true);
    const std::string boundWkt = exported(bound, false);
    const std::string boundJson = exported(bound, true);
    // CRS names hold " / "; the grid is a quoted bare name.
    ASSERT_NE(utmWkt.find("WGS 84 / UTM zone 51N"), std::string::npos);
    ASSERT_NE(utmJson.find("WGS 84 / UTM zone 51N"), std::string::npos);
    ASSERT_NE(boundWkt.find("\"BETA2007.gsb\""), std::string::npos);
    ASSERT_NE(boundJson.find("\"BETA2007.gsb\""), std::string::npos);
    const std::string wktByPath = replaced(boundWkt, "\"BETA2007.gsb\"", "\"/tmp/BETA2007.gsb\"");

    struct Case {
        std::string definition;
        bool namesFile;
    };
    const Case cases[] = {
        {"+proj=longlat +datum=WGS84 +nadgrids=@null +type=crs", false},
        {"+proj=longlat +ellps=clrk66 +nadgrids=@conus,@ntv2_0.gsb,@null +type=crs", false},
        {"+init=epsg:4326", false},
        {"+init=ITRF2014:ITRF2008", false},
        {utmWkt, false},
        {utmJson, false},
        {boundWkt, false},
        {boundJson, false},
        {"+proj=longlat +ellps=bessel +nadgrids=/tmp/BETA2007.gsb +type=crs", true},
        {"+nadgrids=@null,/tmp/x.gsb", true},
        {"+nadgrids=@/tmp/x.gsb", true},
        {"+nadgrids=\"/tmp/a b.gsb\"", true},
        {"+geoidgrids=../../egm96_15.gtx", true},
        {"+nadgrids=x/..", true},
        {"+proj=pipeline +step +proj=hgridshift +grids=C:/grids/x.tif", true},
        {"+proj=pipeline +step +proj=vgridshift +grids=/tmp/g.tif +multiplier=1", true},
        {wktByPath, true},
        {replaced(boundWkt, "\"BETA2007.gsb\"", "\"../BETA2007.gsb\""), true},
        {replaced(boundJson, "\"BETA2007.gsb\"", "\"/tmp/BETA2007.gsb\""), true},
        // JSON escapes of "/".
        {replaced(boundJson, "\"BETA2007.gsb\"", "\"\\/tmp\\/BETA2007.gsb\""), true},
        {replaced(boundJson, "\"BETA2007.gsb\"", "\"\\u002ftmp\\u002FBETA2007.gsb\""), true},
        {replaced(boundJson, "\"BETA2007.gsb\"", "\"x\\/..\\/..\\/BETA2007.gsb\""), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tulm::Coord::definitionNamesFile(c.definition), c.namesFile) << c.definition;

    // A refused definition makes no transformer and says why; the ones PROJ wrote work.
    const CRS* wgs84 = crs("EPSG:4326");
    {
        CapturedLog log;
        const CRS* byPath = CRSCatalog::append("TEST:byPath", wktByPath, 0);
        EXPECT_FALSE(CRSTransformer::make2D(wgs84, byPath, true, 0, 0, 0, 0)->valid());
        EXPECT_TRUE(log.saw("CRSTransformer::initialize() -> definition names a file : BOUNDCRS["));
    }
    for (const std::string& definition : {utmWkt, utmJson, boundWkt}) {
        const CRS* custom = CRSCatalog::append("TEST:exported", definition, 0);
        EXPECT_TRUE(CRSTransformer::make2D(wgs84, custom, true, 0, 0, 0, 0)->valid()) << definition;
    }
}

namespace {

struct Point3 {
    double a, b, c;
};

// Runs cs2cs from Debian's proj-bin on the points; empty when it cannot run.
std::vector<Point3> runCs2cs(const char* from, const char* to, const std::vector<Point3>& points) {
    char dir[] = "/tmp/velmora-cs2cs-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string input = std::string(dir) + "/in.txt";
    {
        std::ofstream out(input);
        out.precision(17);
        for (const Point3& p : points)
            out << p.a << ' ' << p.b << ' ' << p.c << '\n';
    }
    const std::string command = std::string("cs2cs -f %.10f ") + from + " " + to + " < " + input;
    std::vector<Point3> result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe)) {
            Point3 p{};
            if (std::sscanf(line, "%lf %lf %lf", &p.a, &p.b, &p.c) == 3)
                result.push_back(p);
        }
        pclose(pipe);
    }
    std::remove(input.c_str());
    rmdir(dir);
    return result;
}

} // namespace

// 1,000 random points per pair, against PROJ's own command-line tool on the same database. The last four pairs
// shift datums through the grids of Debian's proj-data (Germany, Switzerland, France, New Zealand), which PROJ
// reads from its folder; without them they are off by metres.
TEST(CRSTransformer, AgreesWithCs2cs) {
    if (access("/usr/bin/cs2cs", X_OK) != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    struct Case {
        const char* from;
        const char* to;
        double lonMin, lonMax, latMin, latMax;
    };
    const Case cases[] = {
        {"EPSG:4326", "EPSG:3857", -180, 180, -85, 85}, {"EPSG:4326", "EPSG:5179", 124, 132, 33, 39},
        {"EPSG:4326", "EPSG:5178", 124, 132, 33, 39},   {"EPSG:4326", "EPSG:32652", 126, 132, 30, 45},
        {"EPSG:4326", "EPSG:31467", 6, 15, 47.5, 55},   {"EPSG:4326", "EPSG:21781", 6.1, 10.4, 45.9, 47.7},
        {"EPSG:4326", "EPSG:27572", -4.5, 8, 42.5, 51}, {"EPSG:4326", "EPSG:27200", 167, 178, -47, -35},
    };
    std::mt19937 random(20240917);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> lon(c.lonMin, c.lonMax), lat(c.latMin, c.latMax);
        std::vector<Point3> points(1000);
        for (Point3& p : points)
            p = {lat(random), lon(random), 0.0}; // EPSG:4326 order
        const std::vector<Point3> expected = runCs2cs(c.from, c.to, points);
        ASSERT_EQ(expected.size(), points.size()) << c.to;
        auto t = CRSTransformer::make2D(crs(c.from), crs(c.to), true, 0, 0, 0, 0);
        ASSERT_TRUE(t->valid());
        for (size_t i = 0; i < points.size(); ++i) {
            // Both in the CRSs' own axis order, as cs2cs reads and writes them.
            double a = 0, b = 0;
            ASSERT_TRUE(t->forward2D(a, b, 0, points[i].a, points[i].b));
            ASSERT_NEAR(a, expected[i].a, 1e-6) << c.to << " point " << i;
            ASSERT_NEAR(b, expected[i].b, 1e-6) << c.to << " point " << i;
        }
    }
}
