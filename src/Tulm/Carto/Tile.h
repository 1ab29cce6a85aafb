#pragma once

#include "Tulm/Carto/TileTree.h"
#include "Tulm/Resource/RenderableBundle.h"

#include <math/vec3.h>

#include <cstdint>
#include <string>

namespace Tulm {

class Context;

// One selected cell of a tile tree, pooled: its place in the quadtree, its box on the ground, the state of its
// loading and the engine objects that draw it (entity, texture, material instance and vertex buffer, made once
// and kept across reuse; the index buffer is the context's shared quad). `generation` grows with every change of
// what the tile means, so that an upload command started for an earlier meaning leaves it alone.
//
// Main thread only.
class Tile {
public:
    // The low five bits hold one state, the bits above them markers.
    static constexpr uint32_t FREE = 0x1;
    static constexpr uint32_t PLACED = 0x2;
    static constexpr uint32_t QUEUED = 0x4;
    static constexpr uint32_t LOADING = 0x8;
    static constexpr uint32_t READY = 0x10;
    static constexpr uint32_t STATE_MASK = 0x1f;
    static constexpr uint32_t MADE = 0x100;    // its engine objects exist
    static constexpr uint32_t LOADED = 0x800;  // its command finished
    static constexpr uint32_t FAILED = 0x1000; // no image: drawn with the placeholder texture

    static constexpr int32_t MaxLevel = 30;
    static constexpr double HalfHeight = 1e-8;

    enum Corner { SOUTH_WEST, SOUTH_EAST, NORTH_WEST, NORTH_EAST };

    Tile(Context* context, TileTree* tree);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    // Reads a quadtree key (its length the level, digits '0' to '3') and makes the cell's box; false, with
    // nothing changed, for another digit or a level above 30. The empty key is the level-0 cell.
    bool setKey(const std::string& key);
    void updateVisibility(const TileTree::Footprint& footprint);
    // Placed to queued (generation + 1); false from any other state.
    bool queue();
    // Loading and loaded to ready: attaches the drawable (generation + 1).
    void finish();
    // Back to free for the pool: x, y and level 0, only the made marker kept, generation + 1.
    void reset();

    uint32_t state() const { return flags & STATE_MASK; }
    void setState(uint32_t value) { flags = (flags & ~STATE_MASK) | value; }

    // Makes the engine objects once; false (nothing made) without the "::unlit" material.
    bool make();
    // The material's parameters and the renderable for the tile's image (or the placeholder when failed).
    void attach();
    // The tree's opacity on the material.
    void applyOpacity(float opacity);
    // Hands Filament the entity's transform: the cell's centre placed by `world`, made relative to `origin`.
    void place(const filament::math::mat4& world, const filament::math::double3& origin);

    Context* context;
    TileTree* tree;
    int32_t x = 0;
    int32_t y = 0; // counted from the north edge
    int32_t level = 0;
    uint32_t generation = 0;
    RenderableBundle drawable;
    filament::math::double3 centre{0.0};
    filament::math::double3 halfExtents{0.0};
    filament::math::double3 corners[4]{}; // relative to the centre
    uint32_t flags = FREE;
    bool visible = false;
    double distance = 0.0; // squared, horizontal, from the camera at the last test
    bool placed = false;   // the entity's transform is up to date
};

} // namespace Tulm
