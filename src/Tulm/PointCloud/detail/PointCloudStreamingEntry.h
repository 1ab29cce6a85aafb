#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"
#include "Tulm/PointCloud/PointCloudGrid.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/PointCloudStreamingManager.h"
#include "Tulm/PointCloud/TPoint.h"

#include <tsl/robin_map.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tulm {

// One conversion. The conversion thread and the jobs of its step write it; the main thread reads only the atomics,
// the grid once `state` (stored last, with release) says it is complete, and the chunk bookkeeping under
// `chunkMutex`. `referenceCount` belongs to the main thread.
struct PointCloudStreamingManager::Internal {
    // What a batch wrote for one cell; zero when the cell's file could not be written.
    struct ChunkFileRecord {
        uint32_t key = 0;
        uint32_t fileIndex = 0;
        uint64_t pointCount = 0;
    };
    // A cell's points in the batch: a run of `batchSorted`.
    struct Cell {
        uint32_t key = 0;
        uint64_t first = 0;
        uint64_t count = 0;
    };
    template <typename V> using KeyMap = tsl::robin_map<uint32_t, V, PointCloudFileFormat::CellKeyHash>;

    std::string path;
    // The source's name without its extension, for the log lines.
    std::string stem;
    PointCloudFileFormat::Header::Information information{};
    std::atomic<uint64_t> cursor{0};
    std::atomic<uint64_t> dataEnd{0};
    std::atomic<uint64_t> pointCount{0};
    PointCloudBounds gridLayout;
    PointCloudFileFormat::PointReader pointReader;
    PointCloudFileFormat::BoxReader boxReader;
    uint64_t batchPoints = BATCH_POINTS;

    // Written by the batch in progress, committed by the next step.
    std::vector<std::vector<ChunkFileRecord>> batchRecords;
    std::vector<Cell> batchCells;
    // The batch's points sorted by cell (in part order within a cell).
    std::unique_ptr<TPoint<float>[]> batchSorted;
    // The next file index of every cell: chunk files are only ever added.
    KeyMap<uint32_t> nextFileIndex;
    std::string outputDirectory;

    mutable std::mutex chunkMutex;
    KeyMap<std::vector<ChunkRecord>> cells;
    tsl::robin_map<uint32_t, uint64_t> newestSnapshot;
    uint64_t snapshots = 0;

    uint64_t referenceCount = 0;
    uint64_t elapsedMs = 0;
    int32_t ownerProcess = 0;
    std::atomic<uint8_t> state{CREATED};
    std::atomic<uint8_t> errorCode{NO_ERROR};
    // The header was refused because its data cannot hold the points it gives (set before the state).
    std::atomic<bool> dataShort{false};
    // Set when the last reference went: the step in progress stops early and the conversion is taken down.
    std::atomic<bool> released{false};
};

} // namespace Tulm
