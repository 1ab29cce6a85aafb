// The tilemap node without a screen: its bounds follow its source, it shows nothing without one, and it hands
// the opacity and refresh to its tree.
#include "SharedContext.h"

#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Context.h"

#include <gtest/gtest.h>

TEST(Tilemap, BoundsAndContentFollowTheSource) {
    Tulm::Tilemap* map = Tulm::Tilemap::create(sharedContext());
    Tulm::Node::Bounds b = map->localBounds();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b.center[k], 0.0);
        EXPECT_EQ(b.halfExtent[k], 0.0);
    }
    EXPECT_EQ(map->renderableCount(), 0u);
    EXPECT_EQ(map->renderables(), nullptr);

    Tulm::TilemapSourceData record;
    record.urlTemplate = "https://t.example.org/%d/%d/%d.png";
    record.cacheNamePattern = "/c/tile_%d_%d_%d.png";
    map->setSource(record, false);
    EXPECT_NE(&map->source(), &record) << "the node keeps a copy";
    EXPECT_EQ(map->tree().getSource(), &map->source());
    b = map->localBounds();
    EXPECT_NEAR(b.center[0], 0.0, 1e-9);
    EXPECT_NEAR(b.center[2], 0.0, 1e-9);
    EXPECT_NEAR(b.halfExtent[0], 20037508.34, 1e-6);
    EXPECT_EQ(b.halfExtent[1], 1e-8);
    EXPECT_NEAR(b.halfExtent[2], 20048966.1, 1e-6);

    map->setOpacity(1.5f);
    EXPECT_EQ(map->opacity(), 1.0f);
    map->setOpacity(0.5f);
    EXPECT_EQ(map->tree().opacity(), 0.5f);
    sharedContext()->destroy(map);
}
