#pragma once

#include "Tulm/PointCloud/PointCloudBounds.h"

#include <math/vec3.h>
#include <tsl/robin_map.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Tulm {

class JobPool;

// The process-wide service that converts a binary PCD or PLY file, once, into chunk files on disk, so that the
// streaming-grid point cloud can show the file while it is being converted and load only the chunks it needs. One
// conversion per source path, shared by every node that shows the file; one conversion thread works on all of
// them, a step at a time, in turn, and spreads each step's work over a small pool of threads.
//
// A conversion's first step reads the header and the whole file's box, lays the cell grid over it and writes the
// first batch; every further step writes the next batch of at most `batchPoints` points, one chunk file per cell
// it touches (output/<cell key>/<file index>, shuffled 16-byte point records), or commits the written files to
// readers. Output lives under the private streaming root in this process's folder (StreamingDirectory.h).
//
// The main thread calls everything here; the conversion runs on the conversion thread and the pool. Releasing the
// last reference of one path stops and removes only that conversion; the thread ends when none is left, and then
// removes what processes that no longer run left under the root.
class PointCloudStreamingManager {
public:
    // Conversion states: single bits.
    enum State : uint8_t {
        CREATED = 1,
        QUEUED = 2,        // next: header, box, first batch
        BUILDING = 4,      // next: a batch
        BATCH_WRITTEN = 8, // next: commit, then BUILDING
        LAST_BATCH_WRITTEN = 16,
        DONE = 32,
        FAILED = 64,
    };
    // Why a conversion failed.
    enum Error : uint8_t {
        NO_ERROR = 0,
        UNSUPPORTED_FORMAT = 1,
        INVALID_HEADER = 2,
        PCD_FAILED = 3,
        PLY_FAILED = 4,
        NO_READERS = 6,
        UNREADABLE_DATA = 7, // the file no longer holds the records its header gave
        NO_POINTS = 8,
        NO_OUTPUT = 9, // the private streaming folder could not be made
    };
    static constexpr uint64_t BATCH_POINTS = 16777216;

    // One published chunk file of a cell: output/<cell key>/<fileIndex>, `pointCount` records.
    struct ChunkRecord {
        uint32_t fileIndex = 0;
        filament::math::double3 centre{0.0};
        filament::math::double3 halfExtent{0.0};
        filament::math::float3 centreF{0.0f};
        float radius = 0.0f;
        float density = 0.0f;
        uint64_t pointCount = 0;
    };

    struct Progress {
        // Read position over the end of the point data, 0 before the header is read.
        float ratio = 0.0f;
        // Points in the source.
        float total = 0.0f;
        // The same, exactly.
        uint64_t points = 0;
    };

    struct Internal;

    // The newest published table of a conversion: cell key to the number of its chunk files that are complete, and
    // the output directory they lie in. Empty before the first commit and for a path without a conversion.
    class ChunkSnapshot {
    public:
        tsl::robin_map<uint32_t, uint64_t> counts;
        std::string directory;

        bool empty() const { return counts.empty(); }
        // Appends the records [first, last) of the cell to `out`, read under the conversion's lock; only counts
        // this snapshot publishes are whole.
        void copyRecords(uint32_t key, uint64_t first, uint64_t last, std::vector<ChunkRecord>& out) const;

    private:
        friend class PointCloudStreamingManager;
        std::shared_ptr<const Internal> entry;
    };

    static PointCloudStreamingManager& instance();

    // True when it made a new conversion (queued for the conversion thread), false when the path had one already
    // and only its reference count grew.
    bool request(const std::string& path);
    // Gives up one reference; the last one stops the conversion and removes its chunk files. Nothing for a path
    // without a conversion.
    void release(const std::string& path);
    // Starts the conversion thread unless it runs.
    void execute();

    // Copies the conversion's grid into `out` (with `colored` from the source's header) once its box is known;
    // false, with `out` unchanged, before that and for a path without a conversion.
    bool getGridInfo(const std::string& path, PointCloudBounds& out) const;
    Progress getProgress(const std::string& path) const;
    ChunkSnapshot getSnapshot(const std::string& path) const;

    // State and error code of the path's conversion; 0 for a path without one.
    uint8_t state(const std::string& path) const;
    uint8_t errorCode(const std::string& path) const;
    // Why the path's conversion failed, in words (Tulm/PointCloud/PointCloudFailure.h); null while it has not.
    const char* failure(const std::string& path) const;
    // Commits made so far.
    uint64_t snapshotCount(const std::string& path) const;
    // Whether the conversion thread runs.
    bool running() const;
    // Points per batch of conversions requested from now on.
    void setBatchPoints(uint64_t points);

    ~PointCloudStreamingManager();
    PointCloudStreamingManager(const PointCloudStreamingManager&) = delete;
    PointCloudStreamingManager& operator=(const PointCloudStreamingManager&) = delete;

private:
    using Entry = std::shared_ptr<Internal>;

    PointCloudStreamingManager();

    Entry find(const std::string& path) const;
    void startWorker();
    void workerLoop();
    void step(Internal& entry);
    void discard(Internal& entry);
    // The streaming roots the conversions wrote into, which the clean-ups sweep.
    void noteRoot(const std::string& outputDirectory);
    std::vector<std::string> usedRoots();

    // The passes (PointCloudStreamingPasses.cpp) and the commit (PointCloudStreamingIndex.cpp).
    void readHeader(Internal& entry);
    void getBoundingBox(Internal& entry);
    void createChunks(Internal& entry);
    void writeCells(Internal& entry, size_t batch, size_t first, size_t count);
    static void commitChunks(Internal& entry);
    static void fail(Internal& entry, uint8_t code);

    mutable std::mutex entriesMutex;
    std::unordered_map<std::string, Entry> entries;
    std::atomic<size_t> liveEntries{0};

    std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::deque<Entry> queue;
    std::vector<Entry> discards;
    bool stopRequested = false;
    bool exiting = false;

    mutable std::mutex workerMutex;
    std::thread worker;
    std::atomic<bool> finished{false};
    std::unique_ptr<JobPool> pool;
    std::atomic<uint64_t> batchPoints{BATCH_POINTS};

    std::mutex rootsMutex;
    std::vector<std::string> roots;
};

} // namespace Tulm
