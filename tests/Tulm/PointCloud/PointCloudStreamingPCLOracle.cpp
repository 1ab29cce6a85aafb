// A generated binary PLY of 20,000,000 points (300 MB) converted with the full batch size (two batches): the
// chunk files hold whole 16-byte records, and together, as a multiset, exactly the points PCL's own PLY reader
// (libpcl-io) finds in the file. The multisets are compared through an order-free hash and their counts, so that
// neither side is held sorted in memory.
#include "StreamingTestSupport.h"

#include <pcl/io/ply_io.h>
#include <pcl/point_types.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using Tulm::PointCloudStreamingManager;
using namespace streamingtest;

namespace {

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// One point's part of the sum: any order of the same points gives the same sum.
uint64_t pointHash(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b) {
    uint32_t bits[3];
    std::memcpy(&bits[0], &x, 4);
    std::memcpy(&bits[1], &y, 4);
    std::memcpy(&bits[2], &z, 4);
    return mix(mix(mix(bits[0] ^ (uint64_t(bits[1]) << 32)) ^ bits[2]) ^ (uint64_t(r) << 16 | uint64_t(g) << 8 | b));
}

struct Multiset {
    uint64_t count = 0;
    uint64_t sum = 0;
    void add(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b) {
        ++count;
        sum += pointHash(x, y, z, r, g, b);
    }
};

} // namespace

TEST(PointCloudStreamingPCL, TwentyMillionPointsAreTheMultisetPCLReads) {
    CacheHome cache;
    pointcloudtest::TempFolder sources;
    const std::string path = sources.file("big.ply");
    constexpr size_t COUNT = 20000000;
    Multiset written;
    {
        std::vector<Point> points = randomPoints(COUNT, 2000.0f, 1500.0f, 60.0f, 11);
        for (const Point& p : points) {
            written.add(p.x, p.y, p.z, p.r, p.g, p.b);
        }
        writePly(path, points);
    }
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    ASSERT_TRUE(manager.request(path));
    manager.execute();
    ASSERT_TRUE(waitFor([&] { return manager.state(path) >= PointCloudStreamingManager::DONE; }, 600.0));
    ASSERT_EQ(manager.state(path), PointCloudStreamingManager::DONE);
    EXPECT_EQ(manager.snapshotCount(path), 2u) << "two batches of at most 16,777,216 points";

    Multiset converted;
    bool whole = true;
    const auto snapshot = manager.getSnapshot(path);
    std::vector<char> bytes;
    for (const auto& [key, count] : snapshot.counts) {
        std::vector<PointCloudStreamingManager::ChunkRecord> records;
        snapshot.copyRecords(key, 0, count, records);
        for (const auto& record : records) {
            const std::string file =
                snapshot.directory + "/" + std::to_string(key) + "/" + std::to_string(record.fileIndex);
            const uint64_t size = std::filesystem::file_size(file);
            whole = whole && size % 16 == 0 && size / 16 == record.pointCount;
            bytes.resize(size);
            std::ifstream(file, std::ios::binary).read(bytes.data(), std::streamsize(size));
            for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
                Tulm::TPoint<float> t;
                std::memcpy(&t, bytes.data() + at, 16);
                converted.add(t.x, t.y, t.z, t.color[0], t.color[1], t.color[2]);
            }
        }
    }
    manager.release(path);
    EXPECT_TRUE(whole);
    EXPECT_EQ(converted.count, written.count);
    EXPECT_EQ(converted.sum, written.sum);

    Multiset pcl;
    {
        pcl::PointCloud<pcl::PointXYZRGB> cloud;
        ASSERT_EQ(pcl::io::loadPLYFile(path, cloud), 0);
        for (const pcl::PointXYZRGB& p : cloud) {
            pcl.add(p.x, p.y, p.z, p.r, p.g, p.b);
        }
    }
    EXPECT_EQ(pcl.count, COUNT);
    EXPECT_EQ(converted.count, pcl.count);
    EXPECT_EQ(converted.sum, pcl.sum) << "the same multiset as PCL's";
    EXPECT_TRUE(waitFor([&] { return !manager.running(); }));
}
