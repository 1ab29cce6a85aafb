// The streaming grid on the no-op back end: it draws while the file converts, within the read time and the point
// budget, nearest cells first and one file per cell in turn; a new view keeps what is read and reads only the cells
// it brings, and starts again from the nearest cells only when they need a thinner share; a vanished chunk folder
// costs one FATAL line a frame; clones share the conversion.
#include "PointCloudTestSupport.h"
#include "SharedContext.h"
#include "StreamingTestSupport.h"

#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/PointCloudImplStreamingGrid.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

using namespace filament::math;
using namespace streamingtest;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Tulm::PointCloud;
using Tulm::PointCloudImplStreamingGrid;
using Tulm::PointCloudStreamingManager;

namespace {

// Three slabs of 20,000 points each straight ahead of a camera at the origin looking down -z: near (z -10 to
// -11), middle (-30) and far (-50), 4 wide and 2 high, converted in batches of 300 points (so that the
// conversion takes long enough to be watched).
class PointCloudImplStreamingGridView : public testing::Test {
protected:
    void SetUp() override {
        std::vector<Point> points;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float z : {-10.0f, -30.0f, -50.0f}) {
            for (int i = 0; i < 20000; ++i) {
                points.push_back({4.0f * unit(random) - 2.0f, 2.0f * unit(random), z - unit(random), 10, 20, 30});
            }
        }
        path = sources.file("slabs.ply");
        writePly(path, points);
        manager.setBatchPoints(300);
        screen = new Tulm::Screen(sharedContext());
        screen->setViewport(0, 0, 64, 64);
        screen->getCamera()->setCustomProjection(mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 1000.0), 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(mat4());
        makeCloud();
    }
    void makeCloud() {
        cloud = PointCloud::create(sharedContext(), path.c_str());
        ASSERT_NE(cloud, nullptr);
        grid = dynamic_cast<PointCloudImplStreamingGrid*>(cloud->getImplementation());
        ASSERT_NE(grid, nullptr);
        // Each call of the read clock is a millisecond later: a frame reads at most five files.
        ticks = 0;
        grid->setClock([this] { return ++ticks; });
        restarts = 0;
        readThisPass.clear();
        cloud->setParent(screen->getScene()->getRoot());
        cloud->visibility.pointBudget = 30000;
    }
    // Drops the cloud and its conversion and makes both anew.
    void remakeCloud() {
        cloud->destroy();
        cloud = nullptr;
        grid = nullptr;
        ASSERT_TRUE(waitFor([&] { return !manager.running() && manager.state(path) == 0; }));
        makeCloud();
    }
    void TearDown() override {
        if (cloud) {
            cloud->destroy();
        }
        if (screen) {
            sharedContext()->destroy(screen);
        }
        EXPECT_TRUE(waitFor([&] { return !manager.running(); }));
        manager.setBatchPoints(PointCloudStreamingManager::BATCH_POINTS);
    }
    void frame() {
        cloud->endFrame();
        screen->prepare();
        sharedContext()->getEngine()->flushAndWait();
        // No file is read twice between two restarts (the end of the conversion is one: the files read while it
        // ran gave only part of their points).
        if (grid->restarts() != restarts) {
            restarts = grid->restarts();
            readThisPass.clear();
        }
        for (const auto& read : grid->lastReads()) {
            EXPECT_TRUE(readThisPass.insert({read.key, read.fileIndex}).second)
                << "file " << read.key << "/" << read.fileIndex << " read twice";
        }
        EXPECT_LE(grid->lastReads().size(), 5u) << "the frame's read time";
        EXPECT_LE(grid->uploadedPoints(), cloud->visibility.pointBudget);
    }
    bool drawing() const {
        filament::RenderableManager& rm = sharedContext()->getEngine()->getRenderableManager();
        return rm.hasComponent(cloud->getEntity());
    }
    // Frames until one that began with the conversion done reads nothing more (the queue is empty, or its next
    // file would pass the budget). The state is taken before the frame: the last commit can land during it.
    void settle() {
        ASSERT_TRUE(waitFor([&] {
            const bool done = manager.state(path) == PointCloudStreamingManager::DONE;
            frame();
            return done && grid->lastReads().empty();
        }));
    }
    // A new budget makes the buffers anew: every file is read again, from the nearest cells.
    void readAgain() {
        cloud->visibility.pointBudget += 1;
        readThisPass.clear();
    }

    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    CacheHome cache;
    TempFolder sources;
    std::string path;
    PointCloud* cloud = nullptr;
    PointCloudImplStreamingGrid* grid = nullptr;
    Tulm::Screen* screen = nullptr;
    int64_t ticks = 0;
    uint64_t restarts = 0;
    std::set<std::pair<uint32_t, uint32_t>> readThisPass;
};

} // namespace

TEST_F(PointCloudImplStreamingGridView, DrawsWhileConvertingWithinTheBudget) {
    // Frames that begin with cells committed and the conversion still going draw them. On a busy machine the
    // whole conversion can end between two frames, leaving too few such frames to tell: the cloud is then made
    // again.
    int partialFrames = 0;
    bool drawnEarly = false;
    for (int attempt = 0; attempt < 10 && !drawnEarly && partialFrames < 3; ++attempt) {
        if (attempt > 0) {
            ASSERT_NO_FATAL_FAILURE(remakeCloud());
        }
        partialFrames = 0;
        ASSERT_TRUE(waitFor([&] {
            const bool partial =
                manager.snapshotCount(path) > 0 && manager.state(path) != PointCloudStreamingManager::DONE;
            frame();
            if (partial) {
                ++partialFrames;
                drawnEarly = drawnEarly || drawing();
            }
            if (!drawing()) {
                EXPECT_EQ(grid->uploadedPoints(), 0u) << "no renderable while nothing is uploaded";
            }
            return manager.state(path) == PointCloudStreamingManager::DONE;
        }));
    }
    ASSERT_TRUE(drawnEarly || partialFrames >= 3)
        << "fewer than three frames came while the conversion ran, in ten tries";
    EXPECT_TRUE(drawnEarly) << "points show before the conversion ends";
    settle();
    EXPECT_TRUE(drawing());
    EXPECT_GT(grid->uploadedPoints(), 0u);
    EXPECT_GT(cloud->bounds.sections.x * cloud->bounds.sections.y * cloud->bounds.sections.z, 1);
    EXPECT_TRUE(cloud->bounds.colored);

    // A still camera reads nothing more.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_TRUE(grid->lastReads().empty());
    }
}

// A new view the buffer can serve, by the camera, by the node's own transform (the item's Origin) or by a clip
// range that still holds every cell, reads nothing again: every point stays drawn, none is uploaded anew.
TEST_F(PointCloudImplStreamingGridView, ANewViewThatTheBufferServesReadsNothingAgain) {
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"camera", [this] { screen->getCamera()->setModelMatrix(mat4::translation(double3(0.01, 0.0, 0.0))); }},
        {"node", [this] { cloud->setTransform(mat4::translation(double3(0.0, 0.01, 0.0))); }},
        {"clip range", [this] { cloud->display.clipRangeY = float2(-100.0f, 100.0f); }},
    };
    cloud->visibility.pointBudget = 100000;
    settle();
    ASSERT_EQ(grid->uploadedPoints(), 60000u) << "every point fits";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = grid->restarts();
        c.change();
        frame();
        EXPECT_EQ(grid->restarts(), before);
        EXPECT_TRUE(grid->lastReads().empty()) << "read again";
        EXPECT_EQ(grid->uploadedPoints(), 60000u);
        EXPECT_EQ(grid->drawnPoints(), 60000u);
        EXPECT_TRUE(drawing());
    }
}

// A new view that shows cells not read yet reads only those, and none of the files read before.
TEST_F(PointCloudImplStreamingGridView, ANewViewReadsOnlyTheCellsItBrings) {
    cloud->visibility.pointBudget = 100000;
    // From z -20 the near slab is behind the camera.
    screen->getCamera()->setModelMatrix(mat4::translation(double3(0.0, 0.0, -20.0)));
    settle();
    EXPECT_EQ(grid->uploadedPoints(), 40000u);
    const uint64_t restarts = grid->restarts();
    screen->getCamera()->setModelMatrix(mat4());
    frame();
    EXPECT_EQ(grid->restarts(), restarts) << "the middle and far slabs are read again";
    ASSERT_FALSE(grid->lastReads().empty());
    const auto snapshot = manager.getSnapshot(path);
    std::vector<PointCloudStreamingManager::ChunkRecord> records;
    snapshot.copyRecords(grid->lastReads().front().key, 0, 1, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_GT(records[0].centre.z, -20.0) << "a near-slab cell";
    settle();
    EXPECT_EQ(grid->restarts(), restarts);
    EXPECT_EQ(grid->uploadedPoints(), 60000u);
}

// A new view whose cells need a thinner share than the buffer's points, by the camera or by the node's own
// transform, reads again from the nearest cells, and keeps the points drawn before it until the new reads cover
// as many: the cloud never shows part of itself while it reads again.
TEST_F(PointCloudImplStreamingGridView, ARestartKeepsWhatIsDrawnUntilTheNewReadsCoverIt) {
    const struct {
        const char* name;
        mat4 camera;
        mat4 node;
    } cases[] = {
        {"camera", mat4::translation(double3(0.0, 0.0, -20.0)), mat4()},
        {"node", mat4(), mat4::translation(double3(0.0, 0.0, 20.0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The near slab out of view: the middle and far slabs fill the budget.
        screen->getCamera()->setModelMatrix(c.camera);
        cloud->setTransform(c.node);
        readAgain();
        settle();
        const uint64_t before = grid->drawnPoints();
        ASSERT_GT(before, 25000u);
        screen->getCamera()->setModelMatrix(mat4());
        cloud->setTransform(mat4());
        readThisPass.clear();
        frame();
        ASSERT_FALSE(grid->lastReads().empty()) << "the restart reads again";
        EXPECT_LE(grid->uploadedPoints(), 5 * 300u);
        EXPECT_EQ(grid->drawnPoints(), before);
        EXPECT_TRUE(drawing());
        // The first files read are those of near-slab cells (their boxes centre at z -10.5).
        std::vector<PointCloudStreamingManager::ChunkRecord> records;
        manager.getSnapshot(path).copyRecords(grid->lastReads().front().key, 0, 1, records);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_GT(records[0].centre.z, -20.0);
        settle();
        EXPECT_EQ(grid->drawnPoints(), grid->uploadedPoints()) << "the new reads took over";
        // Every visible file gives half its points (60,000 thinned to 30,000); the file that would reach the
        // budget waits.
        EXPECT_NEAR(grid->density(), 0.5f, 1e-3f);
        EXPECT_GT(grid->uploadedPoints(), 28000u);
        EXPECT_LE(grid->uploadedPoints(), cloud->visibility.pointBudget);
    }
}

TEST_F(PointCloudImplStreamingGridView, CellsAreReadOneFileEachInTurn) {
    cloud->visibility.scaleToBudget = false;
    cloud->visibility.pointBudget = 200000;
    settle();
    readAgain();
    std::vector<PointCloudImplStreamingGrid::Read> all;
    ASSERT_TRUE(waitFor([&] {
        frame();
        all.insert(all.end(), grid->lastReads().begin(), grid->lastReads().end());
        return grid->queuedCells() == 0 && grid->lastReads().empty();
    }));
    // Every file of every visible cell once and whole: each cell starts with its first file, the cells in the
    // order of their first reads (nearest first), and a cell's next file waits behind every other cell still
    // reading.
    const auto snapshot = manager.getSnapshot(path);
    std::map<uint32_t, uint64_t> files;
    std::vector<uint32_t> order;
    for (const auto& read : all) {
        if (!files.count(read.key)) {
            order.push_back(read.key);
            files[read.key] = snapshot.counts.at(read.key);
        }
    }
    EXPECT_EQ(files.size(), snapshot.counts.size());
    ASSERT_GT(order.size(), 2u);
    std::deque<uint32_t> queue(order.begin(), order.end());
    std::map<uint32_t, uint32_t> next;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    while (!queue.empty()) {
        const uint32_t key = queue.front();
        queue.pop_front();
        expected.push_back({key, next[key]++});
        if (next[key] < files[key]) {
            queue.push_back(key);
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> actual;
    for (const auto& read : all) {
        actual.push_back({read.key, read.fileIndex});
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(grid->uploadedPoints(), 60000u) << "whole files without thinning";
    EXPECT_EQ(grid->density(), 1.0f);
}

TEST_F(PointCloudImplStreamingGridView, WithoutThinningAFileThatWouldPassTheBudgetWaits) {
    cloud->visibility.scaleToBudget = false;
    cloud->visibility.pointBudget = 5000;
    settle();
    readAgain();
    settle();
    EXPECT_LE(grid->uploadedPoints(), 5001u);
    EXPECT_GT(grid->uploadedPoints(), 4500u) << "whole files of at most 300 up to the budget";
    EXPECT_GT(grid->queuedCells(), 0u) << "the file that would pass the budget stays queued";
    EXPECT_EQ(grid->density(), 1.0f);
}

TEST_F(PointCloudImplStreamingGridView, AVanishedChunkFolderCostsOneFatalLineAFrame) {
    settle();
    const std::string directory = manager.getSnapshot(path).directory;
    std::filesystem::remove_all(directory);
    readAgain();
    LogCapture log;
    int frames = 0;
    while (frames < 200) {
        frame();
        ++frames;
        size_t fatal = 0;
        for (const std::string& line : log.take()) {
            fatal += line.find("[FATAL] file: does not exist, " + directory) != std::string::npos;
        }
        if (fatal == 0) {
            break;
        }
        EXPECT_EQ(fatal, 1u) << "frame " << frames;
    }
    EXPECT_GT(frames, 2);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(grid->queuedCells(), 0u);
}

// A conversion that fails after points were shown (the file was cut while it ran) takes them down: the cloud and
// its clones are not loaded and say why, and it draws nothing and has no box.
TEST_F(PointCloudImplStreamingGridView, AConversionThatFailsTakesDownWhatItShowed) {
    ASSERT_TRUE(cloud->isLoaded());
    ASSERT_TRUE(waitFor([&] {
        frame();
        return drawing() && grid->uploadedPoints() > 0;
    }));
    LogCapture log;
    std::filesystem::resize_file(path, 2000);
    ASSERT_TRUE(converted(path));
    if (manager.state(path) == PointCloudStreamingManager::DONE) {
        GTEST_SKIP() << "the conversion finished before the file could be cut";
    }
    EXPECT_FALSE(cloud->isLoaded());
    EXPECT_STREQ(cloud->failure(), Tulm::PointCloudFailure::UNREADABLE);
    frame();
    EXPECT_FALSE(drawing());
    EXPECT_EQ(grid->drawnPoints(), 0u);
    EXPECT_EQ(cloud->localBounds().halfExtent[0], 0.0);
    PointCloud* copy = cloud->clone();
    EXPECT_FALSE(copy->isLoaded());
    EXPECT_STREQ(copy->failure(), Tulm::PointCloudFailure::UNREADABLE);
    copy->destroy();
}

TEST_F(PointCloudImplStreamingGridView, AClonesSharesTheConversion) {
    settle();
    PointCloud* copy = cloud->clone();
    auto* copyGrid = dynamic_cast<PointCloudImplStreamingGrid*>(copy->getImplementation());
    ASSERT_NE(copyGrid, nullptr);
    EXPECT_EQ(copyGrid->sourcePath(), path);
    EXPECT_FALSE(manager.request(path)) << "one conversion";
    manager.release(path);
    cloud->destroy();
    cloud = nullptr;
    EXPECT_EQ(manager.state(path), PointCloudStreamingManager::DONE) << "the clone still holds it";
    copy->destroy();
    EXPECT_EQ(manager.state(path), 0) << "the last user took it down";
}

// A cloud shown in several views (a clone per view) whose points all fit the budget is read once, into one buffer
// every clone draws whole wherever its camera looks; a clone whose budget is smaller reads for itself.
TEST_F(PointCloudImplStreamingGridView, ClonesOfACloudWithinTheBudgetDrawOneBufferReadOnce) {
    cloud->visibility.pointBudget = 100000;
    PointCloud* copy = cloud->clone();
    auto* copyGrid = dynamic_cast<PointCloudImplStreamingGrid*>(copy->getImplementation());
    ASSERT_NE(copyGrid, nullptr);
    copyGrid->setClock([this] { return ++ticks; });
    copy->setParent(screen->getScene()->getRoot());
    copy->visibility.pointBudget = 100000;
    std::set<std::pair<uint32_t, uint32_t>> read;
    auto both = [&] {
        const bool done = manager.state(path) == PointCloudStreamingManager::DONE;
        copy->endFrame();
        frame();
        for (const auto* g : {grid, copyGrid}) {
            for (const auto& r : g->lastReads()) {
                EXPECT_TRUE(read.insert({r.key, r.fileIndex}).second) << "file " << r.key << "/" << r.fileIndex
                                                                      << " read again";
            }
        }
        return done && grid->lastReads().empty() && copyGrid->lastReads().empty();
    };
    ASSERT_TRUE(waitFor(both));
    EXPECT_EQ(grid->uploadedPoints(), 60000u);
    EXPECT_EQ(copyGrid->uploadedPoints(), 60000u);
    // Turned away from every slab: still the whole cloud, and nothing read again.
    screen->getCamera()->setModelMatrix(mat4::rotation(M_PI, double3(0.0, 1.0, 0.0)));
    for (int i = 0; i < 3; ++i) {
        both();
    }
    EXPECT_EQ(grid->drawnPoints(), 60000u);
    EXPECT_EQ(copyGrid->drawnPoints(), 60000u);
    filament::RenderableManager& rm = sharedContext()->getEngine()->getRenderableManager();
    EXPECT_TRUE(rm.hasComponent(copy->getEntity()));

    copy->visibility.pointBudget = 30000;
    screen->getCamera()->setModelMatrix(mat4());
    ASSERT_TRUE(waitFor([&] {
        copy->endFrame();
        screen->prepare();
        sharedContext()->getEngine()->flushAndWait();
        return copyGrid->lastReads().empty() && copyGrid->uploadedPoints() > 0;
    }));
    EXPECT_LE(copyGrid->uploadedPoints(), 30000u) << "its own buffer, within its budget";
    EXPECT_EQ(grid->drawnPoints(), 60000u);
    copy->destroy();
}
