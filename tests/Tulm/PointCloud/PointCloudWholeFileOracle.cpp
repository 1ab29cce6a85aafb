// Whole-file loading against PCL (pcl-tools): a cloud with an extra field between the positions and the colour,
// written by PCL as ascii and as binary_compressed PCD, loads the points and colours PCL reads from each file.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/PointCloudWholeFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

using namespace Tulm::PointCloudFileFormat;
using filament::math::float3;
using pointcloudtest::append;
using pointcloudtest::findProgram;
using pointcloudtest::runQuiet;
using pointcloudtest::TempFolder;

namespace {

// Builds a random cloud in memory, has PCL's converter write it in two encodings, then loads each
// result twice: through the project's readers and as PCL's own text dump. The loop compares the
// two by index, so both sides must keep the record order. The reference values come from the very
// file being loaded and not from the generated numbers, so any rounding by the first conversion is
// common to both sides. Without the converter on PATH the test is skipped.
struct Point {
    float x, y, z;
    uint8_t r, g, b;
};

// What PCL wrote as ascii: x y z intensity rgb, rgb as PCL's packed integer.
std::vector<Point> parsePCLAscii(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // Consumes the header up to and including the DATA line, so the extraction below starts at the
    // first record. Without such a line the stream is already at its end and the result is empty.
    while (std::getline(in, line) && line.rfind("DATA ascii", 0) != 0) {
    }
    std::vector<Point> points;
    double x, y, z, intensity;
    uint32_t rgb;
    while (in >> x >> y >> z >> intensity >> rgb) {
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and each cast drops the
        // bits above. 0xFF0A141E gives 10, 20, 30.
        points.push_back({float(x), float(y), float(z), uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    return points;
}

} // namespace

TEST(PointCloudWholeFile, LoadsWhatPCLReads) {
    const std::string convert = findProgram("pcl_convert_pcd_ascii_binary");
    if (convert.empty()) {
        GTEST_SKIP() << "pcl-tools is not installed";
    }
    constexpr uint64_t COUNT = 5000;
    TempFolder folder;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
    std::string bytes = "VERSION 0.7\nFIELDS x y z intensity rgb\nSIZE 4 4 4 4 4\nTYPE F F F F U\nCOUNT 1 1 1 1 1\n"
                        "WIDTH " +
                        std::to_string(COUNT) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(COUNT) +
                        "\nDATA binary\n";
    for (uint64_t i = 0; i < COUNT; ++i) {
        append(bytes, coordinate(rng));
        append(bytes, coordinate(rng));
        append(bytes, coordinate(rng));
        append(bytes, coordinate(rng));
        // Completes a 20-byte record whose order must match FIELDS. The top byte is a constant 255
        // and the lower three are random.
        append(bytes, uint32_t(255u << 24 | (rng() & 0xFFFFFFu)));
    }
    const std::string origin = folder.write("origin.pcd", bytes);
    for (const auto& [name, mode] : {std::pair<const char*, int>{"ascii.pcd", 0}, {"compressed.pcd", 2}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        ASSERT_TRUE(runQuiet(convert + " " + origin + " " + path + " " + std::to_string(mode)));
        const std::string pclText = path + ".pcl.pcd";
        ASSERT_TRUE(runQuiet(convert + " " + path + " " + pclText + " 0"));
        const std::vector<Point> pcl = parsePCLAscii(pclText);
        ASSERT_EQ(pcl.size(), COUNT);

        Header::Information info{};
        ASSERT_EQ(readInformation(path.c_str(), info), READ_OK);
        WholeFile file;
        ASSERT_TRUE(mode == 0 ? readTextPoints(path.c_str(), info, file)
                              : readCompressedPoints(path.c_str(), info, file));
        ASSERT_EQ(file.points.size(), COUNT);
        float3 low(FLT_MAX), high(-FLT_MAX);
        for (size_t i = 0; i < COUNT; ++i) {
            const auto& ours = file.points[i];
            // PCL prints 7 to 8 significant digits.
            const float tolerance =
                2e-6f * std::max(1.0f, std::fabs(pcl[i].x) + std::fabs(pcl[i].y) + std::fabs(pcl[i].z));
            // Coordinates 100, -150 and 50 add up to 300 in magnitude and allow a difference of
            // 6e-4; sums below 1 still allow 2e-6.
            ASSERT_NEAR(ours.x, pcl[i].x, tolerance) << i;
            ASSERT_NEAR(ours.y, pcl[i].y, tolerance) << i;
            ASSERT_NEAR(ours.z, pcl[i].z, tolerance) << i;
            ASSERT_EQ(ours.color[0], pcl[i].r) << i;
            ASSERT_EQ(ours.color[1], pcl[i].g) << i;
            ASSERT_EQ(ours.color[2], pcl[i].b) << i;
            ASSERT_EQ(ours.color[3], 255) << i;
            low = min(low, float3(ours.x, ours.y, ours.z));
            high = max(high, float3(ours.x, ours.y, ours.z));
        }
        // Exact equality is possible because low and high come from the loaded floats, not from
        // PCL's printed text.
        EXPECT_EQ(file.min, low);
        EXPECT_EQ(file.max, high);
    }
}
