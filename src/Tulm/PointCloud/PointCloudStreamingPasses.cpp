// The conversion's passes: the header step, the box of the whole file with the cell grid over it, and the batches
// that sort points into cells and write one shuffled chunk file per cell.
#include "Tulm/PointCloud/PointCloudStreamingManager.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/JobPool.h"
#include "Tulm/PointCloud/PointCloudGrid.h"
#include "Tulm/PointCloud/SteadyClock.h"
#include "Tulm/PointCloud/StreamingDirectory.h"
#include "Tulm/PointCloud/StreamingFormat.h"
#include "Tulm/PointCloud/detail/PointCloudStreamingEntry.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <random>

namespace Tulm {

using filament::math::float3;
using Information = PointCloudFileFormat::Header::Information;

namespace {

constexpr uint64_t PART_POINTS = 65536;

bool fileHolds(const std::string& path, uint64_t end) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && uint64_t(status.st_size) >= end;
}

// The whole buffer, or false (errno kept) once a write fails.
bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Not a number, or outside the box by more than a cell (the file changed since the box was taken): no cell.
bool inside(const float3& p, const PointCloudBounds& grid) {
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(p[a]) || p[a] < grid.bMin[a] - grid.bUnit[a] || p[a] > grid.bMax[a] + grid.bUnit[a]) {
            return false;
        }
    }
    return true;
}

} // namespace

void PointCloudStreamingManager::readHeader(Internal& entry) {
    const int64_t start = PointCloudFileFormat::nowMilliseconds();
    Information info{};
    PointCloudFileFormat::InformationCheck check;
    int result = PointCloudFileFormat::READ_UNPARSABLE;
    try {
        result = PointCloudFileFormat::readInformation(entry.path.c_str(), info, &check);
    } catch (...) {
        result = PointCloudFileFormat::READ_UNPARSABLE;
    }
    if (result != PointCloudFileFormat::READ_OK) {
        entry.dataShort = check.dataShort;
        fail(entry, uint8_t(result));
        return;
    }
    // Only raw little-endian records are streamed; the readers cannot take anything else.
    if (info.dataFormat != PointCloudFileFormat::BINARY ||
        !PointCloudFileFormat::chooseReaders(info, entry.boxReader, entry.pointReader)) {
        fail(entry, NO_READERS);
        return;
    }
    if (info.pointCount == 0) {
        fail(entry, NO_POINTS);
        return;
    }
    entry.information = info;
    entry.pointCount = info.pointCount;
    entry.dataEnd = info.dataEnd;
    entry.cursor = info.dataBegin;
    entry.elapsedMs = uint64_t(PointCloudFileFormat::nowMilliseconds() - start);
}

void PointCloudStreamingManager::getBoundingBox(Internal& entry) {
    const int64_t start = PointCloudFileFormat::nowMilliseconds();
    const Information& info = entry.information;
    const uint64_t stride = info.stride();
    const uint64_t count = info.pointCount;
    const uint64_t batch = entry.batchPoints;
    if (!fileHolds(entry.path, info.dataEnd)) {
        fail(entry, UNREADABLE_DATA);
        return;
    }
    // The batches read side by side; each bounds reader goes through its records a block at a time.
    const size_t batches = size_t((count + batch - 1) / batch);
    std::vector<PointCloudFileFormat::RecordBox> slots(batches);
    pool->parallelFor(batches, 1, [&](size_t first, size_t last) {
        for (size_t b = first; b < last && !entry.released; ++b) {
            const uint64_t n = std::min<uint64_t>(batch, count - uint64_t(b) * batch);
            slots[b] = entry.boxReader(entry.path.c_str(), n, info.dataBegin + uint64_t(b) * batch * stride,
                                       int16_t(info.colorBytes), info.offset);
        }
    });
    if (entry.released) {
        return;
    }
    float3 min(FLT_MAX), max(-FLT_MAX);
    uint64_t positioned = 0;
    for (const PointCloudFileFormat::RecordBox& slot : slots) {
        if (!slot.read) {
            fail(entry, UNREADABLE_DATA);
            return;
        }
        positioned += slot.positioned;
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], slot.min[a]);
            max[a] = std::max(max[a], slot.max[a]);
        }
    }
    // Records without a position (the holes of organised clouds) are no points: the batches leave them out, and
    // the grid is laid out for the points there are, as for the same cloud read whole.
    if (positioned < count) {
        Logger::debug("PointCloudStreamingManager::getBoundingBox() -> {} points without a position left out : {}",
                      count - positioned, entry.path);
    }
    if (positioned == 0) {
        fail(entry, NO_POINTS);
        return;
    }
    PointCloudFileFormat::computeGridLayout(positioned, min, max, entry.gridLayout);
    Logger::info("[Streaming][{}] The preparation is complete. elapsed time:{} sec", entry.stem,
                 streaming::utils::formatFixed(double(PointCloudFileFormat::nowMilliseconds() - start) / 1000.0, 3));
    // Stored after the grid, which a reader may copy from here on.
    entry.state.store(BUILDING, std::memory_order_release);
}

void PointCloudStreamingManager::createChunks(Internal& entry) {
    const Information& info = entry.information;
    const uint64_t stride = info.stride();
    const uint64_t cursor = entry.cursor;
    const uint64_t end = entry.dataEnd;
    const uint64_t n = std::min<uint64_t>((end - cursor) / stride, entry.batchPoints);
    const int64_t start = PointCloudFileFormat::nowMilliseconds();
    if (entry.outputDirectory.empty()) {
        std::string directory = PointCloudFileFormat::streamingDirectory(entry.path);
        if (entry.released) {
            // Released while its folder was made: it goes again.
            if (!directory.empty()) {
                PointCloudFileFormat::forgetStreamingDirectory(entry.path);
                PointCloudFileFormat::removeStreamingOutput(directory);
            }
            return;
        }
        if (directory.empty()) {
            fail(entry, NO_OUTPUT);
            return;
        }
        noteRoot(directory);
        std::lock_guard<std::mutex> lock(entry.chunkMutex);
        entry.outputDirectory = std::move(directory);
    }
    entry.batchRecords.emplace_back();
    if (n == 0) {
        entry.state.store(LAST_BATCH_WRITTEN, std::memory_order_release);
        return;
    }
    std::unique_ptr<TPoint<float>[]> points =
        entry.pointReader(entry.path.c_str(), n, cursor, int16_t(info.colorBytes), info.offset);
    if (!points) {
        entry.batchRecords.pop_back();
        fail(entry, UNREADABLE_DATA);
        return;
    }

    // Cells by a counting sort: each part of 65,536 points finds its points' cells and counts them in a map of its
    // own; the counts give every cell its run, and every part its place in each run (parts in order); then each
    // part copies its points into place. Three arrays of the batch at most, and no growing buffers.
    const PointCloudBounds& grid = entry.gridLayout;
    constexpr uint32_t NO_CELL = UINT32_MAX;
    const size_t parts = size_t((n + PART_POINTS - 1) / PART_POINTS);
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    std::vector<Internal::KeyMap<uint64_t>> partCounts(parts);
    pool->parallelFor(parts, 1, [&](size_t first, size_t last) {
        for (size_t part = first; part < last; ++part) {
            auto& counts = partCounts[part];
            const uint64_t from = uint64_t(part) * PART_POINTS, to = std::min<uint64_t>(n, from + PART_POINTS);
            for (uint64_t i = from; i < to; ++i) {
                TPoint<float>& p = points[size_t(i)];
                const float3 position(p.x, p.y, p.z);
                if (!inside(position, grid)) {
                    keys[size_t(i)] = NO_CELL;
                    continue;
                }
                const std::array<uint8_t, 4> rgba = info.color.toRGBA(p.color, info.colorBytes);
                std::memcpy(p.color, rgba.data(), 4);
                const uint32_t key = PointCloudFileFormat::cellKey(position, grid);
                keys[size_t(i)] = key;
                ++counts[key];
            }
        }
    });
    std::vector<Internal::Cell>& cells = entry.batchCells;
    cells.clear();
    Internal::KeyMap<size_t> cellOf(16);
    cellOf.max_load_factor(0.5f);
    for (const auto& counts : partCounts) {
        for (const auto& [key, count] : counts) {
            const auto [at, added] = cellOf.try_emplace(key, cells.size());
            if (added) {
                cells.push_back({key, 0, 0});
            }
            cells[at->second].count += count;
        }
    }
    uint64_t placed = 0;
    for (Internal::Cell& cell : cells) {
        cell.first = placed;
        placed += cell.count;
    }
    // Each part's start in every run it adds to.
    std::vector<Internal::KeyMap<uint64_t>>& partStarts = partCounts;
    {
        std::vector<uint64_t> filled(cells.size(), 0);
        for (auto& counts : partStarts) {
            for (auto it = counts.begin(); it != counts.end(); ++it) {
                const size_t c = cellOf.at(it->first);
                const uint64_t count = it->second;
                it.value() = cells[c].first + filled[c];
                filled[c] += count;
            }
        }
    }
    try {
        entry.batchSorted = std::make_unique_for_overwrite<TPoint<float>[]>(size_t(std::max<uint64_t>(placed, 1)));
    } catch (const std::bad_alloc&) {
        entry.batchSorted.reset();
    }
    if (!entry.batchSorted) {
        entry.batchRecords.pop_back();
        fail(entry, UNREADABLE_DATA);
        return;
    }
    TPoint<float>* sorted = entry.batchSorted.get();
    pool->parallelFor(parts, 1, [&](size_t first, size_t last) {
        for (size_t part = first; part < last; ++part) {
            auto& next = partStarts[part];
            const uint64_t from = uint64_t(part) * PART_POINTS, to = std::min<uint64_t>(n, from + PART_POINTS);
            for (uint64_t i = from; i < to; ++i) {
                const uint32_t key = keys[size_t(i)];
                if (key != NO_CELL) {
                    sorted[size_t(next[key]++)] = points[size_t(i)];
                }
            }
        }
    });
    points.reset();
    keys = {};
    partCounts = {};

    // Each cell's file is the next one of its cell: files are only ever added.
    std::vector<Internal::ChunkFileRecord>& records = entry.batchRecords.back();
    records.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        uint32_t& next = entry.nextFileIndex[cells[i].key];
        records[i] = {cells[i].key, next++, cells[i].count};
    }
    const size_t batch = entry.batchRecords.size() - 1;
    const size_t cellCount = cells.size();
    if (cellCount <= 64) {
        writeCells(entry, batch, 0, cellCount);
    } else {
        const size_t grain = cellCount > 1024 ? 256 : cellCount > 512 ? 128 : cellCount > 256 ? 64 : 16;
        pool->parallelFor(
            cellCount, grain, [&](size_t first, size_t last) { writeCells(entry, batch, first, last - first); },
            size_t(1) << 12);
    }
    cells.clear();
    cells.shrink_to_fit();
    entry.batchSorted.reset();
    // The batch's arrays (up to 36 bytes a point) go back to the system: the allocator keeps freed blocks of that
    // size resident for the next batch, while the clouds' own buffers fill up.
    ::malloc_trim(0);

    const uint64_t reached = cursor + n * stride;
    entry.cursor = reached;
    const float ratio = float(reached) / float(end);
    const auto whole = uint32_t(std::floor(ratio * 100.0f));
    const auto hundredths = uint32_t(std::floor(ratio * 10000.0f)) - whole * 100;
    if (fileHolds(entry.path, 0)) {
        const int64_t took = PointCloudFileFormat::nowMilliseconds() - start;
        entry.elapsedMs += uint64_t(took);
        Logger::info("[Streaming][{}] The data has been processed, reaching {}.{:02}%, ({} sec / {} sec)", entry.stem,
                     whole, hundredths, streaming::utils::formatFixed(double(took) / 1000.0, 2),
                     streaming::utils::formatFixed(double(entry.elapsedMs) / 1000.0, 2));
    }
    entry.state.store(reached == end ? LAST_BATCH_WRITTEN : BATCH_WRITTEN, std::memory_order_release);
}

void PointCloudStreamingManager::writeCells(Internal& entry, size_t batch, size_t first, size_t count) {
    std::vector<Internal::ChunkFileRecord>& records = entry.batchRecords[batch];
    const std::string& directory = entry.outputDirectory;
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        // The folder went: nothing of this range is written, and its records say so.
        for (size_t i = first; i < first + count; ++i) {
            records[i] = {};
        }
        return;
    }
    std::random_device device("/dev/urandom");
    for (size_t i = first; i < first + count; ++i) {
        Internal::Cell& cell = entry.batchCells[i];
        Internal::ChunkFileRecord& record = records[i];
        if (entry.released) {
            record = {};
            continue;
        }
        const std::string cellDirectory = directory + "/" + std::to_string(cell.key);
        ::mkdir(cellDirectory.c_str(), 0700);
        std::mt19937_64 random{uint32_t(device())};
        TPoint<float>* run = entry.batchSorted.get() + cell.first;
        PointCloudFileFormat::shufflePoints(run, size_t(cell.count), random);
        const std::string file = cellDirectory + "/" + std::to_string(record.fileIndex);
        // A new file each time, never through a link; a file that cannot be written whole is not published.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const bool written = fd >= 0 && writeAll(fd, run, size_t(cell.count) * sizeof(TPoint<float>));
        const int error = errno;
        if (fd >= 0 && ::close(fd) != 0) {
            ::unlink(file.c_str());
            record.pointCount = 0;
        }
        if (!written) {
            if (fd >= 0) {
                ::unlink(file.c_str());
            }
            Logger::warn("[Streaming][{}] cannot write {} : {}", entry.stem, file, std::strerror(error));
            record.pointCount = 0;
        }
    }
}

} // namespace Tulm
