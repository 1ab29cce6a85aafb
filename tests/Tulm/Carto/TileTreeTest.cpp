// The tile tree's selection on the no-op back end: cells from keys and their boxes (through a project's CRS
// against cs2cs), the target level, which cells the traversal keeps, the pools and the opacity.
#include "Cs2csOracle.h"
#include "ScratchFolder.h"
#include "SharedContext.h"
#include "TileTestSupport.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/TileTreePool.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using Tulm::Tile;
using Tulm::TilemapSourceData;
using Tulm::TileTree;

namespace {

constexpr double kWorld = 2 * TilemapSourceData::WorldX;

// A record whose tiles nobody serves: the selection runs, the loads fail.
TilemapSourceData unserved(int32_t maxZoom = 20) {
    static ScratchFolder cache;
    TilemapSourceData record;
    record.urlTemplate = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort()) + "/%d/%d/%d.png";
    record.cacheNamePattern = (cache.path() / "tile_%d_%d_%d.png").string();
    record.maxZoom = maxZoom;
    return record;
}

// The orbit distance that gives `level` over the whole plane.
double distanceFor(int level) {
    return kWorld / (std::ldexp(1.0, level) * 1.5 * TileTree::ViewWidthPerDistance * 0.125);
}

// Straight down from far enough to see the whole plane, with the orbit distance of `level`.
TileTree::Camera wholeWorld(int level) {
    return tiletest::topDown(3e7, 1e9, 0.0, 0.0, level < 0 ? 0.0 : distanceFor(level));
}

} // namespace

TEST(TileTree, CellsFromKeys) {
    TileTree tree(sharedContext(), nullptr);
    Tile tile(sharedContext(), &tree);
    const struct {
        const char* key;
        bool read;
        int32_t x, y, level;
    } cases[] = {
        {"", true, 0, 0, 0},
        {"0", true, 0, 0, 1},
        {"1", true, 1, 0, 1},
        {"2", true, 0, 1, 1},
        {"3", true, 1, 1, 1},
        {"3000000000000", true, 4096, 4096, 13},
        {"0123", true, 0b0101, 0b0011, 4},
        {"0124", false, 0, 0, 0},
        {"x", false, 0, 0, 0},
        {"000000000000000000000000000000", true, 0, 0, 30},
        {"0000000000000000000000000000000", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        tile.reset();
        EXPECT_EQ(tile.setKey(c.key), c.read);
        if (c.read) {
            EXPECT_EQ(tile.x, c.x);
            EXPECT_EQ(tile.y, c.y);
            EXPECT_EQ(tile.level, c.level);
            EXPECT_EQ(tile.state(), Tile::PLACED);
        } else {
            EXPECT_EQ(tile.state(), Tile::FREE) << "nothing changed";
        }
    }
    // Web-mercator metres without a conversion: the level-0 cell is the plane, north towards -z.
    ASSERT_TRUE(tile.setKey(""));
    EXPECT_NEAR(tile.centre.x, 0.0, 1e-6);
    EXPECT_NEAR(tile.centre.z, 0.0, 1e-6);
    EXPECT_NEAR(tile.halfExtents.x, TilemapSourceData::WorldX, 1e-6);
    EXPECT_NEAR(tile.halfExtents.z, TilemapSourceData::WorldY, 1e-3);
    EXPECT_EQ(tile.halfExtents.y, Tile::HalfHeight);
    ASSERT_TRUE(tile.setKey("1"));
    EXPECT_NEAR(tile.centre.x, TilemapSourceData::WorldX / 2, 1e-6);
    EXPECT_LT(tile.centre.z, 0.0) << "the north-east cell lies towards -z";
    EXPECT_NEAR(tile.corners[Tile::NORTH_EAST].x, TilemapSourceData::WorldX / 2, 1e-6);
    EXPECT_NEAR(tile.corners[Tile::SOUTH_WEST].z, tile.halfExtents.z, 1e-6);
    // The generation grows with every change of meaning.
    const uint32_t g = tile.generation;
    EXPECT_TRUE(tile.queue());
    EXPECT_FALSE(tile.queue()) << "only a placed tile queues";
    tile.reset();
    EXPECT_EQ(tile.generation, g + 2);
    EXPECT_EQ(tile.state(), Tile::FREE);
}

// The cells' corners through a project's CRS (EPSG:5186, origin near Seoul's city hall), as the editor converts
// them, land within a millimetre of cs2cs.
TEST(TileTree, CellBoxesThroughTheSceneConversionMatchCs2cs) {
    const Tulm::Coord::CRS* korea = Tulm::Coord::CRSCatalog::find("EPSG:5186");
    const Tulm::Coord::CRS* lonLat = Tulm::Coord::CRSCatalog::find("EPSG:4326");
    ASSERT_TRUE(korea && lonLat);
    const double originEast = 198056.0, originNorth = 551885.0;
    auto transformer =
        Tulm::Coord::CRSTransformer::make3D(korea, lonLat, true, originEast, originNorth, 0.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(transformer && transformer->valid());
    constexpr int flags = Tulm::Coord::CRSTransformer::SourceEastNorth | Tulm::Coord::CRSTransformer::TargetEastNorth;
    TilemapSourceData record = unserved();
    record.toSceneContext = transformer.get();
    record.toScene = [](double* p, void* context) {
        double e = NAN, n = NAN, h = 0.0;
        static_cast<Tulm::Coord::CRSTransformer*>(context)->inverse3D(e, n, h, flags, p[0], p[1], 0.0);
        p[0] = e;
        p[1] = n;
    };
    TileTree tree(sharedContext(), &record);
    Tile tile(sharedContext(), &tree);

    ScratchFolder folder;
    std::ostringstream lines;
    lines.precision(12);
    const int level = 16;
    const int32_t cellX = 55883, cellY = 25378; // holds the origin
    std::string key;
    for (int bit = level - 1; bit >= 0; --bit) {
        key += char('0' + ((cellX >> bit) & 1) + 2 * ((cellY >> bit) & 1));
    }
    ASSERT_TRUE(tile.setKey(key));
    const double t = std::ldexp(1.0, -level);
    const auto latitude = [&](double row) {
        return 90.0 - 360.0 / M_PI * std::atan(std::exp(-(0.5 - row * t) * 2.0 * M_PI));
    };
    const double west = (cellX * t - 0.5) * 360.0, east = ((cellX + 1) * t - 0.5) * 360.0;
    const double north = latitude(cellY), south = latitude(cellY + 1);
    // South-west, south-east, north-west, north-east; cs2cs reads EPSG:4326 latitude first.
    const double corners[4][2] = {{south, west}, {south, east}, {north, west}, {north, east}};
    for (const auto& c : corners) {
        lines << c[0] << " " << c[1] << "\n";
    }
    const auto expected = cs2cs(folder.path(), "EPSG:4326", "EPSG:5186", lines.str());
    ASSERT_EQ(expected.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // EPSG:5186 gives northing first.
        const double x = tile.centre.x + tile.corners[k].x, z = tile.centre.z + tile.corners[k].z;
        EXPECT_NEAR(x, expected[k].second - originEast, 1e-3);
        EXPECT_NEAR(-z, expected[k].first - originNorth, 1e-3);
    }
    EXPECT_GT(tile.halfExtents.x, 200.0);
    EXPECT_LT(tile.halfExtents.x, 400.0);
}

TEST(TileTree, TargetLevels) {
    const struct {
        double distance;
        int32_t level;
    } cases[] = {
        {0.0, 20},      // no distance: the source's highest level
        {-5.0, 20},     // as none
        {NAN, 20},      // as none
        {INFINITY, 20}, // as none
        {1e-300, 30},   // bounded, never an integer overflow
        {1e300, -1},    // below every cell
        {100.0, 21},    // floor(log2(40075016.68 / 10.355)) = 21
        {distanceFor(1), 1}, {distanceFor(13), 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TileTree::targetLevel(kWorld, c.distance, 20), c.level) << c.distance;
    }
}

TEST(TileTree, SelectsTheVisibleCellsOfTheTargetLevel) {
    // Level 1 over the whole world: the four level-1 cells, never the level-0 cell, all loading at once.
    TilemapSourceData record = unserved();
    TileTree tree(sharedContext(), &record);
    EXPECT_EQ(tree.getLevel(), -1);
    tree.update(wholeWorld(1));
    EXPECT_EQ(tree.getLevel(), 1);
    EXPECT_EQ(tree.selectedCount(), 4u);
    EXPECT_EQ(tree.activeCommandCount(), 4u);

    // A distance of 0 selects at the source's highest level: level 3, 64 cells of the 8 x 8.
    record.maxZoom = 3;
    tree.setSource(&record, true);
    tree.update(wholeWorld(-1));
    EXPECT_EQ(tree.effectiveLevel(), 3);
    EXPECT_EQ(tree.selectedCount(), 64u);
    EXPECT_EQ(tree.activeCommandCount(), TileTree::MaxActiveCommands);
    // The level-1 loads may still run: the ninth and later wait in any case.
    EXPECT_GE(tree.loadListSize(), 64u - TileTree::MaxActiveCommands);

    // A prefix of 13 digits starts at its level-14 children: with a target below, nothing.
    record.maxZoom = 20;
    record.prefixKey = "1321103201201";
    tree.setSource(&record, true);
    tree.update(wholeWorld(5));
    EXPECT_EQ(tree.selectedCount(), 0u);
    EXPECT_TRUE(tree.drawList().empty());

    // Looking up: no ground, nothing selected.
    record.prefixKey.clear();
    tree.setSource(&record, true);
    tree.update(tiletest::camera({0, 10, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}));
    EXPECT_EQ(tree.selectedCount(), 0u);
}

TEST(TileTree, KeepsItsSelectionWhileNothingChanges) {
    TilemapSourceData record = unserved(2);
    TileTree tree(sharedContext(), &record);
    TileTree::Camera view = wholeWorld(-1);
    tree.update(view);
    ASSERT_EQ(tree.selectedCount(), 16u);
    const size_t loading = tree.loadListSize();
    view.changed = false;
    tree.update(view);
    EXPECT_EQ(tree.selectedCount(), 16u);
    EXPECT_LE(tree.loadListSize(), loading) << "only the loading goes on";
    // A source that cannot be used stops the tree where it is.
    TilemapSourceData none;
    tree.setSource(&none, true);
    tree.update(view);
    EXPECT_EQ(tree.selectedCount(), 16u);
}

TEST(TileTree, OpacityIsClampedAndChangedOnlyByANewValue) {
    TileTree tree(sharedContext(), nullptr);
    EXPECT_EQ(tree.opacity(), 1.0f);
    const struct {
        float in, out;
    } cases[] = {{1.5f, 1.0f}, {0.25f, 0.25f}, {-2.0f, 0.0f}, {NAN, 0.0f}, {0.75f, 0.75f}};
    for (const auto& c : cases) {
        tree.setOpacity(c.in);
        EXPECT_EQ(tree.opacity(), c.out) << c.in;
    }
}

TEST(TileTree, PoolsDoubleWhenTheyRunOutAndFreeOnlyAtTheEnd) {
    int made = 0, released = 0, destroyed = 0;
    {
        TileTree::Pool<int> pool({[&] { return new int(made++); }, nullptr, [&](int*) { ++released; },
                                  [&](int* p) {
                                      ++destroyed;
                                      delete p;
                                  }},
                                 TileTree::InitialTiles);
        EXPECT_EQ(pool.size(), 128u);
        std::vector<int*> taken;
        for (int k = 0; k < 128; ++k) {
            taken.push_back(pool.acquire());
        }
        EXPECT_EQ(pool.size(), 128u);
        taken.push_back(pool.acquire());
        EXPECT_EQ(pool.size(), 256u) << "the 129th doubles the pool";
        EXPECT_EQ(pool.inUse(), 129u);
        int stranger = 0;
        pool.release(&stranger);
        pool.release(taken.front());
        pool.release(taken.front());
        EXPECT_EQ(released, 1) << "only an object in use is released, once";
        EXPECT_EQ(pool.acquire(), taken.front()) << "the last released comes back first";
    }
    EXPECT_EQ(made, 256);
    EXPECT_EQ(destroyed, 256) << "every object made, in use or not";
}
