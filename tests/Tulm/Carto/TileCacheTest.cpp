// The tile cache's folder and its bound: the user's own folder under the XDG cache home, and the least recently
// used tile files removed past the bound, never anything else.
#include "ScratchFolder.h"

#include "Tulm/Carto/TileCache.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using Tulm::TileCache;
namespace fs = std::filesystem;

namespace {

// A file of `bytes` bytes last used `age` seconds ago.
void makeFile(const fs::path& path, size_t bytes, int age) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    const struct timeval then[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
    ::utimes(path.c_str(), then);
}

} // namespace

TEST(TileCache, TheDefaultFolderIsTheUsersOwn) {
    ScratchFolder scratch;
    const ScopedEnv cache("XDG_CACHE_HOME", scratch.path().c_str());
    const std::string folder = TileCache::defaultFolder();
    EXPECT_EQ(folder, (scratch.path() / "velmora" / "tiles").string());
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // One that exists loses group and other access; a link in its place is not taken.
    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(TileCache::defaultFolder(), folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove(folder);
    fs::create_directory_symlink(scratch.path(), folder);
    EXPECT_EQ(TileCache::defaultFolder(), "");
    EXPECT_FALSE(TileCache::ensureFolder(folder));
}

TEST(TileCache, PastItsBoundTheLeastRecentlyUsedTilesGo) {
    ScratchFolder scratch;
    const std::string folder = (scratch.path() / "tiles").string();
    ASSERT_TRUE(TileCache::ensureFolder(folder));
    for (int k = 0; k < 8; ++k) {
        makeFile(fs::path(folder) / ("tile_a_" + std::to_string(k) + ".png"), 1000, 100 - k);
    }
    makeFile(fs::path(folder) / "notes.txt", 5000, 1000);
    TileCache& cache = TileCache::instance();
    const uint64_t bound = cache.maxBytes();
    cache.setMaxBytes(8500);
    EXPECT_EQ(cache.size(folder), 8000u) << "only tile files count";
    makeFile(fs::path(folder) / "tile_a_new.png", 1000, 0);
    cache.stored(folder, 1000);
    // Down to three quarters of the bound: the oldest three go, the newest and the rest stay.
    EXPECT_EQ(cache.size(folder), 6000u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(fs::exists(fs::path(folder) / ("tile_a_" + std::to_string(k) + ".png"))) << k;
    }
    EXPECT_TRUE(fs::exists(fs::path(folder) / "tile_a_3.png"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "tile_a_new.png"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "notes.txt"));
    cache.removed(folder, 1000);
    EXPECT_EQ(cache.size(folder), 5000u);
    cache.setMaxBytes(bound);
}
