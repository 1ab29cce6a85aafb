#pragma once

#include "Tulm/Draw/Frustum.h"
#include "Tulm/PointCloud/PointCloudImpl.h"
#include "Tulm/PointCloud/PointCloudStreamingManager.h"
#include "Tulm/PointCloud/TPoint.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tulm {

class PointBuffers;

// The implementation for PCD and PLY files of raw binary records, which may be too large to hold in memory.
// Loading hands the file to the streaming manager, which converts it in the background into shuffled chunk files
// per grid cell. Every visit takes up newly published files, and reads from the files of the visible cells,
// nearest cell first and one file per cell in turn, into the vertex buffer: a share of each file (thinned evenly to
// the point budget and to how far the conversion has come), for at most 4 ms a frame. A new view (a moved camera
// or node, a new clip range) keeps every point read and queues the unread files of the cells it shows, nearest
// first; no file is read twice. Only when those cells need room held by cells out of view, or a thinner share
// than the buffer's points, does reading start again from the nearest cells: the new reads go over the old points
// from the buffer's start while the rest of the old points stay drawn. Clones read the same files through one
// conversion; while the whole cloud fits the point budget, the clones (one per view) draw one buffer that holds
// every point, read once as the files are published, in place of a buffer each. Main thread only.
class PointCloudImplStreamingGrid : public PointCloudImpl {
public:
    // The read budget of one visit.
    static constexpr int64_t READ_MILLISECONDS = 4;

    // A file read by a visit.
    struct Read {
        uint32_t key;
        uint32_t fileIndex;
        uint64_t points;
    };

    explicit PointCloudImplStreamingGrid(PointCloud* node);
    ~PointCloudImplStreamingGrid() override;

    // False, with nothing started, when the file's header already tells that the conversion would refuse it.
    bool load(const char* path) override;
    std::unique_ptr<PointCloudImpl> clone(PointCloud* node) override;
    void update(SceneVisitor& visitor) override;
    // The load's refusal, or the conversion's failure once it ended failed.
    const char* failure() const override;
    const utils::Entity* entities() const override;
    size_t entityCount() const override { return 1; }
    uint32_t checksum(uint32_t seed) override;

    const std::string& sourcePath() const { return path; }
    // Points in the vertex buffer since the last restart.
    uint64_t uploadedPoints() const { return uploaded; }
    // Points the renderable draws: after a restart those of before it stay drawn behind the new reads until the
    // new reads cover as many or the visible cells have nothing more to give.
    uint64_t drawnPoints() const { return std::max(uploaded, held); }
    // The files the last visit read, in order, and the cells waiting for their next read.
    const std::vector<Read>& lastReads() const { return reads; }
    size_t queuedCells() const { return queue.size(); }
    // How many times reading started again from the first files (the first visit and new buffers count too).
    uint64_t restarts() const { return restartCount; }
    // The share of each file that is read.
    float density() const { return share; }
    // The clock of the read budget, in milliseconds (the steady clock unless set).
    void setClock(std::function<int64_t()> clock);

private:
    struct Whole;
    struct Cell {
        std::vector<PointCloudStreamingManager::ChunkRecord> files;
        // The next file to read; the cell waits in the queue while it has one and is visible.
        uint32_t next = 0;
        bool queued = false;
        float distance = 0.0f;
    };

    // Why the conversion would refuse the file, from its header alone; null when it would take it.
    static const char* refusal(const std::string& source);
    bool visibleCell(const Cell& cell, float& distance) const;
    void queueCell(uint32_t key, Cell& cell);
    void sortQueue();
    // Queues the unread files of the cells the new view shows, nearest first, keeping everything read; false, with
    // nothing changed, when those files need room that only reading again from the start gives.
    bool refocus();
    uint64_t pointsToRead(const PointCloudStreamingManager::ChunkRecord& file) const;
    void thin(uint64_t total);
    void readFiles();
    void drawCellBoxes(SceneVisitor& visitor, const filament::math::mat4& world);
    // Whether this visit draws the buffer the clones share: they are more than one and the source's `points` all
    // fit the budget.
    bool drawsWhole(uint64_t points) const;
    void updateWhole(SceneVisitor& visitor, PointCloudStreamingManager& manager, uint64_t points);
    void readWhole(const PointCloudStreamingManager::ChunkSnapshot& snapshot);

    std::unique_ptr<PointBuffers> buffers;
    std::shared_ptr<Whole> whole;
    bool drawingWhole = false;
    std::string path;
    bool requested = false;
    // The output directory of the conversion, kept from the newest snapshot that had one.
    std::string directory;
    tsl::robin_map<uint32_t, Cell> cells;
    std::deque<uint32_t> queue;
    uint64_t uploaded = 0;
    // The count drawn before the last restart, while its points still show; 0 once the new reads take over.
    uint64_t held = 0;
    uint64_t restartCount = 0;
    // Counts restarts and uploads, for the checksum.
    uint64_t revision = 0;
    float share = 1.0f;
    float progress = 1.0f;
    // Some file was read before the conversion was done, thinned to its progress.
    bool thinned = false;
    std::vector<Read> reads;
    std::vector<TPoint<float>> frameBlock;
    std::vector<TPoint<float>> newest;
    std::function<int64_t()> clock;

    // What the selection of this visit is made for.
    struct View {
        filament::math::mat4 world;
        Impl::Frustum frustum;
        filament::math::double3 eye;
        filament::math::double3 forward;
        filament::math::float2 clipY;
    } view;
    bool started = false;
    // What was shown has been taken down after the conversion failed.
    bool cleared = false;
};

} // namespace Tulm
