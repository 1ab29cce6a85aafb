// The streaming conversion: binary PLY files become whole 16-byte records in shuffled chunk files per cell, the
// same points PCL reads; snapshots grow per commit; conversions run side by side and go one by one; bad sources
// fail with their message and write nothing; the clean-up takes only what is ours, and a process that exits
// after a conversion takes its own folder with it.
#include "PointCloudTestSupport.h"
#include "StreamingTestSupport.h"

#include "Tulm/PointCloud/PointCloudGrid.h"
#include "Tulm/PointCloud/StreamingDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

using Tulm::PointCloudStreamingManager;
using namespace streamingtest;
using pointcloudtest::findProgram;
using pointcloudtest::LogCapture;
using pointcloudtest::runQuiet;
using pointcloudtest::TempFolder;

namespace {

class PointCloudStreaming : public testing::Test {
protected:
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();

    void SetUp() override { manager.setBatchPoints(PointCloudStreamingManager::BATCH_POINTS); }
    void TearDown() override {
        for (const std::string& path : requested) {
            while (manager.state(path) != 0) {
                manager.release(path);
            }
        }
        // The thread ends once nothing is left; the cache folder goes after it.
        EXPECT_TRUE(waitFor([&] { return !manager.running(); }));
        manager.setBatchPoints(PointCloudStreamingManager::BATCH_POINTS);
    }
    void start(const std::string& path) {
        requested.push_back(path);
        if (manager.request(path)) {
            manager.execute();
        }
    }
    static double cpuSeconds() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }

    CacheHome cache;
    TempFolder sources;
    std::vector<std::string> requested;
};

} // namespace

TEST_F(PointCloudStreaming, ConvertsIntoWholeRecordsOfThePointsPCLReads) {
    std::vector<Point> points = randomPoints(120000, 300.0f, 40.0f, 12.0f, 7);
    const std::string path = sources.file("site.ply");
    writePly(path, points);
    manager.setBatchPoints(40000);
    LogCapture log;
    start(path);
    // Snapshots grow by one per commit while the conversion runs.
    uint64_t seen = 0;
    std::vector<uint64_t> growth;
    ASSERT_TRUE(waitFor([&] {
        const uint64_t n = manager.snapshotCount(path);
        if (n != seen) {
            growth.push_back(n);
            seen = n;
        }
        return manager.state(path) == PointCloudStreamingManager::DONE;
    }));
    EXPECT_EQ(manager.snapshotCount(path), 3u);
    EXPECT_TRUE(std::is_sorted(growth.begin(), growth.end()));
    EXPECT_EQ(manager.getProgress(path).ratio, 1.0f);
    EXPECT_EQ(manager.getProgress(path).total, 120000.0f);

    size_t files = 0;
    bool whole = false;
    std::vector<Point> published = publishedPoints(path, files, whole);
    EXPECT_TRUE(whole) << "files of whole 16-byte records, alpha 255";
    EXPECT_GT(files, 3u);
    std::sort(published.begin(), published.end());
    std::sort(points.begin(), points.end());
    ASSERT_EQ(published.size(), points.size());
    EXPECT_TRUE(published == points) << "the same multiset of points";

    // The grid the reader gets, with the colour flag.
    Tulm::PointCloudBounds grid;
    ASSERT_TRUE(manager.getGridInfo(path, grid));
    EXPECT_TRUE(grid.colored);
    EXPECT_GT(grid.sections.x, 1);

    // Progress lines: per batch, percentages of two digits and times in the grouped fixed form.
    const std::regex batch(R"(\[INFO\] \[Streaming\]\[site\] The data has been processed, reaching \d+\.\d\d%, \()"
                           R"(\d+\.\d\d sec / \d+\.\d\d sec\))");
    int lines = 0;
    bool last = false;
    for (const std::string& line : log.take()) {
        lines += std::regex_search(line, batch);
        last = last || line.find("reaching 100.00%") != std::string::npos;
        if (line.find("The preparation is complete") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(line, std::regex(R"(elapsed time:\d+\.\d\d\d sec)"))) << line;
        }
    }
    EXPECT_EQ(lines, 3);
    EXPECT_TRUE(last);

    // PCL reads the same points from the file.
    if (findProgram("pcl_ply2pcd").empty() || findProgram("pcl_convert_pcd_ascii_binary").empty()) {
        GTEST_SKIP() << "needs pcl-tools";
    }
    const std::string binary = sources.file("site.pcd"), ascii = sources.file("site-ascii.pcd");
    ASSERT_TRUE(runQuiet("pcl_ply2pcd '" + path + "' '" + binary + "'"));
    ASSERT_TRUE(runQuiet("pcl_convert_pcd_ascii_binary '" + binary + "' '" + ascii + "' 0"));
    std::vector<Point> pcl = pointcloudtest::parsePCLAscii<Point>(ascii);
    std::sort(pcl.begin(), pcl.end());
    ASSERT_EQ(pcl.size(), published.size());
    EXPECT_TRUE(pcl == published);
}

TEST_F(PointCloudStreaming, CellsGetOneFilePerBatchThatReachesThem) {
    // 24,000 points over 40 x 20 x 1.5 split into 4 x 2 x 1 cells; cell (3, 1, 0) has key 3 + 1,024.
    std::vector<Point> points = randomPoints(24000, 40.0f, 20.0f, 1.5f, 3);
    points.front() = {0, 0, 0, 1, 2, 3};
    points.back() = {40, 20, 1.5f, 1, 2, 3};
    const std::string path = sources.file("cells.ply");
    writePly(path, points);
    manager.setBatchPoints(12000);
    requested.push_back(path);
    ASSERT_TRUE(manager.request(path));
    // Nothing is published before the first commit.
    const auto before = manager.getSnapshot(path);
    EXPECT_TRUE(before.empty());
    std::vector<PointCloudStreamingManager::ChunkRecord> none;
    before.copyRecords(1027, 0, 5, none);
    EXPECT_TRUE(none.empty());
    manager.execute();
    ASSERT_TRUE(converted(path));
    ASSERT_EQ(manager.state(path), PointCloudStreamingManager::DONE);
    Tulm::PointCloudBounds grid;
    ASSERT_TRUE(manager.getGridInfo(path, grid));
    EXPECT_EQ(grid.sections, filament::math::int3(4, 2, 1));
    const auto snapshot = manager.getSnapshot(path);
    ASSERT_EQ(snapshot.counts.size(), 8u);
    ASSERT_EQ(snapshot.counts.at(1027), 2u) << "one file from each batch";
    std::vector<PointCloudStreamingManager::ChunkRecord> records;
    snapshot.copyRecords(1027, 0, 2, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fileIndex, 0u);
    EXPECT_EQ(records[1].fileIndex, 1u);
    EXPECT_EQ(records[0].centre, filament::math::double3(35.0, 15.0, 0.75));
    EXPECT_EQ(records[0].halfExtent, filament::math::double3(5.0, 5.0, 0.75));
    // A cell of 10 x 10 x 1.5 holds more than one unit of volume: the density is its point count.
    EXPECT_EQ(records[0].density, float(records[0].pointCount));
    for (const char* file : {"/1027/0", "/1027/1"}) {
        EXPECT_EQ(std::filesystem::file_size(snapshot.directory + file) % 16, 0u) << file;
    }
    // Published records are whole: a reader asking past them gets nothing more.
    snapshot.copyRecords(1027, 2, 10, records);
    EXPECT_EQ(records.size(), 2u);
    // The directory is this process's, under the private root.
    EXPECT_EQ(std::filesystem::path(snapshot.directory).parent_path().string(), cache.own());
}

TEST_F(PointCloudStreaming, TwoConversionsTakeTurnsAndGoOneByOne) {
    const std::string a = sources.file("alpha.ply"), b = sources.file("beta.ply");
    writePly(a, randomPoints(40000, 50.0f, 50.0f, 5.0f, 1));
    writePly(b, randomPoints(40000, 50.0f, 50.0f, 5.0f, 2));
    manager.setBatchPoints(8000);
    LogCapture log;
    requested = {a, b};
    ASSERT_TRUE(manager.request(a));
    ASSERT_TRUE(manager.request(b));
    EXPECT_FALSE(manager.request(b)) << "a second user shares the conversion";
    manager.execute();
    ASSERT_TRUE(converted(a));
    ASSERT_TRUE(converted(b));
    std::string order;
    for (const std::string& line : log.take()) {
        if (line.find("The data has been processed") != std::string::npos) {
            order += line.find("[alpha]") != std::string::npos ? 'a' : 'b';
        }
    }
    EXPECT_EQ(order, "ababababab") << "their steps alternate";

    // One release of b leaves it to its other user; releasing a takes down a alone.
    manager.release(b);
    EXPECT_EQ(manager.state(b), PointCloudStreamingManager::DONE);
    const std::string aDirectory = manager.getSnapshot(a).directory;
    const std::string bDirectory = manager.getSnapshot(b).directory;
    manager.release(a);
    EXPECT_EQ(manager.state(a), 0);
    EXPECT_EQ(manager.getProgress(a).ratio, 0.0f);
    EXPECT_TRUE(manager.getSnapshot(a).empty());
    Tulm::PointCloudBounds untouched;
    untouched.radius = 7.0f;
    EXPECT_FALSE(manager.getGridInfo(a, untouched));
    EXPECT_EQ(untouched.radius, 7.0f);
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(aDirectory); })) << "a's chunk files go";
    EXPECT_TRUE(std::filesystem::exists(bDirectory + "/0"));
    EXPECT_EQ(manager.getProgress(b).ratio, 1.0f);
    EXPECT_TRUE(log.contains("[INFO] [Streaming][alpha] Be requested to stop"));
    EXPECT_FALSE(log.contains("[Streaming][beta] Be requested to stop"));
    manager.release(a); // nothing: a has gone
    manager.release(b);
    EXPECT_TRUE(waitFor([&] { return !manager.running(); }));
    EXPECT_FALSE(std::filesystem::exists(bDirectory));
    EXPECT_TRUE(std::filesystem::exists(cache.own())) << "this process's folder stays while it runs";

    // After the thread has ended, a new request makes a fresh conversion and a new thread.
    start(a);
    ASSERT_TRUE(converted(a));
    EXPECT_EQ(manager.state(a), PointCloudStreamingManager::DONE);
    EXPECT_TRUE(std::filesystem::exists(manager.getSnapshot(a).directory + "/0"));
}

TEST_F(PointCloudStreaming, BadSourcesFailWithTheirMessageAndWriteNothing) {
    std::vector<Point> some = randomPoints(100, 10.0f, 10.0f, 10.0f, 4);
    const std::string cut = sources.file("cut.ply");
    writePly(cut, some, 1000); // the header claims more points than the data holds
    const std::string empty = sources.file("empty.ply");
    writePly(empty, {});
    const std::string text = sources.write("points.txt", "1 2 3\n");
    const std::string broken = sources.write("broken.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4\nDATA binary\n");
    const std::string ascii = sources.write(
        "ascii.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                     "property float z\nend_header\n1 2 3\n");
    struct Case {
        std::string path;
        uint8_t code;
        const char* message;
    };
    const Case cases[] = {
        {text, PointCloudStreamingManager::UNSUPPORTED_FORMAT, "[FATAL] [Streaming][points] Unsupported file format."},
        {cut, PointCloudStreamingManager::PLY_FAILED, "[FATAL] [Streaming][cut] Failed to call PLY file."},
        {broken, PointCloudStreamingManager::PCD_FAILED, "[FATAL] [Streaming][broken] Failed to call PCD file."},
        {empty, PointCloudStreamingManager::NO_POINTS, "[FATAL] [Streaming][empty] The file holds no points."},
        {ascii, PointCloudStreamingManager::NO_READERS, "[FATAL] [Streaming][ascii] Failed to set functions."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        start(c.path);
        ASSERT_TRUE(converted(c.path));
        EXPECT_EQ(manager.state(c.path), PointCloudStreamingManager::FAILED);
        EXPECT_EQ(manager.errorCode(c.path), c.code);
        EXPECT_TRUE(log.contains(c.message));
        Tulm::PointCloudBounds grid;
        EXPECT_TRUE(manager.getGridInfo(c.path, grid));
        EXPECT_FALSE(grid.colored);
        EXPECT_EQ(grid.sections, filament::math::int3(0, 0, 0));
        EXPECT_TRUE(manager.getSnapshot(c.path).empty());
    }
    // Failed conversions leave the queue: with them still held, the thread sleeps.
    ASSERT_TRUE(manager.running());
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(cpuSeconds() - before, 0.1) << "no busy core";
    // Nothing was written, neither beside the sources nor under the root.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(sources.path)) {
        ++entries;
    }
    EXPECT_EQ(entries, 5u);
    if (std::filesystem::exists(cache.own())) {
        for (const auto& e : std::filesystem::directory_iterator(cache.own())) {
            EXPECT_EQ(e.path().filename(), ".lock");
        }
    }
}

TEST_F(PointCloudStreaming, AFileThatShrinksFailsTheConversionWithoutReadingPastIt) {
    // The file is cut right after the first commit: the next batch finds fewer records than its header gave.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string path = sources.file("shrinking" + std::to_string(attempt) + ".ply");
        writePly(path, randomPoints(100000, 20.0f, 20.0f, 20.0f, 9));
        manager.setBatchPoints(1000);
        LogCapture log;
        start(path);
        ASSERT_TRUE(waitFor([&] { return manager.snapshotCount(path) > 0 || manager.state(path) >= 32; }));
        std::filesystem::resize_file(path, 2000);
        ASSERT_TRUE(converted(path));
        if (manager.state(path) == PointCloudStreamingManager::DONE) {
            continue; // converted before the cut: again with a new file
        }
        EXPECT_EQ(manager.errorCode(path), PointCloudStreamingManager::UNREADABLE_DATA);
        EXPECT_TRUE(log.contains("The point data could not be read."));
        // What was published stays readable.
        size_t files = 0;
        bool whole = false;
        EXPECT_FALSE(publishedPoints(path, files, whole).empty());
        EXPECT_TRUE(whole);
        return;
    }
    GTEST_SKIP() << "the conversion finished before the file could be cut";
}

// A single position, and a flat cloud (whose integer extents multiply to 0, so it is not split): one cell each.
TEST_F(PointCloudStreaming, AZeroExtentAndAFlatCloudStillConvert) {
    const std::string point = sources.file("point.ply"), flat = sources.file("flat.ply");
    writePly(point, std::vector<Point>(5000, Point{1.5f, 2.5f, 3.5f, 9, 8, 7}));
    writePly(flat, randomPoints(30000, 100.0f, 100.0f, 0.0f, 5));
    start(point);
    start(flat);
    ASSERT_TRUE(converted(point));
    ASSERT_TRUE(converted(flat));
    size_t files = 0;
    bool whole = false;
    const std::vector<Point> one = publishedPoints(point, files, whole);
    EXPECT_EQ(one.size(), 5000u);
    EXPECT_EQ(files, 1u) << "one cell";
    const std::vector<Point> plane = publishedPoints(flat, files, whole);
    EXPECT_EQ(plane.size(), 30000u);
    EXPECT_TRUE(whole);
    EXPECT_EQ(files, 1u);
    Tulm::PointCloudBounds grid;
    ASSERT_TRUE(manager.getGridInfo(flat, grid));
    EXPECT_EQ(grid.sections, filament::math::int3(1, 1, 1));
    EXPECT_EQ(grid.bUnit.z, 0.0f);

    // A cell of less than one unit of volume: 500 points over 1 x 1 x 0.5 have a density of 1,000.
    std::vector<Point> small = randomPoints(500, 1.0f, 1.0f, 0.5f, 6);
    small.front() = {0, 0, 0, 1, 1, 1};
    small.back() = {1, 1, 0.5f, 1, 1, 1};
    const std::string box = sources.file("box.ply");
    writePly(box, small);
    start(box);
    ASSERT_TRUE(converted(box));
    const auto snapshot = manager.getSnapshot(box);
    ASSERT_EQ(snapshot.counts.size(), 1u);
    std::vector<PointCloudStreamingManager::ChunkRecord> records;
    snapshot.copyRecords(snapshot.counts.begin()->first, 0, 1, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].density, 1000.0f);
    EXPECT_EQ(records[0].radius, float(std::sqrt(0.25 + 0.25 + 0.0625)));
}

// The clean-up of the streaming root as a table of what a root can hold.
TEST(StreamingRoot, TheCleanUpTakesOnlyFoldersOfProcessesThatAreGoneAndOurOwn) {
    CacheHome cache;
    const std::string root = Tulm::PointCloudFileFormat::streamingRoot();
    ASSERT_FALSE(root.empty());
    TempFolder sources;
    // Our own folder, made the usual way (it holds its lock).
    const std::string ours = Tulm::PointCloudFileFormat::streamingDirectory(sources.write("own.ply", ""));
    ASSERT_FALSE(ours.empty());
    const auto folder = [&](const std::string& name, bool lockFile) {
        std::filesystem::create_directories(root + "/" + name + "/data");
        std::ofstream(root + "/" + name + "/data/0") << "chunk";
        if (lockFile) {
            std::ofstream(root + "/" + name + "/.lock");
        }
    };
    folder("4000001", true);  // a process that has gone: its lock is free
    folder("4000002", true);  // a running process (the lock is held below)
    folder("4000003", false); // named like ours but without the marker
    folder("notes", false);   // somebody's folder
    std::ofstream(root + "/README") << "not ours";
    const int held = ::open((root + "/4000002/.lock").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    struct Expect {
        std::string path;
        bool afterSweep, afterExit;
    };
    const Expect table[] = {
        {root + "/4000001", false, false}, {root + "/4000002", true, true}, {root + "/4000003", true, true},
        {root + "/notes", true, true},     {root + "/README", true, true},  {cache.own(), true, false},
        {root, true, true},
    };
    Tulm::PointCloudFileFormat::sweepStreamingRoot(root, false);
    for (const Expect& e : table) {
        EXPECT_EQ(std::filesystem::exists(e.path), e.afterSweep) << e.path;
    }
    Tulm::PointCloudFileFormat::sweepStreamingRoot(root, true);
    for (const Expect& e : table) {
        EXPECT_EQ(std::filesystem::exists(e.path), e.afterExit) << e.path;
    }
    ::close(held);
    // A root that is not there is not made.
    Tulm::PointCloudFileFormat::sweepStreamingRoot(cache.folder.path + "/elsewhere/streaming", true);
    EXPECT_FALSE(std::filesystem::exists(cache.folder.path + "/elsewhere"));
    // Only a source folder of our own process folder is removed.
    LogCapture log;
    Tulm::PointCloudFileFormat::removeStreamingOutput(root + "/notes");
    EXPECT_TRUE(std::filesystem::exists(root + "/notes"));
    EXPECT_TRUE(log.contains("not a streaming folder of this process"));
}

// Run by the test below in a process of its own (so that its statics are made in the studio's order, from none):
// the manager first, then the conversion that takes the process's folder. At exit the manager sweeps that folder
// after the statics made later than it have been destroyed.
TEST(StreamingRoot, ExitingProcess) {
    const char* source = std::getenv("VELMORA_TEST_EXIT_SOURCE");
    if (!source) {
        GTEST_SKIP() << "started by AProcessThatExitsAfterAConversionRemovesItsFolder";
    }
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    const bool done = manager.request(source) && (manager.execute(), converted(source)) &&
                      manager.state(source) == PointCloudStreamingManager::DONE &&
                      std::filesystem::exists(CacheHome::rootOf(std::getenv("XDG_CACHE_HOME")) + "/" +
                                              std::to_string(::getpid()));
    std::exit(done ? 0 : 3);
}

TEST(StreamingRoot, AProcessThatExitsAfterAConversionRemovesItsFolder) {
    CacheHome cache;
    TempFolder sources;
    const std::string path = sources.file("exit.ply");
    writePly(path, randomPoints(5000, 10.0f, 10.0f, 2.0f, 11));
    ::setenv("VELMORA_TEST_EXIT_SOURCE", path.c_str(), 1);
    const char* argv[] = {"TulmPointCloudTests", "--gtest_filter=StreamingRoot.ExitingProcess", nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(argv), environ);
    ::unsetenv("VELMORA_TEST_EXIT_SOURCE");
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the conversion failed; else its exit went wrong";
    EXPECT_FALSE(std::filesystem::exists(cache.root() + "/" + std::to_string(child)));
    EXPECT_TRUE(std::filesystem::exists(cache.root()));
}
