// Tiles loaded from the tile server in process on the no-op back end: the target level, at most eight at a time
// nearest first, the cache that serves a second run, the failures that leave the placeholder and no cache file,
// cache files that no longer read, and a stalled server that holds up neither a frame nor the shutdown.
#include "ScratchFolder.h"
#include "SharedContext.h"
#include "TileTestSupport.h"

#include "Tulm/Carto/Tile.h"
#include "Tulm/Carto/TileTree.h"
#include "Tulm/Carto/TileUploadCommand.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using Tulm::Tile;
using Tulm::TileTree;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Straight down from 600 m over a point near the origin, the orbit 600 m away: level 20 by distance, so a
// source of `maxZoom` 17 gives cells 306 m wide, a dozen or so in view.
TileTree::Camera overhead() {
    return tiletest::topDown(600.0, 0.0, 40.0, -25.0, 600.0);
}

std::vector<fs::path> filesIn(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        files.push_back(it->path());
    }
    return files;
}

// Tile requests as the server saw them, with the most at once, answered by the stand-in after `delay`. No answer
// goes out before `gate` requests have come (or a few seconds have passed), so that those are the first loads.
struct CountingServer : tiletest::ServedTiles {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> asked;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    size_t gate = 0;

    explicit CountingServer(std::chrono::milliseconds delay = 20ms) {
        // More handler threads than the tree may use, so that the server is not what keeps it at eight.
        server.server.new_task_queue = [] { return new httplib::ThreadPool(24); };
        server.server.Get(R"(/counted/(\d+)/(\d+)/(\d+)\.png)", [this, delay](const httplib::Request& request,
                                                                              httplib::Response& response) {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            {
                std::unique_lock lock(mutex);
                asked.push_back(request.path);
                arrived.notify_all();
                arrived.wait_for(lock, 5s, [this] { return asked.size() >= gate; });
            }
            std::this_thread::sleep_for(delay);
            const auto png = tiles.tilePng("basic", std::stoi(request.matches[1]), std::stoll(request.matches[2]),
                                           std::stoll(request.matches[3]));
            response.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
            --running;
        });
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return asked.size();
    }
};

} // namespace

TEST(TileUploadCommand, LoadsTheTargetLevelNearestFirstEightAtATimeAndCachesIt) {
    CountingServer served;
    served.gate = TileTree::MaxActiveCommands;
    ASSERT_TRUE(served.start());
    const Tulm::TilemapSourceData record = served.record("/counted/%d/%d/%d.png", 17);
    const TileTree::Camera view = overhead();
    std::vector<std::string> nearest;
    {
        TileTree tree(sharedContext(), &record);
        size_t mostActive = 0;
        ASSERT_TRUE(tiletest::runFrames(tree, view, [&] {
            mostActive = std::max(mostActive, tree.activeCommandCount());
            return tiletest::allReady(tree);
        }));
        EXPECT_EQ(tree.effectiveLevel(), 17);
        ASSERT_GT(tree.selectedCount(), TileTree::MaxActiveCommands) << "more tiles than loads at once";
        EXPECT_LE(mostActive, TileTree::MaxActiveCommands);
        EXPECT_LE(served.mostAtOnce.load(), int(TileTree::MaxActiveCommands));
        EXPECT_EQ(served.count(), tree.selectedCount()) << "each tile asked once";
        // The first eight asked (no answer left before they all had come) are the eight nearest the camera.
        std::vector<const Tile*> tiles(tree.drawList().begin(), tree.drawList().end());
        std::sort(tiles.begin(), tiles.end(), [](const Tile* a, const Tile* b) { return a->distance < b->distance; });
        for (size_t k = 0; k < TileTree::MaxActiveCommands; ++k) {
            nearest.push_back("/counted/17/" + std::to_string(tiles[k]->x) + "/" + std::to_string(tiles[k]->y) +
                              ".png");
        }
        std::vector<std::string> first(served.asked.begin(), served.asked.begin() + TileTree::MaxActiveCommands);
        std::sort(first.begin(), first.end());
        std::sort(nearest.begin(), nearest.end());
        EXPECT_EQ(first, nearest);
        for (const Tile* tile : tiles) {
            EXPECT_EQ(tile->level, 17);
            EXPECT_FALSE(tile->flags & Tile::FAILED);
        }
        // One file a tile, the user's alone, in a folder of the user's alone; nothing left beside them.
        const auto files = filesIn(served.cacheFolder());
        EXPECT_EQ(files.size(), tree.selectedCount());
        for (const fs::path& file : files) {
            EXPECT_EQ(file.filename().string().rfind("tile_test_17_", 0), 0u) << file;
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_EQ(fs::status(served.cacheFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // A second run finds every tile in the cache and asks nothing.
    const size_t asked = served.count();
    TileTree again(sharedContext(), &record);
    ASSERT_TRUE(tiletest::runFrames(again, view, [&] { return tiletest::allReady(again); }));
    EXPECT_EQ(served.count(), asked);

    // Refresh blanks the map in the next frame, then loads it again (from the cache).
    again.refresh();
    TileTree::Camera still = view;
    still.changed = false;
    again.update(still);
    EXPECT_TRUE(again.drawList().empty());
    ASSERT_TRUE(tiletest::runFrames(again, still, [&] { return tiletest::allReady(again); }));
    EXPECT_EQ(served.count(), asked);
}

TEST(TileUploadCommand, FailedTilesShowThePlaceholderAndLeaveNoCacheFile) {
    tiletest::ServedTiles served;
    std::atomic<bool> healthy{false};
    // The four level-1 cells fail in four ways until the server is healthy again.
    served.server.server.Get(
        R"(/faulty/1/(\d)/(\d)\.png)", [&](const httplib::Request& request, httplib::Response& response) {
            const int x = std::stoi(request.matches[1]), y = std::stoi(request.matches[2]);
            const int cell = x + 2 * y;
            if (healthy) {
                const auto png = served.tiles.tilePng("basic", 1, x, y);
                response.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
            } else if (cell == 0) {
                response.status = 404;
            } else if (cell == 1) {
                // The transfer is cut: fewer bytes than announced, then the connection goes.
                const auto png = served.tiles.tilePng("basic", 1, x, y);
                auto body = std::make_shared<std::string>(reinterpret_cast<const char*>(png.data()), png.size() / 2);
                response.set_content_provider(png.size(), "image/png",
                                              [body](size_t offset, size_t, httplib::DataSink& sink) {
                                                  if (offset >= body->size()) {
                                                      return false;
                                                  }
                                                  sink.write(body->data() + offset, body->size() - offset);
                                                  return true;
                                              });
            } else if (cell == 2) {
                response.set_content("<html>not a tile</html>", "text/html");
            } else {
                const Tulm::TileServer::Server small({"@2x", 256});
                const auto png = small.tilePng("basic", 1, x, y);
                response.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
            }
        });
    ASSERT_TRUE(served.start());
    const Tulm::TilemapSourceData record = served.record("/faulty/%d/%d/%d.png", 1);
    TileTree tree(sharedContext(), &record);
    const TileTree::Camera view = tiletest::topDown(3e7, 1e9);
    ASSERT_TRUE(tiletest::runFrames(tree, view, [&] { return tiletest::allReady(tree); }));
    ASSERT_EQ(tree.drawList().size(), 4u);
    for (const Tile* tile : tree.drawList()) {
        EXPECT_TRUE(tile->flags & Tile::FAILED) << tile->x << " " << tile->y;
    }
    EXPECT_TRUE(filesIn(served.cacheFolder()).empty()) << "no cache file, and nothing left beside one";

    // The next selection of a failed tile tries the network again.
    healthy = true;
    tree.refresh();
    ASSERT_TRUE(tiletest::runFrames(tree, view, [&] { return tiletest::allReady(tree); }));
    for (const Tile* tile : tree.drawList()) {
        EXPECT_FALSE(tile->flags & Tile::FAILED) << tile->x << " " << tile->y;
    }
    EXPECT_EQ(filesIn(served.cacheFolder()).size(), 4u);
}

TEST(TileUploadCommand, ACacheFileThatDoesNotReadIsFetchedAgain) {
    CountingServer served(0ms);
    ASSERT_TRUE(served.start());
    const Tulm::TilemapSourceData record = served.record("/counted/%d/%d/%d.png", 1);
    ASSERT_TRUE(fs::create_directories(served.cacheFolder()));
    fs::permissions(served.cacheFolder(), fs::perms::owner_all);
    // An empty file, a cut one and a picture of the wrong size under tiles' names.
    std::ofstream(served.cacheFolder() + "/tile_test_1_0_0.png");
    std::ofstream(served.cacheFolder() + "/tile_test_1_1_0.png") << "\x89PNG\r\n\x1a\n";
    const Tulm::TileServer::Server small({"@2x", 64});
    const auto png = small.tilePng("basic", 1, 0, 1);
    std::ofstream(served.cacheFolder() + "/tile_test_1_0_1.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    TileTree tree(sharedContext(), &record);
    ASSERT_TRUE(tiletest::runFrames(tree, tiletest::topDown(3e7, 1e9), [&] { return tiletest::allReady(tree); }));
    for (const Tile* tile : tree.drawList()) {
        EXPECT_FALSE(tile->flags & Tile::FAILED) << tile->x << " " << tile->y;
    }
    EXPECT_EQ(served.count(), 4u) << "the three unreadable files and the missing one";
    for (const fs::path& file : filesIn(served.cacheFolder())) {
        EXPECT_GT(fs::file_size(file), 100u) << file;
    }
}

TEST(TileUploadCommand, AStalledServerHoldsUpNeitherAFrameNorTheShutdown) {
    tiletest::ServedTiles served;
    std::atomic<int> held{0};
    served.server.server.Get(R"(/stalled/.*)", [&](const httplib::Request&, httplib::Response&) {
        ++held;
        served.server.host.hold();
    });
    ASSERT_TRUE(served.start());
    const Tulm::TilemapSourceData record = served.record("/stalled/%d/%d/%d.png", 3);
    auto tree = std::make_unique<TileTree>(sharedContext(), &record);
    auto slowest = std::chrono::steady_clock::duration::zero();
    TileTree::Camera view = tiletest::topDown(3e7, 1e9);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (held < int(TileTree::MaxActiveCommands) && std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        tree->update(view);
        view.changed = false;
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        sharedContext()->getEngine()->flushAndWait();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(held.load(), int(TileTree::MaxActiveCommands)) << "eight downloads wait on the server";
    EXPECT_LT(slowest, 100ms) << "no frame waits for them";
    EXPECT_TRUE(tree->drawList().empty());
    const auto start = std::chrono::steady_clock::now();
    tree.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the shutdown ends the downloads at once";
    EXPECT_TRUE(filesIn(served.cacheFolder()).empty());
}
