// The tilemap node drawn under Xvfb through a screen of its own, with tiles from the tile server in process: the
// cell under a camera looking straight down shows that cell's colour, an opacity reaches the ready tiles in the
// next frame, refresh blanks the map and brings it back from the cache, and far from the origin the tiles' edges
// land where the doubles put them.
#include "SharedContext.h"
#include "TileTestSupport.h"

#include "Tulm/Carto/Srgb.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Core/Context.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <filament/View.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace filament::math;
using Tulm::TilemapSourceData;

namespace {

constexpr uint32_t kSize = 64;

// The column and row of the level-`level` cell under a scene point (web-mercator metres, north towards -z).
std::array<int64_t, 2> cellUnder(double x, double z, int level) {
    const double n = std::ldexp(1.0, level);
    const double north = -z;
    return {int64_t(std::floor((x + TilemapSourceData::WorldX) / (2 * TilemapSourceData::WorldX) * n)),
            int64_t(std::floor((TilemapSourceData::WorldY - north) / (2 * TilemapSourceData::WorldY) * n))};
}

// The byte a tile texel of sRGB `value` becomes in a view without post-processing (linear output), times `k`.
int shown(uint8_t value, float k = 1.0f) {
    return int(std::lround(Tulm::Carto::Srgb::toLinear(value / 255.0f) * k * 255.0f));
}

class TilemapGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (!context->getEngine()) {
            return;
        }
        installCartoServices(*context);
        filament::Engine* engine = context->getEngine();
        swapChain = engine->createSwapChain(kSize, kSize, filament::SwapChain::CONFIG_READABLE);
        renderer = engine->createRenderer();
        renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});
    }
    static void TearDownTestSuite() {
        if (context->getEngine()) {
            context->getEngine()->destroy(renderer);
            context->getEngine()->destroy(swapChain);
        }
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, kSize, kSize);
        screen->getView()->setPostProcessingEnabled(false);
        map = Tulm::Tilemap::create(context);
        map->setParent(screen->getScene()->getRoot());
    }
    void TearDown() override {
        if (context->getEngine()) {
            context->destroy(map);
            context->destroy(screen);
        }
    }

    // Straight down from `height` over (x, z), north up, `fov` degrees across.
    void lookDown(double x, double z, double height, double fov) {
        screen->getCamera()->getCamera()->setProjection(fov, 1.0, 0.5, 10000.0, filament::Camera::Fov::HORIZONTAL);
        mat4 model;
        model[0] = double4(1, 0, 0, 0);
        model[1] = double4(0, 0, -1, 0);
        model[2] = double4(0, 1, 0, 0);
        model[3] = double4(x, height, z, 1);
        screen->getCamera()->setModelMatrix(model);
    }
    // One frame's scene preparation, the node's frame ended first as the frame driver does.
    void prepare() {
        map->endFrame();
        screen->prepare();
    }
    // Frames until every selected tile is ready.
    bool loaded() {
        for (int frame = 0; frame < 2000; ++frame) {
            prepare();
            context->getEngine()->flushAndWait();
            if (tiletest::allReady(map->tree()) && map->renderableCount() == map->tree().selectedCount()) {
                prepare();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<uint8_t> picture() {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(readFrame(context->getEngine(), renderer, swapChain, screen->getView(), kSize, kSize, pixels));
        return bottomRowFirst(pixels, kSize, kSize);
    }
    static const uint8_t* at(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
        return &pixels[(size_t(y) * kSize + x) * 4];
    }
    static void expectColour(const uint8_t* p, const std::array<uint8_t, 3>& rgb, float k) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(int(p[c]), shown(rgb[size_t(c)], k), 6) << "channel " << c;
        }
    }

    static inline Tulm::Context* context = nullptr;
    static inline filament::SwapChain* swapChain = nullptr;
    static inline filament::Renderer* renderer = nullptr;
    Tulm::Screen* screen = nullptr;
    Tulm::Tilemap* map = nullptr;
};

} // namespace

TEST_F(TilemapGL, TheCellUnderTheCameraShowsItsColourAndTakesOpacityAndRefresh) {
    tiletest::ServedTiles served;
    ASSERT_TRUE(served.start());
    map->setSource(served.record("/tiles/basic/%d/%d/%d.png", 17), false);
    // A level-17 cell is 306 m wide: from 100 m up, the view's 115 m lie inside the cell of its centre.
    const double x = 150.0, z = -150.0;
    lookDown(x, z, 100.0, 60.0);
    ASSERT_TRUE(loaded());
    const auto cell = cellUnder(x, z, 17);
    const auto rgb = Tulm::TileServer::Server::tileColor("basic", 17, cell[0], cell[1]);
    std::vector<uint8_t> pixels = picture();
    expectColour(at(pixels, kSize / 2, kSize / 2), rgb, 1.0f);
    expectColour(at(pixels, 4, kSize - 4), rgb, 1.0f);

    // Half opacity reaches the ready tiles in the next frame: half the colour over the black clear.
    map->setOpacity(0.5f);
    prepare();
    pixels = picture();
    expectColour(at(pixels, kSize / 2, kSize / 2), rgb, 0.5f);
    map->setOpacity(1.0f);

    // Refresh: blank at once, then the same tiles again from the cache.
    const size_t asked = served.server.host.requestCount();
    map->refresh();
    prepare();
    pixels = picture();
    EXPECT_LT(int(at(pixels, kSize / 2, kSize / 2)[0]) + at(pixels, kSize / 2, kSize / 2)[1], 8) << "blank";
    ASSERT_TRUE(loaded());
    pixels = picture();
    expectColour(at(pixels, kSize / 2, kSize / 2), rgb, 1.0f);
    EXPECT_EQ(served.server.host.requestCount(), asked);
}

// 15,000 km east of the origin the tiles' centres are beyond what floats hold to the metre: each tile entity is
// placed relative to the render origin the scene moves near the camera, so the edge between two level-20 cells
// lands on the pixel the doubles give.
TEST_F(TilemapGL, TilesFarFromTheOriginMeetWhereTheDoublesPutThem) {
    tiletest::ServedTiles served;
    ASSERT_TRUE(served.start());
    map->setSource(served.record("/tiles/basic/%d/%d/%d.png", 20), false);
    const double cellWidth = 2 * TilemapSourceData::WorldX / std::ldexp(1.0, 20);
    const double edge =
        -TilemapSourceData::WorldX + std::round((1.5e7 + TilemapSourceData::WorldX) / cellWidth) * cellWidth;
    const double offset = 3.3, z = -4.0e6, height = 20.0, fov = 90.0;
    lookDown(edge + offset, z, height, fov);
    ASSERT_TRUE(loaded());
    EXPECT_NE(screen->getScene()->getRoot()->getRenderOrigin(), double3(0.0)) << "the tree was re-based";
    const std::vector<uint8_t> pixels = picture();
    const double pixelsPerMetre = (kSize / 2.0) / (height * std::tan(fov * M_PI / 360.0));
    const double expectedEdge = kSize / 2.0 - offset * pixelsPerMetre;
    const auto west = cellUnder(edge - 1.0, z, 20), east = cellUnder(edge + 1.0, z, 20);
    ASSERT_EQ(east[0], west[0] + 1);
    const auto westColour = Tulm::TileServer::Server::tileColor("basic", 20, west[0], west[1]);
    const uint8_t* row = at(pixels, 0, kSize / 2);
    int westColumns = 0;
    for (uint32_t column = 0; column < kSize; ++column) {
        const uint8_t* p = row + column * 4;
        westColumns += std::abs(int(p[0]) - shown(westColour[0])) <= 6 &&
                       std::abs(int(p[1]) - shown(westColour[1])) <= 6 &&
                       std::abs(int(p[2]) - shown(westColour[2])) <= 6;
    }
    EXPECT_NEAR(westColumns, expectedEdge, 1.0);
}
