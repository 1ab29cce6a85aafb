// HDF5 point grids on the no-op back end, written by h5py: which files are grids, the version rule and the grid
// description, the budget's shares and the partial reads of distant sections, the reads a frame, clones that
// outlive the node that loaded the file, and files whose records, rows or datasets do not hold together.
#include "CloudSetTestSupport.h"
#include "PointCloudTestSupport.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/PointCloud/PointCloudImplGrid.h"
#include "Tulm/Format/HDF5Probe.h"
#include "TestPaths.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace filament::math;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Tulm::PointCloud;
using Tulm::PointCloudImplGrid;

// Sections in a row down -z, each a 2 x 2 x 1 box around the view's axis: section i from z -(10 + i) to
// -(11 + i). argv: file, sections, the point count each record claims, the rows of section 0's dataset, the rows of
// the others'. Points lie at the centre of their section.
constexpr const char* ROW_OF_SECTIONS = R"(
out, n, claim, first, rest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
row = np.dtype([("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("c", "u1", (4,))])
info = np.dtype([("name", "S12"), ("bMin", "<f4", (3,)), ("bMax", "<f4", (3,)), ("unused", "V12"),
                 ("count", "<u4"), ("tail", "V4")])
table = np.zeros(n, info)
with h5py.File(out, "w") as f:
    for i in range(n):
        name = "%03d-000-000" % i
        table[i]["name"] = name.encode()
        table[i]["bMin"] = (-1, -1, -(11 + i))
        table[i]["bMax"] = (1, 1, -(10 + i))
        table[i]["count"] = claim
        rows = np.zeros(first if i == 0 else rest, row)
        rows["z"] = -(10.5 + i)
        rows["x"] = np.arange(len(rows)) * 1e-6
        rows["c"] = 255
        f.create_dataset(name, data=rows)
    f.create_dataset("sectionInfos", data=table)
    f.attrs["file version"] = np.array([1, 2, 3], np.int32)
    f.attrs["sections"] = np.array([1, 1, n], np.int32)
    f.attrs["bMin"] = np.array([-1, -1, -(10 + n)], np.float32)
    f.attrs["bMax"] = np.array([1, 1, -10], np.float32)
    f.attrs["total points"] = np.uint64(n * claim)
    f.attrs["colored"] = np.uint32(1)
)";

class PointCloudGridFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cloudtest::haveH5py()) {
            GTEST_SKIP() << "python3-h5py is not installed";
        }
    }
    PointCloud* create(const std::string& path) { return clouds.create(path); }
    static PointCloudImplGrid* gridOf(PointCloud* cloud) {
        return cloud ? dynamic_cast<PointCloudImplGrid*>(cloud->getImplementation()) : nullptr;
    }
    std::string row(const std::string& name, int n, int claim, int first, int rest) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(cloudtest::python(folder.path, ROW_OF_SECTIONS,
                                      path + " " + std::to_string(n) + " " + std::to_string(claim) + " " +
                                          std::to_string(first) + " " + std::to_string(rest)));
        return path;
    }

    Tulm::Context* context = sharedContext();
    TempFolder folder;
    cloudtest::View view{context};
    cloudtest::Clouds clouds{view};
};

TEST_F(PointCloudGridFiles, GridFilesAreTheHDF5FilesWithSectionInfos) {
    const std::string grid = folder.file("grid.h5");
    ASSERT_TRUE(cloudtest::write("grid " + grid + " --points 500 --version 1 0 0"));
    const std::string other = folder.file("other.h5");
    ASSERT_TRUE(cloudtest::python(folder.path, "h5py.File(sys.argv[1], 'w').create_dataset('x', data=[1])", other));
    const struct {
        std::string path;
        bool grid;
    } cases[] = {
        {grid, true},
        {other, false},
        {folder.write("text.h5", "not hdf5\n"), false},
        {folder.file("missing.h5"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointCloudImplGrid::isGridFile(c.path.c_str()), c.grid) << c.path;
        EXPECT_EQ(PointCloud::kindOf(c.path.c_str()) == PointCloud::Kind::HDF5_GRID, c.grid) << c.path;
    }
    EXPECT_NE(gridOf(create(grid)), nullptr);
    EXPECT_EQ(create(other), nullptr);
}

TEST_F(PointCloudGridFiles, TheVersionRuleRefusesOnlyVersionsBelowZero) {
    const struct {
        const char* version;
        bool loads;
    } cases[] = {{"--version 0 0 -1", false}, {"--version 0 0 0", true}, {"", true}, {"--version -1 5 0", true}};
    for (const auto& c : cases) {
        // A file stays locked while a cloud has it open.
        const std::string path = folder.file("v" + std::to_string(&c - cases) + ".h5");
        ASSERT_TRUE(cloudtest::write("grid " + path + " --points 200 " + c.version));
        LogCapture log;
        PointCloud* cloud = create(path);
        ASSERT_NE(gridOf(cloud), nullptr) << c.version;
        EXPECT_EQ(gridOf(cloud)->sections().empty(), !c.loads) << c.version;
        const auto lines = log.take();
        const bool refused =
            std::find(lines.begin(), lines.end(), "h5 version is too low to read : " + path) != lines.end();
        EXPECT_EQ(refused, !c.loads) << c.version;
    }
}

TEST_F(PointCloudGridFiles, LoadingReadsTheDescriptionAndTheSectionTable) {
    const std::string path = folder.file("grid.h5");
    ASSERT_TRUE(cloudtest::write("grid " + path + " --points 3000 --sections 3 2 1 --version 2 0 1 --size 30 20 5"));
    PointCloud* cloud = create(path);
    PointCloudImplGrid* grid = gridOf(cloud);
    ASSERT_NE(grid, nullptr);
    const Tulm::PointCloudBounds& b = cloud->bounds;
    EXPECT_EQ(b.fileVersion, int3(2, 0, 1));
    EXPECT_EQ(b.sections, int3(3, 2, 1));
    EXPECT_EQ(b.totalPoints, 3000u);
    EXPECT_TRUE(b.colored);
    EXPECT_NEAR(b.bSize.x, b.bMax.x - b.bMin.x, 1e-4);
    EXPECT_NEAR(b.bUnit.x * 3, b.bSize.x, 1e-3);
    EXPECT_EQ(b.center, (b.bMax + b.bMin) / 2.0f);
    EXPECT_FLOAT_EQ(b.radius, length(b.bMax - b.center));
    ASSERT_EQ(grid->sections().size(), 6u);
    uint64_t points = 0;
    for (const auto& s : grid->sections()) {
        points += s->pointCount;
        // Names are the cell indices: "i-j-k".
        const uint32_t i = s->id & 0xFF, j = (s->id >> 8) & 0xFF;
        EXPECT_NEAR(s->center.x, b.bMin.x + b.bUnit.x * (i + 0.5), 1e-3) << s->name;
        EXPECT_NEAR(s->center.y, b.bMin.y + b.bUnit.y * (j + 0.5), 1e-3) << s->name;
        EXPECT_NEAR(s->halfExtents.x, b.bUnit.x / 2, 1e-3) << s->name;
        EXPECT_TRUE(s->points.empty()) << "points stay on disk until a visit";
    }
    EXPECT_EQ(points, 3000u);
    // Rows come only with a visit of a view that sees them.
    EXPECT_EQ(grid->values(), std::vector<uint64_t>(12, 0));
}

TEST_F(PointCloudGridFiles, SharesOfTheBudgetAndPartialReadsOfDistantSections) {
    // 100 sections of 100,000 points each: T = 10,000,000 against the default budget of 2,097,152.
    PointCloud* cloud = create(row("row.h5", 100, 100000, 100000, 10));
    PointCloudImplGrid* grid = gridOf(cloud);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(cloud->visibility.pointBudget, 2097152u);
    view.frame();
    // A limit of 16 reads allows 17; every section's share is 2,097,152 / 10,000,000 of its points.
    EXPECT_EQ(grid->lastReads(), 17u);
    const auto waiting = grid->waiting();
    ASSERT_EQ(waiting.size(), 83u);
    for (const auto& state : waiting) {
        EXPECT_EQ(state.quota, 20971u);
    }
    // 100,000 / 20,971 lies between 4 and 8: the nearest section reads half of its rows, into a cache of that size.
    const std::vector<uint64_t> values = grid->values();
    EXPECT_EQ(values[0], 50000u);
    EXPECT_EQ(values[1], 50000u);
    EXPECT_EQ(grid->uploadedPoints(), 20971u + 16u * 10u);
    EXPECT_EQ(cloud->statistics.loadedBytes, 16u * (50000u + 16u * 10u));
    for (int i = 0; i < 5; ++i) {
        view.frame();
        EXPECT_LE(grid->lastReads(), 17u);
    }
    EXPECT_TRUE(grid->waiting().empty());
    EXPECT_EQ(grid->uploadedPoints(), 20971u + 99u * 10u);
    // A still view reads nothing more; a moved one starts over from the cached rows without reading any.
    view.frame();
    EXPECT_EQ(grid->lastReads(), 0u);
    view.look(mat4::translation(double3(0.01, 0.0, 0.0)));
    view.frame();
    EXPECT_EQ(grid->lastReads(), 0u);
    EXPECT_GT(grid->uploadedPoints(), 20971u);
}

TEST_F(PointCloudGridFiles, TheReadLimitAndTheBudgetBoundEachVisit) {
    const std::string path = row("row.h5", 10, 1000, 1000, 1000);
    PointCloud* cloud = create(path);
    PointCloudImplGrid* grid = gridOf(cloud);
    ASSERT_NE(grid, nullptr);
    // A limit of 0 still reads once.
    cloud->visibility.nodeLoadsPerFrame = 0;
    view.frame();
    EXPECT_EQ(grid->lastReads(), 1u);
    EXPECT_EQ(grid->uploadedPoints(), 1000u);

    // Without scaling, a budget below the nearest section fills from that section alone.
    PointCloud* small = create(path);
    small->visibility.scaleToBudget = false;
    small->visibility.pointBudget = 600;
    view.frame();
    EXPECT_EQ(gridOf(small)->uploadedPoints(), 600u);
    EXPECT_EQ(gridOf(small)->lastReads(), 1u);
    EXPECT_EQ(gridOf(small)->waiting().size(), 9u);

    // A budget of 0 draws and reads nothing.
    PointCloud* none = create(path);
    none->visibility.pointBudget = 0;
    view.frame();
    EXPECT_EQ(gridOf(none)->uploadedPoints(), 0u);
    EXPECT_EQ(gridOf(none)->lastReads(), 0u);
    EXPECT_EQ(none->renderableCount(), 1u);
    auto& rm = context->getEngine()->getRenderableManager();
    EXPECT_FALSE(rm.hasComponent(none->getEntity()));
    EXPECT_TRUE(rm.hasComponent(cloud->getEntity()));
}

TEST_F(PointCloudGridFiles, OnlySectionsReachingIntoTheHeightBandAreDrawn) {
    const std::string path = row("row.h5", 4, 100, 100, 100);
    PointCloud* cloud = create(path);
    PointCloudImplGrid* grid = gridOf(cloud);
    ASSERT_NE(grid, nullptr);
    // The boxes span y -1 to 1: a band from 1 to 3 touches them, one from 1.001 does not.
    cloud->display.clipRangeY = {1.0f, 3.0f};
    view.frame();
    EXPECT_EQ(grid->uploadedPoints(), 400u);
    cloud->display.clipRangeY = {1.001f, 3.0f};
    view.frame();
    EXPECT_EQ(grid->uploadedPoints(), 0u);
    cloud->display.rangeOffset = {0.0f, -2.0f, 0.0f};
    view.frame();
    EXPECT_EQ(grid->uploadedPoints(), 400u);
}

TEST_F(PointCloudGridFiles, ClonesKeepTheFileAndTheSectionsAfterTheLoaderGoes) {
    PointCloud* primary = create(row("row.h5", 6, 500, 500, 500));
    ASSERT_NE(gridOf(primary), nullptr);
    PointCloud* copy = clouds.clone(primary);
    const auto* sections = &gridOf(primary)->sections();
    EXPECT_EQ(&gridOf(copy)->sections(), sections);
    clouds.destroy(primary);
    // The clone reads every row from the file the primary opened.
    view.frame();
    view.frame();
    EXPECT_EQ(gridOf(copy)->uploadedPoints(), 3000u);
    EXPECT_EQ(gridOf(copy)->values()[0], 500u);
}

TEST_F(PointCloudGridFiles, BoxesAreDrawnForEverySection) {
    PointCloud* cloud = create(row("row.h5", 5, 10, 10, 10));
    ASSERT_NE(gridOf(cloud), nullptr);
    cloud->visibility.showCellBoxes = true;
    // Behind the camera: no section is in view, every box is drawn all the same.
    view.look(mat4::rotation(M_PI, double3(0.0, 1.0, 0.0)));
    view.frame();
    EXPECT_EQ(gridOf(cloud)->uploadedPoints(), 0u);
    auto* drawList = static_cast<Tulm::DrawList*>(view.screen->getScene()->getDrawList());
    ASSERT_NE(drawList, nullptr);
    EXPECT_GT(drawList->contentChecksum(0), 0u);
}

// Files whose parts do not hold together: a FATAL line says which, and nothing is read past what the file has.
TEST_F(PointCloudGridFiles, FilesThatDoNotHoldTogetherSayWhyAndDrawOnlyWhatIsThere) {
    int made = 0;
    const auto next = [&] { return folder.file("hostile" + std::to_string(made++) + ".h5"); };
    const struct {
        const char* name;
        std::string arguments;
        const char* message;
        size_t sections;
        uint64_t drawn;
    } cases[] = {
        {"48-byte records", "--record-bytes 48", "section records of 48 bytes, not 56", 0, 0},
        {"64-byte records", "--record-bytes 64", "section records of 64 bytes, not 56", 0, 0},
        {"12-byte rows", "--row-bytes 12", "rows are not 16 bytes", 4, 0},
        {"a missing dataset", "--missing 000-000-000", "no dataset of that name", 4, 150},
        {"counts beyond the rows", "--extra-count 1000", "", 4, 200},
    };
    for (const auto& c : cases) {
        const std::string base = next();
        ASSERT_TRUE(cloudtest::write("grid " + base + " --points 200 --sections 2 2 1 --low -1 -1 -60 --size 2 2 40 " +
                                     c.arguments))
            << c.name;
        LogCapture log;
        PointCloud* cloud = create(base);
        PointCloudImplGrid* grid = gridOf(cloud);
        ASSERT_NE(grid, nullptr) << c.name;
        cloud->visibility.scaleToBudget = false;
        for (int i = 0; i < 3; ++i) {
            view.frame();
        }
        EXPECT_EQ(grid->sections().size(), c.sections) << c.name;
        if (c.drawn == 150) {
            // One of the four sections holds nothing: about a quarter of the points are missing.
            EXPECT_LT(grid->uploadedPoints(), 200u) << c.name;
            EXPECT_GT(grid->uploadedPoints(), 0u) << c.name;
        } else {
            EXPECT_EQ(grid->uploadedPoints(), c.drawn) << c.name;
        }
        if (*c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.name;
            EXPECT_TRUE(log.contains("[FATAL]")) << c.name;
        }
        const std::vector<uint64_t> values = grid->values();
        for (size_t i = 0; i < grid->sections().size(); ++i) {
            EXPECT_LE(values[2 * i], grid->sections()[i]->pointCount) << c.name;
        }
        clouds.destroy(cloud);
    }
    // Sections and rows of other shapes: a two-dimensional table and rows of variable length.
    const struct {
        const char* name;
        const char* script;
        const char* message;
    } shapes[] = {
        {"a 2-D table",
         "f = h5py.File(sys.argv[1], 'w')\nf.create_dataset('sectionInfos', data=np.zeros((2, 2), 'V56'))\n",
         "is not a list of at most"},
        {"variable-length rows",
         "f = h5py.File(sys.argv[1], 'w')\n"
         "info = np.dtype([('name', 'S12'), ('bMin', '<f4', (3,)), ('bMax', '<f4', (3,)), ('u', 'V12'),"
         " ('count', '<u4'), ('t', 'V4')])\n"
         "t = np.zeros(1, info)\nt[0]['name'] = b'000-000-000'\nt[0]['bMin'] = (-1, -1, -20)\n"
         "t[0]['bMax'] = (1, 1, -10)\nt[0]['count'] = 5\nf.create_dataset('sectionInfos', data=t)\n"
         "d = f.create_dataset('000-000-000', (5,), dtype=h5py.vlen_dtype(np.uint8))\n",
         "rows are not 16 bytes"},
    };
    for (const auto& s : shapes) {
        const std::string base = next();
        ASSERT_TRUE(cloudtest::python(folder.path, s.script, base)) << s.name;
        LogCapture log;
        PointCloud* cloud = create(base);
        ASSERT_NE(gridOf(cloud), nullptr) << s.name;
        view.frame();
        EXPECT_TRUE(log.contains(s.message)) << s.name;
        EXPECT_EQ(gridOf(cloud)->uploadedPoints(), 0u) << s.name;
        clouds.destroy(cloud);
    }
}

} // namespace

// A grid whose "sectionInfos" is listed but does not open makes HDF5 leak what it allocated on every open: its
// check in a child process refuses it, so this process never opens it; a sound grid passes and loads.
TEST_F(PointCloudGridFiles, ADamagedGridIsRefusedUnopenedAndASoundOneLoads) {
    Tulm::Format::HDF5Probe::forget();
    const std::string damaged = std::string(VELMORA_TEST_DATA) + "/damaged/grid-sectioninfos-unopenable.h5";
    {
        LogCapture log;
        bool refused = false;
        EXPECT_EQ(Tulm::PointCloud::create(context, damaged.c_str(), &refused), nullptr);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(log.contains("[WARN] HDF5Probe::passes() -> refused a point cloud")) << damaged;
        EXPECT_FALSE(log.contains("no \"sectionInfos\"")) << "the file was opened in this process";
    }
    const std::string sound = folder.file("grid.h5");
    ASSERT_TRUE(cloudtest::write("grid " + sound + " --points 500 --sections 2 2 1"));
    LogCapture log;
    bool refused = true;
    PointCloud* cloud = clouds.create(sound);
    EXPECT_NE(gridOf(cloud), nullptr);
    EXPECT_FALSE(gridOf(cloud)->sections().empty());
    EXPECT_TRUE(log.contains("HDF5Probe::passes() -> checked a point cloud"));
    // The verdict is kept: a second node of the same file makes no second check.
    PointCloud* again = Tulm::PointCloud::create(context, sound.c_str(), &refused);
    EXPECT_FALSE(refused);
    ASSERT_NE(again, nullptr);
    again->destroy();
    size_t checks = 0;
    for (const std::string& line : log.take()) {
        checks += line.find("HDF5Probe::passes() -> checked") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(checks, 1u);
}
