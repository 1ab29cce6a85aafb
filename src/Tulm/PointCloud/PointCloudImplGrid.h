#pragma once

#include "Tulm/PointCloud/PointCloudChunk.h"
#include "Tulm/PointCloud/PointCloudImpl.h"

#include <math/mat4.h>
#include <math/vec2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm {

class PointBuffers;

// The implementation for point clouds stored in an HDF5 file as a grid of sections: the root's attributes describe
// the grid, the dataset "sectionInfos" holds one 56-byte record per section (its name, box and point count), and
// each section's points are a dataset of 16-byte rows named after it. Loading reads the description and keeps the
// file open; the points stay on disk. After every change of view the sections in the frustum and the height clip
// range are taken nearest first, each with its share of the point budget; every visit then reads the rows still
// missing from a few sections (at most the read limit + 1 datasets a visit) and appends them to the vertex buffer,
// so the cloud fills in over a few frames. Rows once read stay in memory. Clones share the open file and the
// sections (the last of them closes the file) and keep their own buffers. Main thread only.
class PointCloudImplGrid : public PointCloudImpl {
public:
    // A section in view, with its share of the budget.
    struct State {
        PointCloudChunk* section;
        float depth;
        uint32_t quota;
    };

    // An HDF5 file with the dataset "sectionInfos" at its root.
    static bool isGridFile(const char* path);
    // The file's opening as `load` and the streaming reads make it, every section's dataset opened and its first
    // and last rows read, for the check a file from outside passes first (Tulm::Format::HDF5Probe): false when a
    // name the file lists is there but does not open (HDF5 leaks on each such open). Logs what `load` would.
    static bool probe(const char* path);

    explicit PointCloudImplGrid(PointCloud* node);
    ~PointCloudImplGrid() override;

    bool load(const char* path) override;
    // The load's failure, or, once every section was found unreadable, that the points do not read.
    const char* failure() const override;
    std::unique_ptr<PointCloudImpl> clone(PointCloud* node) override;
    void update(SceneVisitor& visitor) override;
    const utils::Entity* entities() const override;
    size_t entityCount() const override { return 1; }
    uint32_t checksum(uint32_t seed) override;
    // Per section, in file order: the rows in its cache and the cache's room, in rows.
    std::vector<uint64_t> values() const override;

    const std::vector<std::unique_ptr<PointCloudChunk>>& sections() const;
    // The sections in view still waiting for this visit and the next, nearest first.
    std::vector<State> waiting() const;
    // Points in the vertex buffer since the last change of view.
    uint64_t uploadedPoints() const { return uploaded; }
    // Datasets the last visit read from.
    uint32_t lastReads() const { return reads; }

private:
    struct Shared;

    void select(SceneVisitor& visitor, const filament::math::mat4& world);
    void walk();
    // Reads the section's rows up to `rows` into its cache; whether it went to the file.
    bool readRows(size_t index, uint64_t rows);
    void drawBoxes(SceneVisitor& visitor, const filament::math::mat4& world);

    std::shared_ptr<Shared> shared;
    std::unique_ptr<PointBuffers> buffers;
    std::vector<State> states;
    std::vector<State*> visible;
    size_t head = 0;
    uint64_t uploaded = 0;
    // Counts restarts and uploads, for the checksum.
    uint64_t revision = 0;
    uint32_t reads = 0;
    std::vector<TPoint<float>> staged;
    std::vector<TPoint<float>> newest;
    // What the selection was made for, besides the camera.
    filament::math::mat4 selectedWorld;
    filament::math::float2 selectedClipY{0.0f};
    bool selected = false;
};

} // namespace Tulm
