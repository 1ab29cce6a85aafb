// Chunk files become visible to readers only when the conversion thread commits them: the commit turns a batch's
// records into chunk records per cell and publishes a snapshot of how many each cell has.
#include "Tulm/PointCloud/PointCloudStreamingManager.h"

#include "Tulm/PointCloud/detail/PointCloudStreamingEntry.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

// Runs as a step of its own after createChunks has left its records in batchRecords. The table is
// changed under one hold of chunkMutex, so a reader gets either the previous commit or the whole
// new one.
void PointCloudStreamingManager::commitChunks(Internal& entry) {
    {
        std::lock_guard<std::mutex> lock(entry.chunkMutex);
        for (const auto& records : entry.batchRecords) {
            for (const Internal::ChunkFileRecord& r : records) {
                // A file that was not written whole (or not at all) is never published.
                if (r.pointCount == 0) {
                    continue;
                }
                const std::array<double, 6> box = PointCloudFileFormat::cellBounds(r.key, entry.gridLayout);
                ChunkRecord chunk;
                chunk.fileIndex = r.fileIndex;
                chunk.centre = {box[0], box[1], box[2]};
                chunk.halfExtent = {box[3], box[4], box[5]};
                chunk.centreF = filament::math::float3(chunk.centre);
                const filament::math::double3& h = chunk.halfExtent;
                // Half the diagonal of the cell, so the sphere around the centre encloses the box:
                // half extents 1, 2 and 2 give a radius of 3.
                chunk.radius = float(std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z));
                const float volume = float((2.0 * h.x) * (2.0 * h.y) * (2.0 * h.z));
                chunk.density = float(r.pointCount) / std::min(std::fabs(volume), 1.0f);
                chunk.pointCount = r.pointCount;
                // Lists only grow at the end while the conversion lives, which keeps the counts of
                // older snapshots valid. A position here is not a file index: if file 1 of files 0
                // to 2 failed, positions 0 and 1 hold files 0 and 2.
                entry.cells[r.key].push_back(chunk);
            }
        }
        entry.batchRecords.clear();
        entry.newestSnapshot.clear();
        entry.newestSnapshot.reserve(entry.cells.size());
        for (const auto& [key, list] : entry.cells) {
            entry.newestSnapshot.emplace(key, uint64_t(list.size()));
        }
        ++entry.snapshots;
    }
    // Stored after the table is published, so whoever sees DONE finds the last batch in it. DONE
    // also makes workerLoop drop the entry from its queue.
    entry.state.store(entry.state == LAST_BATCH_WRITTEN ? DONE : BUILDING, std::memory_order_release);
}

PointCloudStreamingManager::ChunkSnapshot PointCloudStreamingManager::getSnapshot(const std::string& path) const {
    ChunkSnapshot snapshot;
    const Entry entry = find(path);
    if (!entry) {
        return snapshot;
    }
    std::lock_guard<std::mutex> lock(entry->chunkMutex);
    if (entry->snapshots == 0) {
        return snapshot;
    }
    snapshot.counts = entry->newestSnapshot;
    snapshot.directory = entry->outputDirectory;
    // Keeps the conversion's data alive for copyRecords even after the path is released.
    snapshot.entry = entry;
    return snapshot;
}

void PointCloudStreamingManager::ChunkSnapshot::copyRecords(uint32_t key, uint64_t first, uint64_t last,
                                                            std::vector<ChunkRecord>& out) const {
    if (!entry) {
        return;
    }
    std::lock_guard<std::mutex> lock(entry->chunkMutex);
    const auto it = entry->cells.find(key);
    if (it == entry->cells.end()) {
        return;
    }
    const std::vector<ChunkRecord>& list = it->second;
    // The range is clamped to what the cell holds: with 3 records, [1, 5) appends records 1 and 2.
    // A released conversion has its cells cleared, so nothing is appended then.
    last = std::min<uint64_t>(last, list.size());
    for (uint64_t i = first; i < last; ++i) {
        out.push_back(list[size_t(i)]);
    }
}

} // namespace Tulm
