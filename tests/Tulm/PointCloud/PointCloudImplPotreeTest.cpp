// The Potree implementation on the no-op back end: what a visit draws (the root, children large enough on screen,
// within the budget, the deepest level and the height band), the texture that describes the drawn nodes to the
// material, buffers given back after 120 visits without use, clones that share the octree and outlive the node
// that loaded it, points read by the octree's worker thread and drawn by a later visit, and sets whose metadata or
// records do not hold together.
#include "CloudSetTestSupport.h"
#include "PointCloudTestSupport.h"
#include "PotreeTestSupport.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/PointCloud/PointCloudImplPotree.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoadWorker.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace filament::math;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Tulm::PointCloud;
using Tulm::PointCloudImplPotree;
using Tulm::Potree::OctreeNode;

// Ten points along the diagonal of a box.
std::vector<double3> inside(const double3& min, const double3& max) {
    std::vector<double3> points;
    for (int i = 0; i < 10; ++i) {
        points.push_back(min + (max - min) * (0.05 + 0.09 * i));
    }
    return points;
}

std::set<std::string> names(const std::vector<OctreeNode*>& nodes) {
    std::set<std::string> out;
    for (const OctreeNode* n : nodes) {
        out.insert(n->name);
    }
    return out;
}

// A cube from (0, -8, -28) to (16, 8, -12), ahead and to the right of the view: a root and its eight children of
// ten points each. Seen from the origin by an 800-pixel view, children 1 and 3 (the near, left ones) span more
// than 150 pixels, the others less.
class PotreeView : public ::testing::Test {
protected:
    void SetUp() override {
        set.min = {0.0, -8.0, -28.0};
        set.max = {16.0, 8.0, -12.0};
        set.offset = set.min;
        set.spacing = 0.5;
        set.depth = 2;
        std::vector<potreetest::Node> nodes = {{0xFF, inside(set.min, set.max)}};
        const double3 half = (set.max - set.min) / 2.0;
        for (int k = 0; k < 8; ++k) {
            const double3 low = set.min + half * double3((k >> 2) & 1, (k >> 1) & 1, k & 1);
            nodes.push_back({0, inside(low, low + half)});
        }
        dir = potreetest::writeDirectory(folder, "set", set, potreetest::build(set, nodes));
    }
    PointCloud* create(const std::string& path) { return timeless(clouds.create(path)); }
    PointCloud* clone(PointCloud* source) { return timeless(clouds.clone(source)); }
    // Reading never runs out of time here, however slow the machine.
    static PointCloud* timeless(PointCloud* cloud) {
        if (PointCloudImplPotree* potree = potreeOf(cloud)) {
            potree->setClock([] { return int64_t(0); });
        }
        return cloud;
    }
    // Visits until one starts and ends with no read out: a directory set's points are read by the octree's worker
    // thread and drawn by the first visit after they came back, which may ask for the nodes below them in turn, and
    // a read taken up by the second of two clouds that share an octree reaches the first one's list only in the
    // next frame.
    void settle(PointCloud* cloud) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto pending = [&] {
            const Tulm::Potree::Octree* octree = potreeOf(cloud)->octree();
            const auto* worker = octree ? octree->worker.get() : nullptr;
            return worker ? worker->pending() : size_t(0);
        };
        for (bool idle = false;;) {
            view.frame();
            const bool idleNow = pending() == 0;
            if ((idle && idleNow) || std::chrono::steady_clock::now() > deadline) {
                return;
            }
            idle = idleNow;
            if (!idle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    static PointCloudImplPotree* potreeOf(PointCloud* cloud) {
        return cloud ? dynamic_cast<PointCloudImplPotree*>(cloud->getImplementation()) : nullptr;
    }

    Tulm::Context* context = sharedContext();
    TempFolder folder;
    potreetest::Set set;
    std::string dir;
    cloudtest::View view{context, 800};
    cloudtest::Clouds clouds{view};
};

TEST_F(PotreeView, LoadingReadsTheRootAndTheBounds) {
    PointCloud* cloud = create(dir);
    PointCloudImplPotree* potree = potreeOf(cloud);
    ASSERT_NE(potree, nullptr);
    ASSERT_TRUE(potree->ready());
    const Tulm::Potree::Octree* octree = potree->octree();
    EXPECT_EQ(octree->nodes.size(), 9u);
    EXPECT_TRUE(octree->root->loaded);
    EXPECT_EQ(octree->root->points->size(), 10u);
    EXPECT_FALSE(octree->nodes[1]->loaded);
    EXPECT_EQ(cloud->bounds.bMin, float3(0.0f, -8.0f, -28.0f));
    EXPECT_EQ(cloud->bounds.bSize, float3(16.0f));
    EXPECT_FLOAT_EQ(cloud->bounds.radius, length(float3(16.0f)) * 0.5f);
    EXPECT_TRUE(cloud->bounds.colored);
    EXPECT_EQ(cloud->statistics.loadedBytes, 180u);
    // Its own material, with the octree's values.
    filament::MaterialInstance* mi = cloud->getMaterialInstance();
    ASSERT_NE(mi, nullptr);
    EXPECT_STREQ(mi->getMaterial()->getName(), "point_sprite");
    EXPECT_TRUE(mi->getMaterial()->hasParameter("visibleNodes"));
    EXPECT_EQ(context->findMaterial("point_cloud::point_sprite_potree"), mi->getMaterial());
    EXPECT_EQ(cloud->renderableCount(), 1u);
}

TEST_F(PotreeView, AVisitDrawsTheRootAndTheChildrenLargeEnoughOnScreen) {
    PointCloud* cloud = create(dir);
    PointCloudImplPotree* potree = potreeOf(cloud);
    ASSERT_NE(potree, nullptr);
    view.frame();
    EXPECT_NEAR(potree->slope(), 1.0f, 1e-3f);
    // The visit that first considers the two children asks for their points and draws the root alone; a later
    // one, once the points have come, draws the children too.
    EXPECT_EQ(names(potree->renderList()), (std::set<std::string>{"r"}));
    EXPECT_TRUE(potree->octree()->root->children[1]->loading);
    EXPECT_TRUE(potree->octree()->root->children[3]->loading);
    EXPECT_FALSE(potree->octree()->root->children[0]->loading);
    settle(cloud);
    EXPECT_EQ(names(potree->renderList()), (std::set<std::string>{"r", "r1", "r3"}));
    ASSERT_EQ(potree->visibleList().size(), 3u);
    EXPECT_EQ(potree->visibleList()[0]->name, "r");
    EXPECT_EQ(potree->visibleList()[1]->name, "r1");
    EXPECT_EQ(potree->visibleList()[2]->name, "r3");
    const uint8_t* data = potree->visibleNodeData();
    EXPECT_EQ(data[0], 0b00001010);
    EXPECT_EQ(data[1], 1);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0);
    EXPECT_TRUE(std::all_of(data + 4, data + 4096, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(cloud->statistics.loadedBytes, 180u * 3);
    // One renderable of three primitives.
    auto& rm = context->getEngine()->getRenderableManager();
    const utils::Entity entity = *cloud->renderables();
    ASSERT_TRUE(rm.hasComponent(entity));
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(entity)), 3u);
    // A still view draws the same and changes nothing the frame depends on.
    const uint32_t before = cloud->contentChecksum(0);
    view.frame();
    EXPECT_EQ(cloud->contentChecksum(0), before);
    cloud->visibility.maxOctreeLevel = 0;
    view.frame();
    EXPECT_EQ(names(potree->renderList()), (std::set<std::string>{"r"}));
    EXPECT_NE(cloud->contentChecksum(0), before);
}

TEST_F(PotreeView, TheBudgetEndsTheWalkAtTheFirstNodeThatPassesIt) {
    const struct {
        uint32_t budget;
        size_t drawn;
    } cases[] = {{0, 0}, {9, 0}, {15, 1}, {25, 2}, {30, 3}, {1000, 3}};
    for (const auto& c : cases) {
        PointCloud* cloud = create(dir);
        cloud->visibility.pointBudget = c.budget;
        settle(cloud);
        EXPECT_EQ(potreeOf(cloud)->renderList().size(), c.drawn) << c.budget;
        auto& rm = context->getEngine()->getRenderableManager();
        EXPECT_EQ(rm.hasComponent(*cloud->renderables()), c.drawn > 0) << c.budget;
        clouds.destroy(cloud);
    }
}

TEST_F(PotreeView, TheHeightBandSkipsNodesWhollyAboveIt) {
    PointCloud* cloud = create(dir);
    // The cube's lowest face is at -8: a band up to -8.00005 touches the root and the lower child, one up to -8.001
    // touches neither.
    cloud->display.clipRangeY = {-20.0f, -8.00005f};
    settle(cloud);
    EXPECT_EQ(names(potreeOf(cloud)->renderList()), (std::set<std::string>{"r", "r1"}));
    cloud->display.clipRangeY = {-20.0f, -8.001f};
    view.frame();
    EXPECT_TRUE(potreeOf(cloud)->renderList().empty());
    // The ends may come in either order, and the offset moves them.
    cloud->display.clipRangeY = {-7.0f, -20.0f};
    cloud->display.rangeOffset = {0.0f, 20.0f, 0.0f};
    settle(cloud);
    EXPECT_EQ(potreeOf(cloud)->renderList().size(), 3u);
}

TEST_F(PotreeView, BuffersOfNodesNotDrawnFor120VisitsAreGivenBack) {
    PointCloud* cloud = create(dir);
    settle(cloud);
    ASSERT_EQ(potreeOf(cloud)->renderList().size(), 3u);
    const OctreeNode* child = potreeOf(cloud)->octree()->root->children[1];
    ASSERT_NE(child->vertexBuffer, nullptr);
    // Far away only the root is drawn.
    view.look(mat4::translation(double3(8.0, 0.0, 400.0)));
    for (int i = 0; i < 118; ++i) {
        view.frame();
    }
    EXPECT_EQ(names(potreeOf(cloud)->renderList()), (std::set<std::string>{"r"}));
    EXPECT_NE(child->vertexBuffer, nullptr);
    EXPECT_EQ(child->timeToLive, 1);
    view.frame();
    EXPECT_EQ(child->vertexBuffer, nullptr);
    EXPECT_FALSE(child->uploaded);
    // Its records went to the buffer: it is read again, and drawn once they have come.
    EXPECT_FALSE(child->loaded);
    EXPECT_EQ(child->points, nullptr);
    const uint64_t read = cloud->statistics.loadedBytes;
    view.look(mat4());
    settle(cloud);
    EXPECT_NE(child->vertexBuffer, nullptr);
    EXPECT_EQ(names(potreeOf(cloud)->renderList()), (std::set<std::string>{"r", "r1", "r3"}));
    EXPECT_EQ(cloud->statistics.loadedBytes, read + 180u * 2);
}

TEST_F(PotreeView, ClonesShareTheOctreeAndOutliveTheNodeThatLoadedIt) {
    PointCloud* primary = create(dir);
    PointCloud* copy = clone(primary);
    PointCloudImplPotree* shared = potreeOf(copy);
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(shared->ready());
    EXPECT_EQ(shared->octree(), potreeOf(primary)->octree());
    EXPECT_NE(*copy->renderables(), *primary->renderables());
    EXPECT_NE(copy->getMaterialInstance(), primary->getMaterialInstance());
    settle(copy);
    // Each drew the same nodes; the one that came second found them loaded.
    EXPECT_EQ(names(shared->renderList()), names(potreeOf(primary)->renderList()));
    EXPECT_EQ(primary->statistics.loadedBytes + copy->statistics.loadedBytes, 180u * 3);
    clouds.destroy(primary);
    view.look(mat4::translation(double3(0.5, 0.0, 0.0)));
    settle(copy);
    EXPECT_EQ(names(shared->renderList()), (std::set<std::string>{"r", "r1", "r3"}));
    auto& rm = context->getEngine()->getRenderableManager();
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(*copy->renderables())), 3u);
}

// The read limit bounds the reads out at once, not only those asked for by one visit: the nodes come one after
// the other, and all of them in the end.
TEST_F(PotreeView, TheReadLimitBoundsTheReadsOut) {
    PointCloud* cloud = create(dir);
    cloud->visibility.nodeLoadsPerFrame = 1;
    const Tulm::Potree::Octree* octree = potreeOf(cloud)->octree();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t most = 0;
    while (potreeOf(cloud)->renderList().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        view.frame();
        const size_t out = size_t(std::count_if(octree->nodes.begin(), octree->nodes.end(),
                                                [](const auto& n) { return n->loading; }));
        most = std::max(most, out);
    }
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(names(potreeOf(cloud)->renderList()), (std::set<std::string>{"r", "r1", "r3"}));
}

// The worker drops the reads not begun and the set goes once the one in hand is done; a new cloud of the same set
// draws it whole.
TEST_F(PotreeView, ASetDestroyedWhileItsPointsAreReadGoesCleanly) {
    for (int i = 0; i < 20; ++i) {
        PointCloud* cloud = create(dir);
        view.frame();
        ASSERT_TRUE(potreeOf(cloud)->octree()->root->children[1]->loading);
        clouds.destroy(cloud);
    }
    PointCloud* cloud = create(dir);
    settle(cloud);
    EXPECT_EQ(names(potreeOf(cloud)->renderList()), (std::set<std::string>{"r", "r1", "r3"}));
}

TEST_F(PotreeView, BoxesOfTheDrawnNodesGoIntoTheDrawList) {
    PointCloud* cloud = create(dir);
    auto* drawList = static_cast<Tulm::DrawList*>(view.screen->getScene()->getDrawList());
    ASSERT_NE(drawList, nullptr);
    settle(cloud);
    const uint32_t plain = drawList->contentChecksum(0);
    cloud->visibility.showCellBoxes = true;
    view.frame();
    EXPECT_NE(drawList->contentChecksum(0), plain);
}

// Nodes below a chain of octants around the camera, down to level 10: every one holds the camera, and only the
// deepest level limits the walk.
TEST_F(PotreeView, NodesBelowTheDeepestLevelAreNeverConsidered) {
    potreetest::Set deep;
    deep.min = double3(0.0);
    deep.max = double3(1024.0);
    deep.depth = 11;
    std::vector<potreetest::Node> chain;
    for (int level = 0; level <= 10; ++level) {
        const double size = 1024.0 / double(1 << level);
        chain.push_back({uint8_t(level < 10 ? 1 : 0), {double3(size * 0.25)}});
    }
    const std::string path = potreetest::writeDirectory(folder, "chain", deep, potreetest::build(deep, chain));
    view.look(mat4::translation(double3(0.5)));
    PointCloud* cloud = create(path);
    ASSERT_NE(potreeOf(cloud), nullptr);
    settle(cloud);
    EXPECT_EQ(potreeOf(cloud)->renderList().size(), 10u);
    for (const OctreeNode* n : potreeOf(cloud)->renderList()) {
        EXPECT_LE(n->level, 9);
    }
    cloud->visibility.maxOctreeLevel = 10;
    settle(cloud);
    EXPECT_EQ(potreeOf(cloud)->renderList().size(), 11u);
    // Each drawn node's texel leads to its one drawn child, the next entry.
    const uint8_t* data = potreeOf(cloud)->visibleNodeData();
    for (int p = 0; p < 10; ++p) {
        EXPECT_EQ(data[4 * p], 1) << p;
        EXPECT_EQ(data[4 * p + 1], 1) << p;
    }
    EXPECT_EQ(data[40], 0);
}

// Sets whose documents or records do not hold together: a FATAL line, the rest of the set drawn, no read past
// what the files hold.
TEST_F(PotreeView, SetsThatDoNotHoldTogetherDrawOnlyWhatHolds) {
    potreetest::Set brotli = set;
    brotli.encoding = "BROTLI";
    const potreetest::Built good = potreetest::build(set, {{0b11, inside(set.min, set.max)},
                                                           {0, inside(set.min, (set.min + set.max) / 2.0)},
                                                           {0, inside(set.min, (set.min + set.max) / 2.0)}});
    const std::string rootBytes = good.octree.substr(0, 180);
    using potreetest::Record;
    const struct {
        const char* name;
        std::string metadata;
        std::string hierarchy;
        const char* message;
        bool ready;
        size_t nodes;
    } cases[] = {
        {"BROTLI", brotli.metadata(66), good.hierarchy, "unsupported encoding \"BROTLI\"", false, 0},
        {"a root past the index buffer", set.metadata(22),
         potreetest::records({{1, 0, (1u << 20) + 1, 0, 180}}), "more than 1048576", true, 0},
        {"a root of more points than bytes", set.metadata(22), potreetest::records({{1, 0, 11, 0, 180}}),
         "11 points of 18 bytes do not fit its 180 bytes", true, 0},
        {"a root of 2^62 bytes", set.metadata(22), potreetest::records({{1, 0, 10, 0, int64_t(1) << 62}}),
         "lies outside its part of", true, 0},
        // The root keeps no points: it is drawn without a primitive.
        {"a first chunk past the hierarchy", set.metadata(2147483647), good.hierarchy, "lies outside the hierarchy",
         true, 1},
        {"records past the nodes", set.metadata(66),
         potreetest::records({{1, 0, 10, 0, 180}, {1, 0, 10, 0, 180}, {1, 0, 10, 0, 180}}),
         "2 records of the chunk of node r come after its 1 nodes", true, 1},
        {"children without records", set.metadata(22), good.hierarchy.substr(0, 22),
         "2 nodes below node r have no record", true, 1},
    };
    for (const auto& c : cases) {
        const std::string path =
            potreetest::writeDirectory(folder, c.name, c.metadata, c.hierarchy, good.octree + std::string(32, 0));
        LogCapture log;
        PointCloud* cloud = create(path);
        ASSERT_NE(potreeOf(cloud), nullptr) << c.name;
        EXPECT_EQ(potreeOf(cloud)->ready(), c.ready) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name;
        settle(cloud);
        EXPECT_EQ(potreeOf(cloud)->renderList().size(), c.nodes) << c.name;
        EXPECT_EQ(cloud->renderableCount(), c.ready ? 1u : 0u) << c.name;
        clouds.destroy(cloud);
    }
    // A set without its metadata is no set; one whose metadata does not read shows nothing.
    const std::string broken = potreetest::writeDirectory(folder, "broken", "{", good.hierarchy, good.octree);
    LogCapture log;
    PointCloud* cloud = create(broken);
    ASSERT_NE(potreeOf(cloud), nullptr);
    EXPECT_FALSE(potreeOf(cloud)->ready());
    EXPECT_TRUE(log.contains("Metadata::Load() -> not a JSON object"));
    view.frame();
    PointCloud* copy = clone(cloud);
    EXPECT_FALSE(potreeOf(copy)->ready());
    EXPECT_EQ(copy->renderableCount(), 0u);
}

TEST_F(PotreeView, TheHDF5FormDrawsLikeTheDirectory) {
    if (!cloudtest::haveH5py()) {
        GTEST_SKIP() << "python3-h5py is not installed";
    }
    const std::string h5 = folder.file("set.h5");
    ASSERT_TRUE(cloudtest::write("potree " + h5 + " --h5 --points 4000 --capacity 500 --depth 3 --low -10 -2 -60 "
                                 "--size 20 4 40"));
    PointCloud* cloud = create(h5);
    ASSERT_NE(potreeOf(cloud), nullptr);
    ASSERT_TRUE(potreeOf(cloud)->ready());
    EXPECT_EQ(potreeOf(cloud)->octree()->root->points->size(), 500u);
    for (int i = 0; i < 3; ++i) {
        view.frame();
    }
    EXPECT_GT(potreeOf(cloud)->renderList().size(), 1u);
    uint64_t drawn = 0;
    for (const OctreeNode* n : potreeOf(cloud)->renderList()) {
        drawn += n->numPoints;
    }
    EXPECT_GT(drawn, 500u);
}

} // namespace
