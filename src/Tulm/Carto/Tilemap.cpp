/*
 * Turns the tile tree's draw list into the entities this node offers the scene. The work happens
 * in `accept`: it builds a camera from the visitor's snapshot, updates the tree with it, places
 * tiles that need it and rebuilds the entity list and its checksum. The renderable and checksum
 * getters only report what the last `accept` left, so a new source or opacity shows in them after
 * the next visit, not at once.
 */
#include "Tulm/Carto/Tilemap.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <cstring>
#include <vector>

namespace Tulm {

using namespace filament::math;

struct Tilemap::Impl {
    // The tree starts without a source and gets one in `setSource`; until then the default record
    // is unusable and `accept` leaves the tree alone.
    explicit Impl(Tilemap* owner) : owner(owner), tree(std::make_unique<TileTree>(owner->context, nullptr)) {}

    Tilemap* owner;
    // Declared before `tree`, which is given its address: members are destroyed in reverse order,
    // so the record outlives the tree.
    TilemapSourceData source;
    std::unique_ptr<TileTree> tree;
    std::vector<utils::Entity> entities;
    // What the last selection saw, to tell a moved camera whichever screen visits first.
    TileTree::Camera camera;
    bool seen = false;
    // Where the tiles were placed from: the node's path and its root's render origin.
    uint64_t placement = 0;
    double3 origin{0.0};
    uint32_t drawn = 0; // checksum of what the content shows
};

namespace {

// Exact comparison without a tolerance: the smallest movement counts as a change. The `changed`
// flag itself is left out, being the result.
bool sameCamera(const TileTree::Camera& a, const TileTree::Camera& b) {
    return a.position == b.position && a.distance == b.distance && a.relativeFromClip == b.relativeFromClip &&
           a.windowFromRelative == b.windowFromRelative;
}

} // namespace

Tilemap::Tilemap(Context* context) : Node(context), impl(std::make_unique<Impl>(this)) {}

Tilemap::~Tilemap() = default;

Tilemap* Tilemap::create(Context* context) {
    return new Tilemap(context);
}

// The tree gets the address of the node's copy, so the caller's record may go after the call. The
// copy comes first, so that the tree sees the new values.
void Tilemap::setSource(const TilemapSourceData& record, bool force) {
    impl->source = record;
    impl->tree->setSource(&impl->source, force);
}

const TilemapSourceData& Tilemap::source() const {
    return impl->source;
}

void Tilemap::refresh() {
    impl->tree->refresh();
}

void Tilemap::setOpacity(float value) {
    impl->tree->setOpacity(value);
}

float Tilemap::opacity() const {
    return impl->tree->opacity();
}

TileTree& Tilemap::tree() const {
    return *impl->tree;
}

// Points into the entity list, so it holds only until the next `accept` rebuilds that list.
const utils::Entity* Tilemap::renderables() const {
    return impl->entities.empty() ? nullptr : impl->entities.data();
}

size_t Tilemap::renderableCount() const {
    return impl->entities.size();
}

void Tilemap::accept(SceneVisitor& visitor, float) {
    Impl& d = *impl;
    if (!d.source.usable()) {
        // No map to show: not the tiles of the source before.
        d.entities.clear();
        d.drawn = 0;
        return;
    }
    const CameraMatrices& m = visitor.snapshot().matrices;
    TileTree::Camera camera;
    camera.position = m.cameraPosition;
    camera.relativeFromClip = m.relativeFromClip;
    camera.windowFromRelative = m.windowFromRelative;
    camera.distance = visitor.snapshot().distance;
    camera.changed = !d.seen || !sameCamera(camera, d.camera);
    d.camera = camera;
    d.seen = true;
    d.tree->update(camera);

    const Node* root = this;
    while (const Node* parent = root->getParent()) {
        root = parent;
    }
    const uint64_t placement = newestPlacementOnPath();
    const double3 origin = root->getRenderOrigin();
    const bool moved = placement != d.placement || origin != d.origin;
    d.placement = placement;
    d.origin = origin;
    const mat4 world = getWorldTransform();
    d.entities.clear();
    const float opacity = d.tree->opacity();
    // Chained over the opacity and then each tile in draw order, so a fade, a swapped tile or
    // another order changes the sum.
    uint32_t drawn = crc32(0, &opacity, sizeof opacity);
    for (Tile* tile : d.tree->drawList()) {
        if (moved || !tile->placed) {
            tile->place(world, origin);
        }
        d.entities.push_back(tile->drawable.entity);
        // A reused tile keeps its entity: its generation tells that it shows another image.
        const uint32_t mark[2] = {tile->drawable.entity.getId(), tile->generation};
        drawn = crc32(drawn, mark, sizeof mark);
    }
    d.drawn = drawn;
}

uint32_t Tilemap::contentChecksum(uint32_t seed) {
    return crc32(seed, &impl->drawn, sizeof impl->drawn);
}

Node::Bounds Tilemap::localBounds() const {
    Bounds b{};
    const TilemapSourceData& s = impl->source;
    if (!s.usable()) {
        return b;
    }
    b.center[0] = (s.minX + s.maxX) / 2.0;
    b.center[1] = 0.0;
    // Map north is the scene's negative z, hence the sign: minY = 100 and maxY = 300 give centre
    // -200 and half extent 100.
    b.center[2] = -(s.minY + s.maxY) / 2.0;
    b.halfExtent[0] = (s.maxX - s.minX) / 2.0;
    b.halfExtent[1] = Tile::HalfHeight;
    b.halfExtent[2] = (s.maxY - s.minY) / 2.0;
    return b;
}

} // namespace Tulm
