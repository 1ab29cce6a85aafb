// HDF5 grids and Potree sets against PCL (pcl-tools): the writers put the same points into a PCD file, which PCL
// reads and writes again as binary, so its float32 values come back exactly. The points a grid draws with the whole
// budget, and the points every node of a Potree set decodes to (coordinates on a binary grid, so that they are exact
// in float32 too), with 16-bit colours and with 8-bit colours in 16-bit values, are the points PCL reads.
#include "CloudSetTestSupport.h"
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudImplGrid.h"
#include "Tulm/PointCloud/PointCloudImplPotree.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoadJob.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <tuple>

namespace {

using pointcloudtest::findProgram;
using pointcloudtest::TempFolder;
using Tulm::PointCloud;
using Tulm::Potree::OctreeNode;

using Point = std::tuple<float, float, float, uint8_t, uint8_t, uint8_t>;

// The points of a binary PCD of x y z rgb (4 bytes each) that PCL wrote, sorted.
std::vector<Point> readPCLBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t data = text.find("DATA binary\n");
    const size_t count = text.find("\nPOINTS ");
    std::vector<Point> points;
    if (data == std::string::npos || count == std::string::npos) {
        return points;
    }
    // PCL pads the file past its last point.
    const size_t n = std::stoul(text.substr(count + 8));
    for (size_t at = data + 12, i = 0; i < n && at + 16 <= text.size(); at += 16, ++i) {
        float xyz[3];
        uint32_t rgb;
        std::memcpy(xyz, text.data() + at, 12);
        std::memcpy(&rgb, text.data() + at + 12, 4);
        points.emplace_back(xyz[0], xyz[1], xyz[2], uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    }
    std::sort(points.begin(), points.end());
    return points;
}

class PointCloudSetsPCL : public ::testing::Test {
protected:
    void SetUp() override {
        if (convert.empty()) {
            GTEST_SKIP() << "pcl-tools is not installed";
        }
        if (!cloudtest::haveH5py()) {
            GTEST_SKIP() << "python3-h5py is not installed";
        }
    }
    std::vector<Point> pcl(const std::string& pcd) {
        const std::string binary = pcd + ".pcl.pcd";
        EXPECT_TRUE(cloudtest::run(convert + " " + pcd + " " + binary + " 1"));
        return readPCLBinary(binary);
    }

    const std::string convert = findProgram("pcl_convert_pcd_ascii_binary");
    TempFolder folder;
    Tulm::Context* context = sharedContext();
    cloudtest::View view{context};
    cloudtest::Clouds clouds{view};
};

TEST_F(PointCloudSetsPCL, AGridDrawsThePointsPCLReads) {
    const std::string h5 = folder.file("grid.h5"), pcd = folder.file("grid.pcd");
    ASSERT_TRUE(cloudtest::write("grid " + h5 + " --points 6000 --sections 3 3 2 --low -5 -1 -40 --size 10 2 30 "
                                 "--version 1 0 0 --shuffle --pcd " + pcd));
    PointCloud* cloud = clouds.create(h5);
    auto* grid = dynamic_cast<Tulm::PointCloudImplGrid*>(cloud->getImplementation());
    ASSERT_NE(grid, nullptr);
    for (int i = 0; i < 4; ++i) {
        view.frame();
    }
    ASSERT_EQ(grid->uploadedPoints(), 6000u);
    std::vector<Point> ours;
    for (const auto& section : grid->sections()) {
        for (const Tulm::TPoint<float>& p : section->points) {
            ours.emplace_back(p.x, p.y, p.z, p.color[0], p.color[1], p.color[2]);
        }
    }
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, pcl(pcd));
}

TEST_F(PointCloudSetsPCL, EveryNodeOfAPotreeSetDecodesToThePointsPCLReads) {
    for (const char* colours : {"16", "8"}) {
        SCOPED_TRACE(colours);
        const std::string set = folder.file(std::string("set") + colours), pcd = set + ".pcd";
        ASSERT_TRUE(cloudtest::write("potree " + set + " --points 8000 --depth 5 --capacity 100 --step 2 "
                                     "--scale 0.0009765625 --box-min 0 0 0 --offset 0 0 0 --cube 16 --colors " +
                                     colours + " --pcd " + pcd));
        PointCloud* cloud = clouds.create(set);
        auto* potree = dynamic_cast<Tulm::PointCloudImplPotree*>(cloud->getImplementation());
        ASSERT_NE(potree, nullptr);
        ASSERT_TRUE(potree->ready());
        // Every node, proxies' chunks first.
        auto* octree = const_cast<Tulm::Potree::Octree*>(potree->octree());
        bool proxies = false;
        for (size_t i = 0; i < octree->nodes.size(); ++i) {
            OctreeNode& n = *octree->nodes[i];
            if (!n.loaded && !n.loading) {
                n.loading = true;
                if (n.type == OctreeNode::PROXY) {
                    proxies = true;
                    octree->loader->loadHierarchy(n);
                }
                Tulm::Potree::NodeLoadJob::load(n);
            }
        }
        EXPECT_TRUE(proxies) << "the set holds more than one hierarchy chunk";
        std::vector<Point> ours;
        for (const auto& n : octree->nodes) {
            ASSERT_TRUE(n->loaded) << n->name;
            for (const Tulm::TPoint<float>& p : *n->points) {
                ours.emplace_back(octree->origin.x + p.x, octree->origin.y + p.y, octree->origin.z + p.z, p.color[0],
                                  p.color[1], p.color[2]);
            }
        }
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours.size(), 8000u);
        EXPECT_EQ(ours, pcl(pcd));
    }
}

} // namespace
