#pragma once

#include "Tulm/PointCloud/PointCloudImpl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace filament {
class Material;
}

namespace Tulm {

namespace Potree {
struct Octree;
struct OctreeNode;
} // namespace Potree

// The implementation for Potree 2.0 data sets (a directory, or one HDF5 file). Loading reads the metadata, the
// root's hierarchy chunk and the root's points. Every visit walks the octree from the root through a priority
// queue (nodes holding the camera first, then by their size on screen), within the frustum and the height clip
// range, until the point budget is reached; it asks for a few more nodes (the read limit, and no more than a few
// milliseconds of hierarchy reading; a directory set's points are read and decoded by the octree's worker thread
// and taken by the next visits, an HDF5 set's in the visit) and uploads a few more buffers, gives back the buffers
// of nodes not drawn for 120 visits, describes the drawn nodes to the material in a 1024 x 1 texture, so that each
// point is sized by the finest drawn node that holds it, and draws every drawn node as one primitive of one
// renderable, farthest first. Clones share the octree, its nodes and their buffers (the last of them frees them)
// and keep their own entity, texture and lists. Main thread only.
class PointCloudImplPotree : public PointCloudImpl {
public:
    // Texels of the "visibleNodes" texture: at most this many nodes are drawn at once.
    static constexpr size_t VISIBLE_NODES = 1024;
    static constexpr int32_t TIME_TO_LIVE = 120;
    // Reading stops for the visit once it has taken this long (after its first node).
    static constexpr int64_t LOAD_MILLISECONDS = 8;

    // A directory with "metadata.json", "hierarchy.bin" and "octree.bin", or an ".h5" file whose root links
    // "metadata.json", "hierarchy.bin" and "r".
    static bool isDataSet(const char* path);

    explicit PointCloudImplPotree(PointCloud* node);
    // A clone of `source`'s data set for `node`.
    PointCloudImplPotree(PointCloud* node, PointCloudImplPotree& source);
    ~PointCloudImplPotree() override;

    // Always true; a set whose metadata does not read shows nothing.
    bool load(const char* path) override;
    std::unique_ptr<PointCloudImpl> clone(PointCloud* node) override;
    // The context's "point_cloud::point_sprite_potree" material, built from the program's package on first use.
    filament::Material* material() override;
    void update(SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    size_t entityCount() const override;
    uint32_t checksum(uint32_t seed) override;

    bool ready() const;
    const Potree::Octree* octree() const;
    // The nodes the last visit drew, in the order it took them, and sorted by creation.
    const std::vector<Potree::OctreeNode*>& renderList() const;
    const std::vector<Potree::OctreeNode*>& visibleList() const;
    // The texture's bytes, 4 per drawn node in the order of the visible list.
    const uint8_t* visibleNodeData() const;
    // What the last visit sent to the material as "slope".
    float slope() const;
    // The clock of the read budget, in milliseconds (the steady clock unless set).
    void setClock(std::function<int64_t()> clock);

    struct Internal;

private:
    std::unique_ptr<Internal> internal;
};

} // namespace Tulm
