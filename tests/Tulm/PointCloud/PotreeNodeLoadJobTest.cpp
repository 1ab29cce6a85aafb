// Reading and decoding the points of Potree nodes: positions relative to the octree's origin, 16-bit colours
// (and 8-bit colours stored in them), the level in the fourth byte, and nodes whose records do not fit their
// bytes.
#include "CloudSetTestSupport.h"
#include "PointCloudTestSupport.h"
#include "PotreeTestSupport.h"

#include "Tulm/PointCloud/detail/PotreeNodeLoadJob.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include <gtest/gtest.h>

namespace {

using potreetest::attribute;
using filament::math::double3;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Tulm::Potree::AttributeLayout;
using Tulm::Potree::Metadata;
using Tulm::Potree::NodeLoader;
using Tulm::Potree::NodeLoadJob;
using Tulm::Potree::Octree;
using Tulm::Potree::OctreeNode;

// An octree of the set's values over the files of `dir`, its root at `level` holding what the record says.
struct Tree {
    // Fills the octree by hand from the set and the attributes given, so a test can pair a layout
    // with bytes that do not match it. The metadata and hierarchy files in the directory play no
    // part in this setup.
    Tree(const potreetest::Set& set, const std::string& dir, std::vector<Metadata::Attribute> attributes) {
        octree.scale = double3(set.scale);
        octree.offset = set.offset;
        octree.boxMin = set.min;
        octree.boxMax = set.max;
        octree.origin = filament::math::float3(set.min);
        octree.layout = AttributeLayout::build(attributes);
        octree.loader = std::make_unique<NodeLoader>(nullptr, dir);
        node = octree.makeNode("r", set.min, set.max);
        node->level = 0;
        node->type = OctreeNode::NORMAL;
    }
    // Writes the node's record and runs the job at once on the calling thread. The result is the
    // number of bytes read, which is 0 both for a failure and for a node of zero bytes; `loaded`
    // tells the two apart.
    uint64_t load(int64_t offset, int64_t size, uint64_t points) {
        node->byteOffset = offset;
        node->byteSize = size;
        node->numPoints = points;
        // The job expects a node already marked as loading: success clears the mark and failure
        // leaves it, which the tests below check.
        node->loading = true;
        return NodeLoadJob::load(*node);
    }
    Octree octree{nullptr};
    // Made by the octree in the constructor and valid as long as it lives; the tests do not delete
    // it.
    OctreeNode* node;
};

// Three int32 and three uint16 make the 18-byte record that Set::points() writes with colours on.
const std::vector<Metadata::Attribute> xyzRgb = {attribute("position", "int32", 3), attribute("rgb", "uint16", 3)};

// A stored value v becomes v * scale + offset - origin. With scale 0.001, offset 100 and origin
// 90, the stored 0, 1000 and 2000 give 10, 11 and 12.
TEST(PotreeNodeLoadJob, PositionsAreScaledOffsetAndMadeRelativeToTheOrigin) {
    TempFolder folder;
    potreetest::Set set;
    set.min = double3(90.0);
    set.max = double3(190.0);
    set.offset = double3(100.0);
    set.scale = 0.001;
    std::string bytes;
    // Stored integers are appended directly, so the expected positions do not lean on the
    // arithmetic of Set::points().
    for (int32_t v : {0, 1000, 2000}) {
        pointcloudtest::append(bytes, v);
    }
    for (uint16_t c : {0x1234, 0xABCD, 0x00FF}) {
        pointcloudtest::append(bytes, c);
    }
    const std::string dir = potreetest::writeDirectory(folder, "set", set.metadata(22), "", bytes);
    Tree tree(set, dir, xyzRgb);
    // Replaces the 0 set by the constructor, so that the fourth colour byte can be told from a
    // byte left at zero.
    tree.node->level = 3;
    EXPECT_EQ(tree.load(0, 18, 1), 18u);
    ASSERT_TRUE(tree.node->loaded);
    EXPECT_FALSE(tree.node->loading);
    ASSERT_EQ(tree.node->points->size(), 1u);
    const Tulm::TPoint<float>& p = tree.node->points->front();
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 11.0f);
    EXPECT_FLOAT_EQ(p.z, 12.0f);
    // A value past 255 makes the set's colours 16-bit: the high bytes; the fourth byte is the level.
    EXPECT_EQ(p.color[0], 0x12);
    EXPECT_EQ(p.color[1], 0xAB);
    // 0x00FF gives 0 because the low byte is dropped; rounding to the nearest 8-bit value would
    // give 1.
    EXPECT_EQ(p.color[2], 0x00);
    EXPECT_EQ(p.color[3], 3);
}

TEST(PotreeNodeLoadJob, ColoursOfEveryKindOfSet) {
    TempFolder folder;
    const potreetest::Set set;
    // Two points: rgb (10, 20, 30) and (200, 255, 0) as 8-bit values in 16-bit fields, then the same scaled to 16
    // bits, then rgba with its fourth value ignored.
    const std::string eight = set.points({{1, 1, 1}}, 10, 20, 30) + set.points({{2, 2, 2}}, 200, 255, 0);
    // Multiplying by 257 repeats the byte: 10 * 257 is 0x0A0A, whose high byte is 10 again. The
    // expected colour is therefore the same as in the 8-bit case.
    const std::string sixteen = set.points({{1, 1, 1}}, 10 * 257, 20 * 257, 30 * 257);
    potreetest::Set plain = set;
    plain.colours = false;
    std::string rgba;
    for (int32_t v : {0, 0, 0}) {
        pointcloudtest::append(rgba, v);
    }
    // The high bytes are 1, 2 and 3. With the 12 bytes of position before them these four values
    // make a 20-byte point.
    for (uint16_t c : {0x0100, 0x0200, 0x0300, 0xFFFF}) {
        pointcloudtest::append(rgba, c);
    }
    // The 8-bit case reaches exactly 255 in its second point, the largest value that still counts
    // as 8-bit. A set without colours is expected to come out white.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<Metadata::Attribute> attributes;
        uint64_t points;
        uint8_t r, g, b;
    } cases[] = {
        {"8-bit values", eight, xyzRgb, 2, 10, 20, 30},
        {"16-bit values", sixteen, xyzRgb, 1, 10, 20, 30},
        {"rgba", rgba, {attribute("position", "int32", 3), attribute("rgba", "uint16", 4)}, 1, 1, 2, 3},
        {"no colour", plain.points({{1, 1, 1}}), {attribute("position", "int32", 3)}, 1, 255, 255, 255},
    };
    for (const auto& c : cases) {
        const std::string dir = potreetest::writeDirectory(folder, c.name, set.metadata(22), "", c.bytes);
        // Each case needs a new octree, since the colour depth is kept there once the first node
        // has decided it.
        Tree tree(set, dir, c.attributes);
        tree.node->level = 2;
        tree.load(0, int64_t(c.bytes.size()), c.points);
        ASSERT_TRUE(tree.node->loaded) << c.name;
        const Tulm::TPoint<float>& p = tree.node->points->front();
        EXPECT_EQ(p.color[0], c.r) << c.name;
        EXPECT_EQ(p.color[1], c.g) << c.name;
        EXPECT_EQ(p.color[2], c.b) << c.name;
        EXPECT_EQ(p.color[3], 2) << c.name;
    }
    // The set decides on its first node: a later node of an 8-bit set keeps reading 8-bit values.
    const std::string dir = potreetest::writeDirectory(folder, "mixed", set.metadata(22), "", eight);
    Tree tree(set, dir, xyzRgb);
    tree.load(0, 36, 2);
    EXPECT_EQ(tree.octree.colorDepth, Octree::ColorDepth::EIGHT_BITS);
    // Read as a 16-bit value, 200 would give its high byte, 0; getting 200 back shows that the low
    // byte was used.
    EXPECT_EQ((*tree.node->points)[1].color[0], 200);
}

TEST(PotreeNodeLoadJob, ANodeOfZeroBytesIsLoadedWithoutReading) {
    TempFolder folder;
    const potreetest::Set set;
    const std::string dir = potreetest::writeDirectory(folder, "set", set.metadata(22), "", "");
    Tree tree(set, dir, xyzRgb);
    LogCapture log;
    EXPECT_EQ(tree.load(0, 0, 0), 0u);
    EXPECT_TRUE(tree.node->loaded);
    // The list exists but is empty, unlike that of a node that failed, whose pointer stays null.
    EXPECT_TRUE(tree.node->points->empty());
    EXPECT_TRUE(log.contains("NodeLoadeJob::load() -> loaded node with 0 bytes: r"));
    // Upload counts the empty node as done and returns 1 without making a vertex buffer; for a
    // broken node it returns 0.
    EXPECT_EQ(tree.node->upload(*sharedContext()->getEngine()), 1u);
    EXPECT_TRUE(tree.node->uploaded);
    EXPECT_EQ(tree.node->vertexBuffer, nullptr);
}

// Records that do not fit their points: a FATAL line, the node stays loading and holds no records.
TEST(PotreeNodeLoadJob, NodesWhoseRecordsDoNotFitTheirBytesAreNeverDrawn) {
    TempFolder folder;
    const potreetest::Set set;
    // Four points of 18 bytes: the 72 bytes that the messages below speak of.
    const std::string octree = set.points({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    const std::string dir = potreetest::writeDirectory(folder, "set", set.metadata(22), "", octree);
    // Five points would need 90 bytes of the 72. The count 1048577 would not fit either, but the
    // log has to name the index limit. In the 10-byte point, rgb fills bytes 0 to 5 and the
    // position starts at 6, so its three int32 would end at 18. Minus three int32 elements give a
    // negative size.
    const struct {
        const char* name;
        int64_t offset, size;
        uint64_t points;
        std::vector<Metadata::Attribute> attributes;
        const char* message;
    } cases[] = {
        {"more points than bytes", 0, 72, 5, xyzRgb, "5 points of 18 bytes do not fit its 72 bytes"},
        {"points past the index buffer", 0, 72, (1u << 20) + 1, xyzRgb, "more than 1048576"},
        {"a size of 2^62", 0, int64_t(1) << 62, 4, xyzRgb, "lies outside its part of 72 bytes"},
        {"an offset of 2^62", int64_t(1) << 62, 72, 4, xyzRgb, "lies outside its part of 72 bytes"},
        {"a negative offset", -18, 72, 4, xyzRgb, "has 72 bytes at -18"},
        {"positions past the point", 0, 72, 4,
         {attribute("rgb", "uint16", 3), attribute("position", "int32", 1)},
         "positions or colours lie outside the 10-byte point"},
        {"sizes that do not add up", 0, 72, 4, {attribute("position", "int32", -3)}, "sizes do not add up"},
    };
    for (const auto& c : cases) {
        Tree tree(set, dir, c.attributes);
        LogCapture log;
        EXPECT_EQ(tree.load(c.offset, c.size, c.points), 0u) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name;
        EXPECT_TRUE(log.contains("[FATAL] NodeLoadJob::load() -> ")) << c.name;
        // A refused node keeps the mark that load() set, and `broken` sets it apart from one whose
        // load is still under way.
        EXPECT_TRUE(tree.node->loading) << c.name;
        EXPECT_FALSE(tree.node->loaded) << c.name;
        EXPECT_TRUE(tree.node->broken) << c.name;
        EXPECT_EQ(tree.node->points, nullptr) << c.name;
        EXPECT_EQ(tree.node->upload(*sharedContext()->getEngine()), 0u) << c.name;
    }
    // A node that takes fewer bytes than its range reads only its points.
    Tree tree(set, dir, xyzRgb);
    // Offset 18 skips the first point. The 54 bytes hold three points but the record counts two,
    // so 2 * 18 = 36 bytes are read and the last point is (3, 3, 3).
    EXPECT_EQ(tree.load(18, 54, 2), 36u);
    EXPECT_FLOAT_EQ(tree.node->points->back().x, 3.0f);
}

TEST(PotreeNodeLoadJob, ANodeWithoutItsDatasetSaysWhichAndStaysLoading) {
    // The HDF5 set is written with the help of h5py, so without that module the test is skipped
    // instead of failing.
    if (!cloudtest::haveH5py()) {
        GTEST_SKIP() << "python3-h5py is not installed";
    }
    TempFolder folder;
    const std::string h5 = folder.file("set.h5");
    ASSERT_TRUE(cloudtest::write("potree " + h5 + " --h5 --points 20"));
    const potreetest::Set set;
    Tree tree(set, h5, xyzRgb);
    // In an HDF5 set the node's name is the name of its dataset, so renaming the node is enough to
    // make the lookup fail.
    tree.node->name = "r05";
    LogCapture log;
    EXPECT_EQ(tree.load(0, 18, 1), 0u);
    EXPECT_TRUE(log.contains("FileHandleStream::open() -> failed to find dataset : r05"));
    // The message joins the file path and the node name without a separator.
    EXPECT_TRUE(log.contains("NodeLoadJob::load() -> failed to open file : " + h5 + "r05"));
    EXPECT_TRUE(tree.node->loading);
    EXPECT_FALSE(tree.node->loaded);
}

} // namespace
