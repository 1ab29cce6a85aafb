// A point-cloud item over the engine's real point-cloud nodes: one loaded cloud and three clones sharing its
// points, each with the display its view's preference asks for.
#include "studio/document/PointCloudNodeMaker.h"

#include "DocumentTreeObjects.h"
#include "ItemContentFakes.h"
#include "ScratchFolder.h"
#include "studio/document/Asset.h"
#include "studio/document/PointCloudItem.h"

#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/PointCloudImplPotree.h"
#include "Tulm/PointCloud/PotreeTestSupport.h"
#include "Tulm/PointCloud/StreamingTestSupport.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>
#include <utility>
#include <vector>

using namespace DocumentTree;
using ItemFakes::writeFile;

namespace {

class PointCloudNodes : public TreeFixture {
protected:
    PointCloudNodes() {
        PointCloudMaker::install(&maker);
        stage = addStage();
        layer = addLayer(stage);
    }
    ~PointCloudNodes() override { PointCloudMaker::install(nullptr); }

    PointCloudItem* show(const std::string& name, const std::string& content) {
        const std::string path = (folder / name).string();
        writeFile(path, content);
        auto* asset = project->create<Asset>(name);
        asset->setFilePath(path, true);
        project->assets.push_back(asset);
        auto* item = addItem<PointCloudItem>(layer);
        item->asset.set(asset);
        return item;
    }

    ScratchFolder folder;
    PointCloudNodeMaker maker;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

TEST_F(PointCloudNodes, AnItemShowsALoadedCloudAndThreeClones) {
    PointCloudItem* item =
        show("scan.pcd", "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n"
                         "WIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA ascii\n0 -1.2 0 16711680\n2 3.7 2 255\n");
    frame();
    std::array<Tulm::PointCloud*, 4> clouds{};
    for (size_t i = 0; i < 4; ++i) {
        clouds[i] = dynamic_cast<Tulm::PointCloud*>(item->clouds[i]);
        ASSERT_NE(clouds[i], nullptr) << i;
        EXPECT_NE(clouds[i]->getMaterialInstance(), nullptr) << i;
        EXPECT_EQ(clouds[i]->bounds.bMax.y, 3.7f) << i;
    }
    EXPECT_TRUE(maker.hasColors(*clouds[0]));
    // A coloured cloud takes its ranges (outward to half metres), size, opacity and depth test from the file.
    EXPECT_EQ(item->mainPreference.clipRangeY, float2(-1.5f, 4.0f));
    EXPECT_EQ(clouds[0]->display.colormapRange, float2(-1.5f, 4.0f));
    // The height clip is the stage's unless the preference overrides it.
    EXPECT_EQ(clouds[0]->display.clipRangeY, stage->clipRangeY);
    EXPECT_EQ(clouds[0]->display.pointSize, 2.0f);
    EXPECT_TRUE(clouds[0]->display.useDepthTest);
    EXPECT_EQ(clouds[0]->visibility.pointBudget, PointCloudItem::BasePointBudget << 1);
    EXPECT_EQ(clouds[1]->visibility.pointBudget, PointCloudItem::BasePointBudget << 2);
    EXPECT_EQ(clouds[3]->display.baseColor, item->blueprintPreference.color);

    // What the maker reads back is what it wrote.
    PointCloudDisplay wanted = maker.display(*clouds[2]);
    wanted.opacity = 0.5f;
    wanted.clipOffset = float3(0.0f, 2.0f, 0.0f);
    wanted.roundedPoints = true;
    maker.write(*clouds[2], wanted, PointCloudDisplay::Opacity | PointCloudDisplay::ClipOffset);
    const PointCloudDisplay got = maker.display(*clouds[2]);
    EXPECT_EQ(got.opacity, 0.5f);
    EXPECT_EQ(got.clipOffset, float3(0.0f, 2.0f, 0.0f));
    EXPECT_FALSE(got.roundedPoints);
    EXPECT_EQ(clouds[2]->materialValues().clipRangeY, got.clipRangeY + 2.0f);
}

TEST_F(PointCloudNodes, AFileNoCloudTakesShowsNothing) {
    std::vector<std::string> told;
    maker.notLoaded = [&](const std::string& path, const std::string&) { told.push_back(path); };
    PointCloudItem* item = show("notes.pcd", "not a point cloud\n");
    frame();
    for (Tulm::Node* cloud : item->clouds) {
        EXPECT_EQ(cloud, nullptr);
    }
    EXPECT_TRUE(item->contentBounds().isEmpty());
    EXPECT_EQ(told, (std::vector<std::string>{(folder / "notes.pcd").string()}));
}

using Told = std::vector<std::pair<std::string, std::string>>;

// Raw-binary clouds that their conversion would refuse are told not loaded when the item makes them, with why in
// words, as the same fault of a whole-file cloud is; the item shows no box.
TEST_F(PointCloudNodes, ARawCloudThatWouldNotConvertIsToldNotLoadedWithWhy) {
    streamingtest::CacheHome cache;
    std::string truncated = "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 100\nHEIGHT 1\n"
                            "POINTS 100\nDATA binary\n";
    const std::string headerOnly = truncated;
    truncated += std::string(40 * 12, '\x01');
    std::string text = headerOnly;
    text.replace(text.find("binary"), 6, "ascii");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"truncated.pcd", truncated}, {"header.pcd", headerOnly}, {"text.pcd", text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Told told;
        maker.notLoaded = [&](const std::string& path, const std::string& why) { told.emplace_back(path, why); };
        PointCloudItem* item = show(c.name, c.bytes);
        frame();
        auto* cloud = dynamic_cast<Tulm::PointCloud*>(item->clouds[0]);
        ASSERT_NE(cloud, nullptr);
        EXPECT_FALSE(cloud->isLoaded());
        EXPECT_TRUE(item->isNotLoaded());
        EXPECT_EQ(told, (Told{{(folder / c.name).string(), Tulm::PointCloudFailure::DATA_SHORT}}));
        EXPECT_TRUE(item->contentBounds().isEmpty());
        frame();
        EXPECT_EQ(told.size(), 1u) << "told once";
    }
}

// A raw PLY whose fault only its records show: the item is made loaded, and when the conversion ends failed the
// studio is told once, with why, and the item is marked not loaded.
TEST_F(PointCloudNodes, AConversionThatEndsFailedIsToldOnce) {
    streamingtest::CacheHome cache;
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex 80\nproperty float x\n"
                        "property float y\nproperty float z\nelement face 30\nproperty list uchar int vertex_indices\n"
                        "element edge 30\nproperty list ushort int vertex_pair\nend_header\n";
    bytes += std::string(40 * 12, '\x02');
    for (int f = 0; f < 30; ++f) {
        bytes += std::string("\x03", 1) + std::string(12, '\0');
    }
    for (int e = 0; e < 30; ++e) {
        bytes += std::string("\x02\0", 2) + std::string(8, '\0');
    }
    Told told;
    maker.notLoaded = [&](const std::string& path, const std::string& why) { told.emplace_back(path, why); };
    PointCloudItem* item = show("mesh.ply", bytes);
    frame();
    ASSERT_NE(item->clouds[0], nullptr);
    const std::string path = (folder / "mesh.ply").string();
    ASSERT_TRUE(streamingtest::converted(path));
    frame();
    EXPECT_TRUE(item->isNotLoaded());
    EXPECT_EQ(told, (Told{{path, Tulm::PointCloudFailure::DATA_SHORT}}));
    EXPECT_TRUE(item->contentBounds().isEmpty());
    frame();
    EXPECT_EQ(told.size(), 1u) << "told once";
}

// An HDF5 grid on which HDF5 leaks at every open is refused by its check before the engine opens it, and the studio
// is told it was refused, not that it gave no cloud.
TEST_F(PointCloudNodes, ADamagedGridIsToldAsRefused) {
    std::vector<std::string> refused;
    std::vector<std::string> notLoaded;
    maker.refused = [&](const std::string& path) { refused.push_back(path); };
    maker.notLoaded = [&](const std::string& path, const std::string&) { notLoaded.push_back(path); };
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/damaged/grid-sectioninfos-unopenable.h5", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    PointCloudItem* item = show("scan.h5", bytes);
    frame();
    for (Tulm::Node* cloud : item->clouds) {
        EXPECT_EQ(cloud, nullptr);
    }
    EXPECT_EQ(refused, (std::vector<std::string>{(folder / "scan.h5").string()}));
    EXPECT_TRUE(notLoaded.empty());
}

// A Potree set the engine takes but cannot load (its encoding is not read) gives a node that draws nothing, and
// the studio is told by the path the user picked.
TEST_F(PointCloudNodes, ASetThatDoesNotLoadIsToldByItsMetadataFile) {
    std::vector<std::string> told;
    maker.notLoaded = [&](const std::string& path, const std::string&) { told.push_back(path); };
    potreetest::Set set;
    set.encoding = "BROTLI";
    pointcloudtest::TempFolder sets;
    const std::string dir =
        potreetest::writeDirectory(sets, "packed", set, potreetest::build(set, {{0, {{1.0, 1.0, 1.0}}}}));
    const std::string metadata = dir + "/" + Asset::PotreeMetadataName;
    auto* asset = project->create<Asset>("packed");
    asset->setFilePath(metadata, true);
    project->assets.push_back(asset);
    auto* item = addItem<PointCloudItem>(layer);
    item->asset.set(asset);
    frame();
    auto* cloud = dynamic_cast<Tulm::PointCloud*>(item->clouds[0]);
    ASSERT_NE(cloud, nullptr);
    EXPECT_FALSE(cloud->isLoaded());
    EXPECT_EQ(told, (std::vector<std::string>{metadata}));
}

// A Potree set's folder is the asset of its metadata file; the item's four clouds share one octree.
TEST_F(PointCloudNodes, APotreeSetShowsThroughItsMetadataFile) {
    potreetest::Set set;
    set.min = {-4.0, -1.0, -4.0};
    set.max = {4.0, 7.0, 4.0};
    set.offset = set.min;
    pointcloudtest::TempFolder sets;
    const std::string dir =
        potreetest::writeDirectory(sets, "scan", set, potreetest::build(set, {{0, {{-3.0, -1.0, 0.0}, {3, 6.5, 1}}}}));
    const std::string metadata = dir + "/" + Asset::PotreeMetadataName;
    EXPECT_EQ(Asset::typeForPath(metadata), Asset::PointCloud);
    EXPECT_EQ(Asset::typeForPath((folder / "metadata.json").string()), Asset::Unknown);
    auto* asset = project->create<Asset>("scan");
    asset->setFilePath(metadata, true);
    project->assets.push_back(asset);
    auto* item = addItem<PointCloudItem>(layer);
    item->asset.set(asset);
    frame();
    const Tulm::Potree::Octree* octree = nullptr;
    for (Tulm::Node* node : item->clouds) {
        auto* cloud = dynamic_cast<Tulm::PointCloud*>(node);
        ASSERT_NE(cloud, nullptr);
        auto* potree = dynamic_cast<Tulm::PointCloudImplPotree*>(cloud->getImplementation());
        ASSERT_NE(potree, nullptr);
        ASSERT_TRUE(potree->ready());
        octree = octree ? octree : potree->octree();
        EXPECT_EQ(potree->octree(), octree);
    }
    EXPECT_TRUE(dynamic_cast<Tulm::PointCloud*>(item->clouds[3])->isLoaded());
    // The item takes its ranges from the set's bounds.
    EXPECT_EQ(item->mainPreference.clipRangeY, float2(-1.0f, 7.0f));
}

} // namespace
