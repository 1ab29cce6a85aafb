/*
 * Keeps a byte total for each cache folder and deletes the least recently used tiles once a total
 * passes the limit. The calls that read or change the limit or the totals hold the mutex; total
 * scans a folder on first use and then answers from the map. stored and removed adjust that figure
 * from what callers report, so code that adds or deletes a tile file has to report it, while evict
 * rescans the folder and corrects the figure.
 */
#include "Tulm/Carto/TileCache.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/UserFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace Tulm {

namespace {

namespace fs = std::filesystem;

// A file written beside a tile's name by a fetch that never finished (the process ended mid-download).
bool isStaleAside(const std::string& name, const struct stat& status) {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // The hour's margin spares a download still being written, as each write renews the
    // modification time.
    return name.rfind(".tile_", 0) == 0 && now - status.st_mtime > 3600;
}

struct CachedFile {
    std::string path;
    int64_t used; // seconds, of the last read or write
    uint64_t bytes;
};

// The folder's tile files, each once; a stale leftover of an interrupted download is removed on the way.
std::vector<CachedFile> tileFiles(const std::string& folder) {
    std::vector<CachedFile> files;
    std::error_code error;
    // A folder that cannot be opened yields an empty list, and an error midway ends the loop with
    // the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat status {};
        // lstat does not follow links, so a link is neither counted nor removed.
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        if (TileCache::isTileFile(name)) {
            files.push_back({it->path().string(), int64_t(status.st_mtime), uint64_t(status.st_size)});
        } else if (isStaleAside(name, status)) {
            ::unlink(it->path().c_str());
        }
    }
    return files;
}

} // namespace

std::string TileCache::defaultFolder() {
    return privateCacheFolder("tiles", "TileCache::defaultFolder()");
}

bool TileCache::ensureFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    const fs::path path(folder);
    std::error_code error;
    if (path.has_parent_path()) {
        // The error is not read, because the result of ownFolder alone decides what is returned.
        fs::create_directories(path.parent_path(), error);
    }
    return ownFolder(folder, true, "TileCache::ensureFolder()");
}

TileCache& TileCache::instance() {
    static TileCache cache;
    return cache;
}

void TileCache::setMaxBytes(uint64_t bytes) {
    std::lock_guard lock(mutex);
    // A lower limit removes nothing by itself; it takes effect at a folder's next stored call.
    limit = std::max<uint64_t>(bytes, 1);
}

uint64_t TileCache::maxBytes() const {
    std::lock_guard lock(mutex);
    return limit;
}

bool TileCache::isTileFile(const std::string& name) {
    // The prefix must be at the very start, so a ".tile_" file is neither counted nor evicted.
    return name.rfind("tile_", 0) == 0;
}

// The returned reference stays valid when other folders are added, as unordered_map does not move
// its elements. Folders are told apart by their exact string.
uint64_t& TileCache::total(const std::string& folder) {
    const auto found = totals.find(folder);
    if (found != totals.end()) {
        return found->second;
    }
    uint64_t sum = 0;
    for (const CachedFile& file : tileFiles(folder)) {
        sum += file.bytes;
    }
    return totals.emplace(folder, sum).first->second;
}

void TileCache::evict(const std::string& folder, uint64_t& bytes) {
    std::vector<CachedFile> files = tileFiles(folder);
    std::sort(files.begin(), files.end(), [](const CachedFile& a, const CachedFile& b) { return a.used < b.used; });
    uint64_t sum = 0;
    for (const CachedFile& file : files) {
        sum += file.bytes;
    }
    // Dividing first avoids overflow for a huge limit. With limit 100 the target is 75, so files
    // of 40, 40 and 30 bytes, oldest first, lose only the first and keep 70.
    const uint64_t target = limit / 4 * 3;
    size_t removed = 0;
    for (const CachedFile& file : files) {
        if (sum <= target) {
            break;
        }
        // A file that cannot be unlinked stays in the sum, and the loop goes on to the next
        // oldest.
        if (::unlink(file.path.c_str()) == 0) {
            sum -= file.bytes;
            ++removed;
        }
    }
    bytes = sum;
    Logger::debug("TileCache::stored() -> {} files removed, {} bytes kept : {}", removed, sum, folder);
}

void TileCache::stored(const std::string& folder, uint64_t bytes, uint64_t replaced) {
    std::lock_guard lock(mutex);
    // A folder counted for the first time is counted with the file already in it.
    const bool counted = totals.count(folder) != 0;
    // This call inserts the folder's entry, so counted has to be read before it; otherwise a first
    // file would be added twice.
    uint64_t& sum = total(folder);
    if (counted) {
        // The min keeps the unsigned total from wrapping below zero. A total of 100 with 30
        // replaced by 50 becomes 120.
        sum = sum - std::min(sum, replaced) + bytes;
    }
    if (sum > limit) {
        evict(folder, sum);
    }
}

void TileCache::removed(const std::string& folder, uint64_t bytes) {
    std::lock_guard lock(mutex);
    const auto found = totals.find(folder);
    // A folder not yet counted needs no change, since its first scan will no longer find the file.
    if (found != totals.end()) {
        found->second -= std::min(found->second, bytes);
    }
}

uint64_t TileCache::size(const std::string& folder) {
    std::lock_guard lock(mutex);
    // The first call for a folder scans it under the lock, so other threads wait meanwhile.
    return total(folder);
}

} // namespace Tulm
