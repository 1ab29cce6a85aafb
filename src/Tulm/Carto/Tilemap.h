#pragma once

#include "Tulm/Scene/Node.h"

#include <memory>

namespace Tulm {

class TileTree;
struct TilemapSourceData;

// The scene node that shows the web map on the ground: it owns a tile tree, runs it when the scene's visitor
// reaches the node (once a frame, with the visiting screen's camera) and offers the ready tiles' entities as its
// content. The node keeps its own copy of the source record, which the tree reads. Tile entities take their
// transforms relative to the render origin of the node's root, so map-scale positions stay exact near the
// camera.
//
// Main thread only.
class Tilemap : public Node {
public:
    static Tilemap* create(Context* context);
    ~Tilemap() override;

    // Copies the record; `force` selects and loads the tiles again even when nothing changed. A record without a
    // URL template or cache pattern shows nothing.
    void setSource(const TilemapSourceData& record, bool force);
    const TilemapSourceData& source() const;
    // Every tile loads again, from the cache where it can.
    void refresh();
    void setOpacity(float value);
    float opacity() const;
    TileTree& tree() const;

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    void accept(SceneVisitor& visitor, float dt) override;
    uint32_t contentChecksum(uint32_t seed) override;
    // The source's plane: centre ((minX + maxX) / 2, 0, -(minY + maxY) / 2), all zero without a usable source.
    Bounds localBounds() const override;

private:
    explicit Tilemap(Context* context);
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Tulm
