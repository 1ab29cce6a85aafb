// One cloud as ascii, binary and compressed PCD (written by PCL, pcl-tools) and as ascii and binary PLY: our
// readers find the points and colours that PCL's own readers find in each file.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/LZF.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::append;
using pointcloudtest::findProgram;
using pointcloudtest::runQuiet;
using pointcloudtest::TempFolder;
using Information = Header::Information;

namespace {

// Builds one cloud from a fixed seed, gets it into six files and checks that the project's readers
// and PCL agree on each. PCL's converter makes the three PCD forms from a binary PCD written here,
// while the three PLY forms are written directly. For each file a PCL tool dumps what it reads as
// ascii PCD; on our side readInformation fills the description, and the format picks readBinary,
// readCompressed or readText, which all build their points through fromRecord. Binary files are
// also held against the source and its bounding box.
struct Point {
    float x, y, z;
    uint8_t r, g, b;
};

constexpr uint64_t COUNT = 3000;

// Binary mode keeps byte positions as they are in the file, which matters because callers index
// the result with dataBegin. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<Point> parsePCLAscii(const std::string& path) {
    return pointcloudtest::parsePCLAscii<Point>(path);
}

// PCL prints 7 to 8 significant digits.
void expectSame(const std::vector<Point>& ours, const std::vector<Point>& pcl, const std::string& what) {
    // The sizes come first because the loop indexes both lists by ours. A failed ASSERT leaves
    // only this function, so the calling test still goes on to its next steps.
    ASSERT_EQ(ours.size(), pcl.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Grows with the coordinates, as printed digits are relative: x = 300 and y = 200 allow
        // 5e-4, and 1e-6 is the floor. The same value serves z.
        const float tolerance = 1e-6f * std::max(1.0f, std::fabs(pcl[i].x) + std::fabs(pcl[i].y));
        ASSERT_NEAR(ours[i].x, pcl[i].x, tolerance) << what << " point " << i;
        ASSERT_NEAR(ours[i].y, pcl[i].y, tolerance) << what << " point " << i;
        ASSERT_NEAR(ours[i].z, pcl[i].z, tolerance) << what << " point " << i;
        ASSERT_EQ(ours[i].r, pcl[i].r) << what << " point " << i;
        ASSERT_EQ(ours[i].g, pcl[i].g) << what << " point " << i;
        ASSERT_EQ(ours[i].b, pcl[i].b) << what << " point " << i;
    }
}

Point fromRecord(float x, float y, float z, const Information& info, const uint8_t* colour) {
    const auto rgba = info.color.toRGBA(colour, info.colorBytes);
    return {x, y, z, rgba[0], rgba[1], rgba[2]};
}

// Raw records through the chosen readers.
std::vector<Point> readBinary(const std::string& path, const Information& info) {
    BoundsReader bounds;
    PointReader reader;
    // Must run before the call below, since it fills in the reader that fits this layout. The
    // bounds reader is not used here.
    EXPECT_TRUE(chooseReaders(info, bounds, reader));
    const auto records = reader(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
    std::vector<Point> points;
    for (uint64_t i = 0; records && i < info.pointCount; ++i) {
        points.push_back(fromRecord(records[i].x, records[i].y, records[i].z, info, records[i].color));
    }
    return points;
}

// A compressed PCD block: two uint32 sizes, then LZF over the fields one after the other.
std::vector<Point> readCompressed(const std::string& path, const Information& info) {
    const std::string bytes = readAll(path);
    uint32_t packed = 0, plain = 0;
    // Copied with memcpy because the block starts wherever the header text ends, so the sizes need
    // not be aligned.
    std::memcpy(&packed, bytes.data() + info.dataBegin, 4);
    std::memcpy(&plain, bytes.data() + info.dataBegin + 4, 4);
    // With x, y, z and packed rgb of 4 bytes each this is 3000 x 16 = 48,000 bytes.
    EXPECT_EQ(plain, info.pointCount * info.stride());
    EXPECT_LE(info.dataBegin + 8 + packed, bytes.size());
    std::vector<uint8_t> fields(plain);
    EXPECT_EQ(lzfDecompress(bytes.data() + info.dataBegin + 8, packed, fields.data(), fields.size()), plain);
    std::vector<Point> points;
    const uint64_t n = info.pointCount;
    for (uint64_t i = 0; i < n; ++i) {
        float xyz[3];
        for (int a = 0; a < 3; ++a) {
            // Each field fills its own run of 4 * n bytes. With n = 3000, point 1 has x at 4, y at
            // 12,004, z at 24,004 and its colour at 36,004. This holds only for 4-byte positions
            // with no other field between them and the colour.
            std::memcpy(&xyz[a], fields.data() + a * 4 * n + i * 4, 4);
        }
        points.push_back(fromRecord(xyz[0], xyz[1], xyz[2], info, fields.data() + 12 * n + i * info.colorBytes));
    }
    return points;
}

// Text lines from dataBegin on: x y z, then rgb as one integer (PCD) or red green blue (PLY).
std::vector<Point> readText(const std::string& path, const Information& info) {
    std::istringstream in(readAll(path).substr(info.dataBegin));
    std::vector<Point> points;
    for (uint64_t i = 0; i < info.pointCount; ++i) {
        float x, y, z;
        uint8_t colour[4] = {};
        in >> x >> y >> z;
        if (info.color.packed) {
            uint32_t rgb;
            in >> rgb;
            // On a little-endian machine this puts the integer's bytes in the order blue, green,
            // red, alpha, the same as in a binary PCD, so toRGBA can treat both alike.
            std::memcpy(colour, &rgb, 4);
        } else {
            for (int c = 0; c < info.color.channelCount(); ++c) {
                // Read as a number into unsigned first: extracting into a uint8_t would take one
                // character, so 200 would come out as the code of '2'.
                unsigned value;
                in >> value;
                colour[c] = uint8_t(value);
            }
        }
        EXPECT_TRUE(in) << path << " line " << i;
        points.push_back(fromRecord(x, y, z, info, colour));
    }
    return points;
}

} // namespace

TEST(PointCloudFileFormat, ReadsWhatPCLReads) {
    const std::string convert = findProgram("pcl_convert_pcd_ascii_binary");
    const std::string ply2pcd = findProgram("pcl_ply2pcd");
    if (convert.empty() || ply2pcd.empty()) {
        GTEST_SKIP() << "pcl-tools is not installed";
    }
    TempFolder folder;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    std::vector<Point> source;
    std::string bytes = "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " +
                        std::to_string(COUNT) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(COUNT) +
                        "\nDATA binary\n";
    for (uint64_t i = 0; i < COUNT; ++i) {
        // A braced list is evaluated from left to right, so the random draws go to x, y, z, r, g,
        // b in that order. The factor on z makes the cloud flat, within 5 units of 0.
        const Point p = {coordinate(rng), coordinate(rng), coordinate(rng) * 0.01f,
                         uint8_t(rng()),  uint8_t(rng()),  uint8_t(rng())};
        source.push_back(p);
        append(bytes, p.x);
        append(bytes, p.y);
        append(bytes, p.z);
        append(bytes, uint32_t(255u << 24 | p.r << 16 | p.g << 8 | p.b));
    }
    const std::string origin = folder.write("origin.pcd", bytes);

    // PLY in the usual layout (x, y, z, then red, green, blue as uchar): as text, with float and with double
    // positions. PCL's own PLY writer is no source here: for an integer rgb field it declares three colour bytes
    // and writes four (the files it writes from PCL's float rgb are read in PointCloudPCLWrittenOracle.cpp).
    auto plyHeader = [](const char* format, const char* type) {
        std::string header = std::string("ply\nformat ") + format +
                             " 1.0\ncomment written by the test\nelement vertex " + std::to_string(COUNT) + "\n";
        for (const char* axis : {"x", "y", "z"}) {
            header += std::string("property ") + type + " " + axis + "\n";
        }
        return header + "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    };
    std::string text = plyHeader("ascii", "float"), floats = plyHeader("binary_little_endian", "float"),
                doubles = plyHeader("binary_little_endian", "double");
    for (const Point& p : source) {
        char line[128];
        // Nine significant digits are enough to bring back any float exactly, so the text file
        // holds the same cloud as the binary ones.
        std::snprintf(line, sizeof(line), "%.9g %.9g %.9g %u %u %u\n", p.x, p.y, p.z, p.r, p.g, p.b);
        text += line;
        for (float v : {p.x, p.y, p.z}) {
            append(floats, v);
            append(doubles, double(v));
        }
        for (uint8_t c : {p.r, p.g, p.b}) {
            floats.push_back(char(c));
            doubles.push_back(char(c));
        }
    }
    folder.write("cloud-ascii.ply", text);
    folder.write("cloud-float.ply", floats);
    folder.write("cloud-double.ply", doubles);

    // PCL writes the three PCD forms.
    const struct {
        const char* file;
        // Empty for the PLY files, which are already written at this point; otherwise it makes the
        // file, with 0, 1 or 2 at its end for ascii, binary or compressed.
        std::string command;
        uint8_t format;
        uint16_t positionBytes;
        uint16_t colorBytes;
    } files[] = {
        {"cloud-ascii.pcd", convert + " " + origin + " " + folder.file("cloud-ascii.pcd") + " 0", ASCII, 4, 4},
        {"cloud-binary.pcd", convert + " " + origin + " " + folder.file("cloud-binary.pcd") + " 1", BINARY, 4, 4},
        {"cloud-compressed.pcd", convert + " " + origin + " " + folder.file("cloud-compressed.pcd") + " 2",
         BINARY_COMPRESSED, 4, 4},
        {"cloud-ascii.ply", "", ASCII, 4, 3},
        {"cloud-float.ply", "", BINARY, 4, 3},
        {"cloud-double.ply", "", BINARY, 8, 3},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        ASSERT_TRUE(f.command.empty() || runQuiet(f.command)) << f.command;
        const std::string path = folder.file(f.file);
        // What PCL reads from the file, written out as text.
        const std::string pclText = path + ".pcl.pcd";
        const bool isPly = extensionOf(path) == "ply";
        // The tools differ but both write ascii here, so one parser serves both formats. This runs
        // after the command above, which creates the PCD files.
        ASSERT_TRUE(runQuiet(isPly ? ply2pcd + " -format 0 " + path + " " + pclText
                                   : convert + " " + path + " " + pclText + " 0"));
        const std::vector<Point> pcl = parsePCLAscii(pclText);
        ASSERT_EQ(pcl.size(), COUNT);

        EXPECT_EQ(detect(path.c_str()), f.format);
        Information info;
        ASSERT_EQ(readInformation(path.c_str(), info), READ_OK);
        EXPECT_EQ(info.dataFormat, f.format);
        EXPECT_EQ(info.pointCount, COUNT);
        EXPECT_EQ(info.xBytes + info.yBytes + info.zBytes, 3 * f.positionBytes);
        EXPECT_EQ(info.colorBytes, f.colorBytes);
        EXPECT_EQ(info.color.packed, isPly ? 0 : 1);

        const std::vector<Point> ours = f.format == BINARY              ? readBinary(path, info)
                                        : f.format == BINARY_COMPRESSED ? readCompressed(path, info)
                                                                        : readText(path, info);
        expectSame(ours, pcl, f.file);
        if (f.format == BINARY) {
            // Raw records come through bit for bit, and the box is the source's.
            expectSame(ours, source, f.file);
            BoundsReader bounds;
            PointReader reader;
            ASSERT_TRUE(chooseReaders(info, bounds, reader));
            const auto box =
                bounds(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
            filament::math::float3 low(FLT_MAX), high(-FLT_MAX);
            // The box starts inside out, so the first point sets both corners. min and max only
            // pick source coordinates and compute none, which is why the corners can be compared
            // exactly.
            for (const Point& p : source) {
                low = min(low, filament::math::float3(p.x, p.y, p.z));
                high = max(high, filament::math::float3(p.x, p.y, p.z));
            }
            EXPECT_EQ(box.first, low);
            EXPECT_EQ(box.second, high);
        }
    }
}
