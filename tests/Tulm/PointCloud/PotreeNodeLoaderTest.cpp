// Growing a Potree octree from hierarchy chunks: records per node in breadth-first order, children named and
// boxed by their index, proxies taking their own chunk's first record, and chunks whose records and nodes do not
// match.
#include "PointCloudTestSupport.h"
#include "PotreeTestSupport.h"

#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include <gtest/gtest.h>

namespace {

using filament::math::double3;
using pointcloudtest::LogCapture;
using potreetest::Record;
using Tulm::Potree::NodeLoader;
using Tulm::Potree::Octree;
using Tulm::Potree::OctreeNode;

class PotreeNodeLoader : public ::testing::Test {
protected:
    void SetUp() override {
        root = octree.makeNode("r", double3(0.0), double3(16.0));
        root->level = 0;
        root->type = OctreeNode::PROXY;
        root->spacing = 2.0;
        octree.root = root;
    }
    void parse(OctreeNode& node, const std::string& chunk) {
        NodeLoader::parseHierarchy(node, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    }

    Octree octree{nullptr};
    OctreeNode* root = nullptr;
};

TEST_F(PotreeNodeLoader, ChunksHoldOneRecordPerTwentyTwoBytes) {
    // 44 bytes: the root and its one child; 43 bytes: the root alone, its child left without a record.
    const std::string two = potreetest::records({{0, 0b1, 10, 0, 180}, {1, 0, 5, 180, 90}});
    parse(*root, two);
    ASSERT_EQ(octree.nodes.size(), 2u);
    EXPECT_EQ(root->type, OctreeNode::NORMAL);
    EXPECT_EQ(root->numPoints, 10u);
    EXPECT_EQ(root->byteSize, 180);
    const OctreeNode* child = root->children[0];
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->type, OctreeNode::LEAF);
    EXPECT_EQ(child->numPoints, 5u);
    EXPECT_EQ(child->byteOffset, 180);
    EXPECT_FALSE(child->broken);

    Octree other{nullptr};
    OctreeNode* r = other.makeNode("r", double3(0.0), double3(16.0));
    r->level = 0;
    r->type = OctreeNode::PROXY;
    LogCapture log;
    NodeLoader::parseHierarchy(*r, reinterpret_cast<const uint8_t*>(two.data()), 43);
    ASSERT_EQ(other.nodes.size(), 2u);
    EXPECT_EQ(r->numPoints, 10u);
    EXPECT_EQ(r->children[0]->type, OctreeNode::UNSET);
    EXPECT_TRUE(r->children[0]->broken);
    EXPECT_TRUE(log.contains("1 nodes below node r have no record and are not drawn"));

    // No record at all changes nothing.
    Octree empty{nullptr};
    OctreeNode* e = empty.makeNode("r", double3(0.0), double3(16.0));
    e->type = OctreeNode::PROXY;
    NodeLoader::parseHierarchy(*e, nullptr, 21);
    EXPECT_EQ(e->type, OctreeNode::PROXY);
    EXPECT_EQ(empty.nodes.size(), 1u);
    EXPECT_FALSE(e->broken);
}

TEST_F(PotreeNodeLoader, ChildrenAreNamedAndBoxedByTheirIndex) {
    parse(*root, potreetest::records({{0, 0b00000101, 1, 0, 18}, {1, 0, 1, 18, 18}, {1, 0, 1, 36, 18}}));
    ASSERT_EQ(octree.nodes.size(), 3u);
    const OctreeNode* c0 = root->children[0];
    const OctreeNode* c2 = root->children[2];
    ASSERT_NE(c0, nullptr);
    ASSERT_NE(c2, nullptr);
    for (int k : {1, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(root->children[k], nullptr) << k;
    }
    EXPECT_EQ(c0->name, "r0");
    EXPECT_EQ(c2->name, "r2");
    EXPECT_EQ(c0->index, 0);
    EXPECT_EQ(c2->index, 1);
    EXPECT_EQ(octree.nextIndex, 2);
    EXPECT_EQ(c2->childIndex, 2u);
    EXPECT_EQ(c2->level, 1);
    EXPECT_EQ(c2->spacing, 1.0);
    EXPECT_EQ(c2->parent, root);
    // 2 is 010: the lower halves in x and z, the upper half in y.
    EXPECT_EQ(c2->boxMin, double3(0.0, 8.0, 0.0));
    EXPECT_EQ(c2->boxMax, double3(8.0, 16.0, 8.0));
    EXPECT_EQ(c0->boxMax, double3(8.0));
}

TEST_F(PotreeNodeLoader, AProxyTakesTheFirstRecordOfItsOwnChunk) {
    // The root's chunk: the root and child 3, a proxy whose chunk lies at 44 for 44 bytes.
    parse(*root, potreetest::records({{0, 0b1000, 4, 0, 72}, {2, 0, 9, 44, 44}}));
    OctreeNode* proxy = root->children[3];
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->type, OctreeNode::PROXY);
    EXPECT_EQ(proxy->hierarchyByteOffset, 44);
    EXPECT_EQ(proxy->hierarchyByteSize, 44);
    EXPECT_EQ(proxy->byteSize, 0);
    EXPECT_EQ(proxy->children[0], nullptr);
    // Its chunk: itself (now a normal node with its points' place) and its child 7.
    parse(*proxy, potreetest::records({{0, 0b10000000, 6, 72, 108}, {1, 0, 2, 180, 36}}));
    EXPECT_EQ(proxy->type, OctreeNode::NORMAL);
    EXPECT_EQ(proxy->byteOffset, 72);
    EXPECT_EQ(proxy->byteSize, 108);
    EXPECT_EQ(proxy->numPoints, 6u);
    ASSERT_NE(proxy->children[7], nullptr);
    EXPECT_EQ(proxy->children[7]->name, "r37");
    EXPECT_EQ(proxy->children[7]->level, 2);
    EXPECT_EQ(proxy->children[7]->numPoints, 2u);
}

TEST_F(PotreeNodeLoader, RecordsPastTheNodesAreReportedAndDropped) {
    // Three records, but the root's mask makes no child: the last two describe nothing.
    LogCapture log;
    parse(*root, potreetest::records({{1, 0, 4, 0, 72}, {1, 0, 9, 72, 162}, {1, 0, 9, 234, 162}}));
    EXPECT_EQ(octree.nodes.size(), 1u);
    EXPECT_EQ(root->numPoints, 4u);
    EXPECT_TRUE(log.contains("2 records of the chunk of node r come after its 1 nodes"));
}

TEST_F(PotreeNodeLoader, ChunksOutsideTheHierarchyLeaveTheNodeAsItWas) {
    pointcloudtest::TempFolder folder;
    const potreetest::Set set;
    const std::string hierarchy = potreetest::records({{0, 0b1, 1, 0, 18}, {2, 0, 1, 44, 1LL << 62}});
    const std::string dir = potreetest::writeDirectory(folder, "set", set.metadata(44), hierarchy, std::string(36, 0));
    octree.loader = std::make_unique<NodeLoader>(nullptr, dir);
    root->hierarchyByteSize = 44;
    octree.loader->loadHierarchy(*root);
    OctreeNode* proxy = root->children[0];
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(proxy->type, OctreeNode::PROXY);
    LogCapture log;
    octree.loader->loadHierarchy(*proxy);
    EXPECT_TRUE(log.contains("lies outside the hierarchy of 44 bytes"));
    EXPECT_EQ(proxy->type, OctreeNode::PROXY);
    EXPECT_EQ(octree.nodes.size(), 2u);
    proxy->hierarchyByteOffset = -22;
    proxy->hierarchyByteSize = 22;
    octree.loader->loadHierarchy(*proxy);
    EXPECT_EQ(octree.nodes.size(), 2u);
}

} // namespace
