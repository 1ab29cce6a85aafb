#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tulm {

// The disk cache of map tiles: one flat folder of the user's own, $XDG_CACHE_HOME/velmora/tiles (mode 0700;
// $HOME/.cache when XDG_CACHE_HOME is unset), that keeps its tile files across runs and within a size bound.
// Files come in only whole and checked: a download is written beside its name and renamed once it decoded (the
// fetch does that), so a file under a tile's name is always a complete image; a file that no longer reads is
// removed by the reader. When a folder grows past its bound the files used least recently go (a read touches a
// file), down to three quarters of the bound; nothing but tile files is ever removed.
//
// Any thread: the worker threads of every tile tree store and read here at once; one lock guards the sizes.
class TileCache {
public:
    static constexpr uint64_t DefaultMaxBytes = uint64_t(512) << 20; // the whole folder
    static constexpr uint64_t MaxTileBytes = uint64_t(4) << 20;      // one download

    // The default folder, made (and its parents) when missing; "" with a log line when it cannot be had or is not
    // a folder of this user (a link, another owner). Group and other access are taken away from one that exists.
    static std::string defaultFolder();
    // Whether `folder` is a directory of this user, not a link; makes it (0700) when missing.
    static bool ensureFolder(const std::string& folder);

    static TileCache& instance();

    // The bound of each folder's total size.
    void setMaxBytes(uint64_t bytes);
    uint64_t maxBytes() const;
    // A file of `bytes` bytes came into `folder` (or replaced one of `replaced` bytes): counts it and, past the
    // bound, removes the least recently used tile files. The first call for a folder sums what is there.
    void stored(const std::string& folder, uint64_t bytes, uint64_t replaced = 0);
    // A tile file left the folder.
    void removed(const std::string& folder, uint64_t bytes);
    // The folder's total as counted (summed on first use).
    uint64_t size(const std::string& folder);

    // Whether a file name is one of the cache's tile files (tile_*), the only files it ever removes.
    static bool isTileFile(const std::string& name);

private:
    TileCache() = default;
    uint64_t& total(const std::string& folder); // under the lock
    void evict(const std::string& folder, uint64_t& bytes);

    mutable std::mutex mutex;
    uint64_t limit = DefaultMaxBytes;
    std::unordered_map<std::string, uint64_t> totals;
};

} // namespace Tulm
