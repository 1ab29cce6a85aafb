// The map follows the editor: nothing before the map view is switched on; then the current base map reaches the
// tilemap node once its style has loaded, with the project's CRS as the origin's level-13 cell and a conversion
// into the scene (checked with cs2cs), again when the source, the CRS or the origin changes, and a source that
// cannot load is told in a toast.
#include "Cs2csOracle.h"
#include "ScratchFolder.h"
#include "TestServer.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/document/Project.h"
#include "studio/document/SharedContext.h"
#include "studio/tiles/MapServerSettings.h"
#include "studio/tiles/TilemapSync.h"

#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/UI/Toasts.h"
#include "tile-server/TileServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using Tulm::TilemapSource;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::TilemapSync;
using Tulm::Studio::IntegrationUI::Project;

namespace {

class TilemapSyncFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tiles.attach(server.server);
        ASSERT_TRUE(server.start());
        saved = TilemapSource::settings();
        TilemapSource::Settings settings;
        settings.baseUrl = server.url();
        settings.cacheFolder = (scratch.path() / "tiles").string();
        TilemapSource::configure(settings);
        TilemapSource::sources().clear();
        TilemapSource::setCurrent(nullptr);
        TilemapSync::instance().reset();
        project = new Project();
        map = Tulm::Tilemap::create(sharedContext());
        map->flags &= ~Tulm::Base::ACTIVE;
        global->project = project;
        global->tilemap = map;
    }
    void TearDown() override {
        TilemapSource::waitForLoads(std::chrono::seconds(10));
        global->project = nullptr;
        global->tilemap = nullptr;
        TilemapSync::instance().reset();
        sharedContext()->destroy(map);
        Project::dispose(project);
        TilemapSource::sources().clear();
        TilemapSource::setCurrent(nullptr);
        TilemapSource::configure(saved);
    }
    // One frame of the editor after the loads under way have finished.
    void frame() {
        TilemapSource::waitForLoads(std::chrono::seconds(10));
        TilemapSync::instance().update(*global);
    }
    // Whether the node was handed a source since the last call: its tree starts anew.
    bool handedOver() {
        const bool handed = map->tree().reloading();
        map->tree().update(Tulm::TileTree::Camera{});
        return handed;
    }

    GlobalContext* global = GlobalContext::Instance();
    velmoratest::TestServer server;
    Tulm::TileServer::Server tiles;
    ScratchFolder scratch;
    TilemapSource::Settings saved;
    Project* project = nullptr;
    Tulm::Tilemap* map = nullptr;
};

} // namespace

TEST_F(TilemapSyncFixture, TheCurrentBaseMapReachesTheNodeOnceTheMapIsShown) {
    frame();
    EXPECT_TRUE(TilemapSource::sources().empty()) << "nothing before the map view is switched on";
    EXPECT_EQ(server.host.requestCount(), 0u);

    map->flags |= Tulm::Base::ACTIVE;
    TilemapSync::instance().update(*global);
    ASSERT_EQ(TilemapSource::sources().size(), 4u);
    frame();
    ASSERT_TRUE(map->source().usable());
    EXPECT_EQ(map->source().urlTemplate, server.url("/tiles/basic/%d/%d/%d.png"));
    EXPECT_TRUE(map->source().prefixKey.empty()) << "no CRS: the whole world";
    EXPECT_EQ(map->source().toScene, nullptr) << "in web-mercator metres";
    EXPECT_TRUE(handedOver());
    frame();
    EXPECT_FALSE(handedOver()) << "nothing changed";

    // Another source is handed over; so is a project CRS.
    TilemapSource::setCurrent(TilemapSource::find("vorda_terrain"));
    frame();
    EXPECT_TRUE(handedOver());
    EXPECT_EQ(map->source().maxZoom, 16);
    project->crs = Tulm::Coord::CRSCatalog::find("EPSG:5186");
    project->crsOffset = {198056.0, 0.0, -551885.0}; // east, altitude, -north
    frame();
    EXPECT_TRUE(handedOver());
    EXPECT_EQ(map->source().prefixKey.size(), 13u);
    ASSERT_NE(map->source().toScene, nullptr);
    ASSERT_NE(TilemapSync::instance().transformer(), nullptr);

    // The origin's longitude and latitude by cs2cs: its level-13 cell is the prefix, and the conversion takes it
    // to the scene's origin.
    const auto lonLat = cs2cs(scratch.path(), "EPSG:5186", "EPSG:4326", "551885 198056\n");
    ASSERT_EQ(lonLat.size(), 1u);
    std::string key;
    ASSERT_TRUE(TilemapSource::quadKey(map->source(), 13, key, lonLat[0].second, lonLat[0].first));
    EXPECT_EQ(map->source().prefixKey, key);
    double point[2] = {lonLat[0].second, lonLat[0].first};
    map->source().toScene(point, map->source().toSceneContext);
    // Within what cs2cs's six decimals of a degree hold: 0.11 m.
    EXPECT_NEAR(point[0], 0.0, 0.12);
    EXPECT_NEAR(point[1], 0.0, 0.12);

    // A new origin is handed over too; the node keeps the tiles' opacity.
    map->setOpacity(0.25f);
    project->crsOffset.x += 5000.0;
    frame();
    EXPECT_TRUE(handedOver());
    EXPECT_EQ(map->opacity(), 0.25f);
}

TEST_F(TilemapSyncFixture, ASourceThatCannotLoadIsToldOnceAndTriedAgainWhenPicked) {
    TilemapSource::Settings settings = TilemapSource::settings();
    settings.baseUrl = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort());
    TilemapSource::configure(settings);
    map->flags |= Tulm::Base::ACTIVE;
    TilemapSync::instance().update(*global);
    const size_t toasts = Tulm::Widgets::Toasts::queue().size();
    frame();
    frame();
    ASSERT_EQ(Tulm::Widgets::Toasts::queue().size(), toasts + 1) << "one toast";
    const auto toast = Tulm::Widgets::Toasts::queue().back();
    EXPECT_EQ(toast.level, Tulm::Studio::Notification::ERROR);
    EXPECT_NE(toast.message.find("VORDA - Basic"), std::string::npos) << toast.message;
    EXPECT_FALSE(map->source().usable()) << "no map rather than a stale one";

    // Picked again once the server is there, it loads and reaches the node.
    TilemapSource::sources()[0].styleUrl = server.url("/styles/basic@2x.json?fmt=png");
    TilemapSource::setCurrent(&TilemapSource::sources()[1]);
    TilemapSync::instance().update(*global);
    TilemapSource::setCurrent(&TilemapSource::sources()[0]);
    TilemapSync::instance().update(*global);
    frame();
    EXPECT_TRUE(map->source().usable());
    Tulm::Widgets::Toasts::remove(toast.id);
}

TEST(MapServerSettings, TheBaseUrlComesFromTheEnvironment) {
    {
        const ScopedEnv unset("VELMORA_MAP_SERVER_URL", nullptr);
        EXPECT_EQ(Tulm::Studio::MapServerSettings::baseUrl(), Tulm::Studio::MapServerSettings::DefaultBaseUrl);
    }
    const struct {
        const char* value;
        const char* url;
    } cases[] = {{"https://maps.example.org/", "https://maps.example.org"},
                 {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
                 {"http://maps.example.org", ""},
                 {"https://maps.example.org/styles", ""}};
    for (const auto& c : cases) {
        const ScopedEnv set("VELMORA_MAP_SERVER_URL", c.value);
        EXPECT_EQ(Tulm::Studio::MapServerSettings::baseUrl(), c.url) << c.value;
    }
}
