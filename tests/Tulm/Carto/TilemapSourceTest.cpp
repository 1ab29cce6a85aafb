// Base-map sources: style documents read into the tile code's record (templates, zoom rules, the refusals), the
// quadtree keys, and the four built-in sources loaded from the tile server without the main thread waiting.
#include "CapturedLog.h"
#include "TestServer.h"
#include "TileTestSupport.h"

#include "Tulm/Carto/TilemapSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using Tulm::TilemapSource;
using Tulm::TilemapSourceData;

namespace {

// Pastes the template and the further members into the JSON as they are, without escaping, so a
// case can put in whatever raw member it wants to try. The default member is there because a
// document without a format is refused.
std::string style(const std::string& tiles, const std::string& more = "\"format\": \"png\"") {
    return "{\"tiles\": [\"" + tiles + "\"], " + more + "}";
}

// The registry is process-wide: each test starts from an empty list over its own settings.
class TilemapSourceRegistry : public ::testing::Test {
protected:
    void SetUp() override { saved = TilemapSource::settings(); }
    void TearDown() override {
        // Loads still under way get up to five seconds to end before the list of their sources is
        // cleared.
        TilemapSource::waitForLoads(std::chrono::seconds(5));
        TilemapSource::sources().clear();
        // current() can point into the list just cleared, so it is reset as well.
        TilemapSource::setCurrent(nullptr);
        TilemapSource::configure(saved);
    }
    TilemapSource::Settings saved;
};

} // namespace

TEST(TilemapSource, ReadsTileTemplatesAndRefusesUnsafeOnes) {
    const struct {
        const char* tiles;
        const char* templateEnd; // null: refused
        // order[k] names the argument of tileUrl(column, row, level) that fills the k-th field: 0
        // is the column, 1 the row, 2 the level. "{z}/{x}/{y}" therefore reads as {2, 0, 1}.
        int32_t order[3];
    } cases[] = {
        {"https://maps.example.org/t/{z}/{x}/{y}.png", "/t/%d/%d/%d.png", {2, 0, 1}},
        {"https://maps.example.org/{x}/{y}/{z}", "/%d/%d/%d", {0, 1, 2}},
        {"http://127.0.0.1:9/a?y={y}&x={x}&z={z}", "/a?y=%d&x=%d&z=%d", {1, 0, 2}},
        // No placeholder: the default order, a template without fields.
        {"https://maps.example.org/world.png", "/world.png", {2, 0, 1}},
        // Four placeholders have three places to go: refused.
        {"https://maps.example.org/a?x={x}&y={y}&z={z}&s={x}", nullptr, {}},
        // A "%" would be read as a field of the template.
        {"https://maps.example.org/%2F/{z}/{x}/{y}.png", nullptr, {}},
        {"https://maps.example.org/%s/{z}/{x}/{y}.png", nullptr, {}},
        // Plain http only to this machine; no other scheme.
        {"http://maps.example.org/{z}/{x}/{y}.png", nullptr, {}},
        {"file:///etc/{z}/{x}/{y}", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tiles);
        TilemapSourceData record;
        std::string why;
        const bool read = TilemapSource::parseStyle(style(c.tiles), "vorda_basic", "/cache", record, why);
        ASSERT_EQ(read, c.templateEnd != nullptr) << why;
        if (!read) {
            continue;
        }
        const std::string end = c.templateEnd;
        // The table leaves out scheme and host, so only the tail is compared. With a template
        // shorter than that tail the subtraction below would wrap round and substr would throw.
        ASSERT_GE(record.urlTemplate.size(), end.size());
        EXPECT_EQ(record.urlTemplate.substr(record.urlTemplate.size() - end.size()), end);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(record.coordinateOrder[k], c.order[k]);
        }
        // The name is made of the folder, the id and the format handed to parseStyle. The ending
        // of the address plays no part: "/{x}/{y}/{z}" gets ".png" too.
        EXPECT_EQ(record.cacheNamePattern, "/cache/tile_vorda_basic_%d_%d_%d.png");
    }
}

// The deepest level is the smaller of maxzoom and limitzoom: 18 and 16 give 16, 18 and 20 give 18.
// With neither it is 21, and the shallowest level is 0 unless minzoom sets it.
TEST(TilemapSource, ReadsTheZoomRulesAndTheFormat) {
    const struct {
        // Raw JSON members, so that a case can also leave the format out or give it the wrong
        // type.
        const char* members;
        bool read;
        int32_t minZoom, maxZoom;
    } cases[] = {
        {"\"format\": \"png\", \"maxzoom\": 18, \"limitzoom\": 16", true, 0, 16},
        {"\"format\": \"png\", \"maxzoom\": 18, \"limitzoom\": 20", true, 0, 18},
        {"\"format\": \"png\"", true, 0, 21},
        {"\"format\": \"png\", \"minzoom\": 3, \"maxzoom\": 12", true, 3, 12},
        // Levels beyond the quadtree's 30 are bounded.
        {"\"format\": \"png\", \"maxzoom\": 1e12", true, 0, 30},
        {"\"format\": \"jpg80\"", true, 0, 21},
        // The format goes into the cache's file names: only a short word.
        {"\"format\": \"png/../../x\"", false, 0, 0},
        {"\"format\": \"../png\"", false, 0, 0},
        {"\"format\": \"PNG\"", false, 0, 0},
        {"\"format\": \"\"", false, 0, 0},
        {"\"format\": 5", false, 0, 0},
        {"\"maxzoom\": 18", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        TilemapSourceData record;
        std::string why;
        ASSERT_EQ(
            TilemapSource::parseStyle(style("https://t.example.org/{z}/{x}/{y}", c.members), "id", "/c", record, why),
            c.read)
            << why;
        // The zoom columns of refused cases are fillers: after a refusal the record is not looked
        // at.
        if (c.read) {
            EXPECT_EQ(record.minZoom, c.minZoom);
            EXPECT_EQ(record.maxZoom, c.maxZoom);
        }
    }
    // The last body has a usable format, so the number in place of a template is what gets it
    // refused.
    for (const char* body : {"", "not json", "[1, 2]", "{\"tiles\": []}", "{\"tiles\": [5], \"format\": \"png\"}"}) {
        TilemapSourceData record;
        std::string why;
        EXPECT_FALSE(TilemapSource::parseStyle(body, "id", "/c", record, why)) << body;
        EXPECT_FALSE(why.empty());
    }
}

TEST(TilemapSource, FillsTemplatesInTheirOrderWithoutCuttingThem) {
    TilemapSourceData record;
    record.urlTemplate = "https://t.example.org/%d/%d/%d.png";
    record.cacheNamePattern = "/c/tile_vorda_basic_%d_%d_%d.png";
    // Order (2, 0, 1): level, column, row.
    EXPECT_EQ(record.tileUrl(5, 9, 4), "https://t.example.org/4/5/9.png");
    // The file name takes the numbers in the same order as the address: column 5, row 9 and level
    // 4 become 4_5_9. Three different numbers make any swap visible.
    EXPECT_EQ(record.cachePath(5, 9, 4), "/c/tile_vorda_basic_4_5_9.png");
    // A deep cache folder: the whole name, never 255 characters of it.
    record.cacheNamePattern = "/" + std::string(300, 'd') + "/tile_%d_%d_%d.png";
    // The expected path has 316 characters, 301 for the folder and 15 for the name with its slash.
    EXPECT_EQ(record.cachePath(1, 2, 3), "/" + std::string(300, 'd') + "/tile_3_1_2.png");
}

// Each level adds one digit, the coarsest first: the column's bit plus twice the row's bit, with
// rows counted from the north. At level 2, 90 E 45 S lies in column 3 (binary 11) and row 2
// (binary 10), giving 1 + 2 = 3 and then 1 + 0 = 1, so "31". The point (0, 0) is a corner of four
// cells and belongs to the south-eastern one, hence its leading 3.
TEST(TilemapSource, QuadKeys) {
    const TilemapSourceData world;
    const struct {
        int32_t level;
        double longitude, latitude;
        bool inside;
        const char* key;
    } cases[] = {
        {13, 0.0, 0.0, true, "3000000000000"},
        {1, 0.0, 0.0, true, "3"},
        {1, -90.0, 45.0, true, "0"},
        {1, 90.0, 45.0, true, "1"},
        {2, 90.0, -45.0, true, "31"},
        {3, 179.9, 80.0, true, "111"},
        // North of the plane, which ends near 85.0511 degrees; east and west of it.
        {13, 0.0, 86.0, false, ""},
        {13, 0.0, -86.0, false, ""},
        {13, 180.5, 0.0, false, ""},
        {13, -180.5, 0.0, false, ""},
        {13, 0.0, 90.0, false, ""},
        {31, 0.0, 0.0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.longitude << " " << c.latitude);
        // Filled beforehand, so that a refused call that touches the key is noticed.
        std::string key = "unchanged";
        EXPECT_EQ(TilemapSource::quadKey(world, c.level, key, c.longitude, c.latitude), c.inside);
        EXPECT_EQ(key, c.inside ? c.key : "unchanged");
    }
    // Both calls below return true without writing a digit, so true alone does not mean that the
    // key was made for this point.
    std::string key = "kept";
    EXPECT_TRUE(TilemapSource::quadKey(world, 0, key, 10.0, 10.0));
    EXPECT_EQ(key, "kept") << "level 0 leaves the key as it was";
    EXPECT_TRUE(TilemapSource::quadKey(world, -1, key, 10.0, 10.0));
    EXPECT_EQ(key, "") << "a negative level empties it";
}

TEST_F(TilemapSourceRegistry, TheBuiltInSourcesLoadFromTheServerOnce) {
    tiletest::ServedTiles served;
    ASSERT_TRUE(served.start());
    TilemapSource::Settings settings;
    settings.baseUrl = served.server.url();
    settings.cacheFolder = served.cacheFolder();
    // The settings have to be in place before initializeDefaults(), which lists the sources and
    // starts loading them from the base address.
    TilemapSource::configure(settings);
    ASSERT_TRUE(TilemapSource::initializeDefaults());
    ASSERT_EQ(TilemapSource::sources().size(), 4u);
    // With nothing chosen before, the first source becomes the current one. Addresses are
    // compared: current() points into the list, not at a copy.
    EXPECT_EQ(TilemapSource::current(), &TilemapSource::sources().front());
    ASSERT_TRUE(TilemapSource::waitForLoads(std::chrono::seconds(10)));
    const struct {
        const char* id;
        const char* label;
        int32_t maxZoom;
    } expected[] = {{"vorda_basic", "VORDA - Basic", 20},
                    {"vorda_dbasic", "VORDA - Dark", 20},
                    {"vorda_satellite", "VORDA - Satellite", 19},
                    {"vorda_terrain", "VORDA - Terrain", 16}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        TilemapSource* source = TilemapSource::find(e.id);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->label, e.label);
        // There is no data until the style document has been read. ASSERT, because the lines below
        // go through it.
        ASSERT_TRUE(source->data) << source->failure();
        EXPECT_EQ(source->data->maxZoom, e.maxZoom);
        EXPECT_EQ(source->data->cacheNamePattern, served.cacheFolder() + "/tile_" + e.id + "_%d_%d_%d.png");
        // Adding 6 steps over "vorda_", so "vorda_basic" asks for "/tiles/basic/3/1/2.png": level
        // 3, column 1, row 2.
        EXPECT_EQ(source->data->tileUrl(1, 2, 3), served.server.url("/tiles/") + (e.id + 6) + "/3/1/2.png");
    }
    // Masked to the permission bits, the folder's mode must be 0700: everything for its owner,
    // nothing for group or others.
    EXPECT_EQ(std::filesystem::status(served.cacheFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Loaded once: a second load asks nothing.
    const size_t asked = served.server.host.requestCount();
    // On a loaded source load() returns true and starts nothing, so loading() stays false and the
    // server's count does not move.
    EXPECT_TRUE(TilemapSource::sources().front().load());
    EXPECT_FALSE(TilemapSource::sources().front().loading());
    EXPECT_EQ(served.server.host.requestCount(), asked);
    EXPECT_EQ(TilemapSource::find("nothing"), nullptr);
}

TEST_F(TilemapSourceRegistry, AFailedLoadIsToldAndTriedAgainLater) {
    CapturedLog log;
    tiletest::ServedTiles served;
    TilemapSource::Settings settings;
    // The server is not started yet and only lends its cache folder. The base address names a
    // closed port, so the loads fail when they try to connect.
    settings.baseUrl = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort());
    settings.cacheFolder = served.cacheFolder();
    TilemapSource::configure(settings);
    TilemapSource::initializeDefaults();
    ASSERT_TRUE(TilemapSource::waitForLoads(std::chrono::seconds(10)));
    TilemapSource& basic = TilemapSource::sources().front();
    EXPECT_FALSE(basic.data);
    EXPECT_FALSE(basic.loading());
    EXPECT_NE(basic.failure().find("failed to retrieve tilejson format at http://127.0.0.1:"), std::string::npos);
    EXPECT_TRUE(log.saw("[WARN] TilemapSource::load() -> failed to retrieve tilejson format at"));
    EXPECT_EQ(TilemapSource::current(), &basic) << "the source stays listed";

    // The server answers now, with a document the tile code must not use, then with a usable one.
    std::string body = style("https://t.example.org/{z}/{x}/{y}", "\"format\": \"../../png\"");
    // The handler is added before start() and holds the body by reference, so a text assigned
    // later is what the next request gets. The assignment below comes after waitForLoads(), when
    // no load is reading the string.
    served.server.server.Get("/bad.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json");
    });
    ASSERT_TRUE(served.start());
    basic.styleUrl = served.server.url("/bad.json");
    // False means that there is no data yet; how the load ended is looked at only after the wait.
    EXPECT_FALSE(basic.load());
    ASSERT_TRUE(TilemapSource::waitForLoads(std::chrono::seconds(10)));
    EXPECT_FALSE(basic.data);
    // A document that arrives but is refused by the style rules ends like a failed connection: no
    // data, and the reason in failure().
    EXPECT_NE(basic.failure().find("not a usable style, no usable \"format\""), std::string::npos) << basic.failure();
    body = style("https://t.example.org/{z}/{x}/{y}");
    basic.load();
    ASSERT_TRUE(TilemapSource::waitForLoads(std::chrono::seconds(10)));
    // A failure is not final: the same source can load again, and success clears the old reason.
    EXPECT_TRUE(basic.data) << basic.failure();
    EXPECT_TRUE(basic.failure().empty());
}

TEST_F(TilemapSourceRegistry, AStalledServerHoldsUpNoFrame) {
    tiletest::ServedTiles served;
    // Requests below /stalled are accepted and then held without an answer until the host is
    // stopped. The base address set below lies under that path, so the style requests run into it.
    served.server.server.Get(R"(/stalled/.*)",
                             [&](const httplib::Request&, httplib::Response&) { served.server.host.hold(); });
    ASSERT_TRUE(served.start());
    TilemapSource::Settings settings;
    settings.baseUrl = served.server.url("/stalled");
    settings.cacheFolder = served.cacheFolder();
    TilemapSource::configure(settings);
    // The clock starts before initializeDefaults(), so a wait in there counts as much as one in
    // the ten polls.
    const auto start = std::chrono::steady_clock::now();
    TilemapSource::initializeDefaults();
    for (int frame = 0; frame < 10; ++frame) {
        TilemapSource::poll();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(TilemapSource::sources().front().loading());
    // With loads still open, waitForLoads() gives up at its time limit and returns false.
    EXPECT_FALSE(TilemapSource::waitForLoads(std::chrono::milliseconds(50)));
    // The server lets go: the loads end, as failures.
    served.server.host.stop();
    // The loads have to end here, while the server and its handler still exist; TearDown() runs
    // after both are gone.
    ASSERT_TRUE(TilemapSource::waitForLoads(std::chrono::seconds(10)));
    EXPECT_FALSE(TilemapSource::sources().front().data);
}
