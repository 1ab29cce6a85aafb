#pragma once

#include "Tulm/PointCloud/PointCloudChunk.h"
#include "Tulm/PointCloud/PointCloudImpl.h"

#include <math/mat4.h>
#include <math/vec2.h>

#include <memory>
#include <vector>

namespace Tulm {

class PointBuffers;

// The implementation for PCD and PLY files with text data and PCD files with compressed binary data: the whole
// file is read at load, its points sorted into the cells of a regular grid and shuffled within each cell. On every
// visit after the view (or the budget) changed, the chunks inside the view frustum and the height clip range are
// taken nearest first and copied, thinned to the point budget, into one vertex buffer drawn as a single point
// renderable on the node's entity. Clones share the chunks. Main thread only.
class PointCloudImplAsciiGrid : public PointCloudImpl {
public:
    struct Entry {
        const PointCloudChunk* chunk;
        float distance;
        uint32_t drawCount;
    };

    explicit PointCloudImplAsciiGrid(PointCloud* node);
    ~PointCloudImplAsciiGrid() override;

    bool load(const char* path) override;
    std::unique_ptr<PointCloudImpl> clone(PointCloud* node) override;
    void update(SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    size_t entityCount() const override { return 1; }
    uint32_t checksum(uint32_t seed) override;

    const std::vector<std::unique_ptr<PointCloudChunk>>& chunks() const { return *sharedChunks; }
    const std::vector<Entry>& entryList() const { return entries; }
    uint64_t pointCount() const { return points; }
    // Points in the vertex buffer since the last selection, and bytes sent to it since the implementation began.
    uint64_t uploadedPoints() const { return uploaded; }
    uint64_t uploadedBytes() const { return bytesSent; }
    // What the copies since the last selection took: each chunk with the number of its points sent, in order.
    const std::vector<Entry>& copiedEntries() const { return copied; }

private:
    using Chunks = std::vector<std::unique_ptr<PointCloudChunk>>;

    void releaseBuffers();
    bool prepareBuffers();
    void select(SceneVisitor& visitor, const filament::math::mat4& world);
    void copyVisible();
    void updateRenderable(bool rebuilt);
    void drawCellBoxes(SceneVisitor& visitor, const filament::math::mat4& world);

    std::unique_ptr<PointBuffers> buffers;
    // Every non-empty cell, shared with the clones.
    std::shared_ptr<const Chunks> sharedChunks;
    uint64_t points = 0;
    std::vector<Entry> entries;
    std::vector<Entry*> visible;
    std::vector<Entry> copied;
    size_t visibleHead = 0;
    uint64_t uploaded = 0;
    uint64_t bytesSent = 0;
    // The newest points sent (at most 32), which the checksum covers.
    std::vector<TPoint<float>> newest;
    // What the last selection was made for, besides the camera.
    filament::math::mat4 selectedWorld;
    filament::math::float2 selectedClipY{0.0f};
    bool selected = false;
};

} // namespace Tulm
