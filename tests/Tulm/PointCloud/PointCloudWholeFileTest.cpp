// Whole-file reads of the colour encodings and byte orders that records come in: float channels from 0 to 1, a
// packed colour held in a float, big-endian records.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/PointCloudWholeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::append;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;

namespace {

// Writes small PLY and PCD files byte by byte, reads each back and compares the points with listed
// values. readInformation has to run first, because the readers work from the Information it fills
// in. The helpers supply headers and byte-swapped numbers, and cases() pairs complete files with
// their expected points. The later tests cover a file shorter than its header promises and records
// with non-finite positions, where a LogCapture also lets them check the messages.
struct Expected {
    float x, y, z;
    std::array<uint8_t, 4> rgba;
};

template <typename T> void appendBig(std::string& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    std::reverse(raw, raw + sizeof(T));
    bytes.append(raw, sizeof(T));
}

// Copies the bits unchanged, whereas a cast would convert the integer's numeric value.
float floatOfBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The properties must end in a newline, since end_header follows them directly. They may also
// declare further elements after the vertices, as the face list in big.ply does.
std::string plyHeader(const char* format, const std::string& properties, int count) {
    return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + std::to_string(count) + "\n" + properties +
           "end_header\n";
}

const std::string XYZ_FLOAT = "property float x\nproperty float y\nproperty float z\n";

// For text files bytes is complete from the start; for binary ones it begins as the header alone
// and the records are appended afterwards.
struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<Expected> points;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    {
        // Channels are scaled by 255, rounded and clamped: 0.5 gives 127.5 and so 128, 0.2 gives
        // 51, 2 stops at 255 and -1 at 0. With no alpha property the point is opaque.
        Case c{"ascii float channels",
               "channels.ply",
               plyHeader("ascii", XYZ_FLOAT + "property float red\nproperty float green\nproperty float blue\n", 2) +
                   "1 2 3 1 0.5 0\n4 5 6 0.2 2 -1\n",
               {{1, 2, 3, {255, 128, 0, 255}}, {4, 5, 6, {51, 255, 0, 255}}}};
        out.push_back(c);
    }
    {
        Case c{"little-endian float channels with alpha",
               "little.ply",
               plyHeader("binary_little_endian",
                         XYZ_FLOAT +
                             "property float red\nproperty float green\nproperty float blue\nproperty float alpha\n",
                         1),
               {{-1, 0.5f, 8, {0, 64, 255, 128}}}};
        // One 28-byte record in header order: x, y, z, red, green, blue, alpha. The 0.25 for green
        // becomes 63.75 and rounds to 64, and the final 0.5 makes the alpha 128.
        for (float v : {-1.0f, 0.5f, 8.0f, 0.0f, 0.25f, 1.0f, 0.5f}) {
            append(c.bytes, v);
        }
        out.push_back(c);
    }
    {
        Case c{"big-endian uchar channels after a skipped field",
               "big.ply",
               plyHeader("binary_big_endian",
                         XYZ_FLOAT +
                             "property float nx\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                             "element face 1\nproperty list uchar int vertex_indices\n",
                         2),
               {{1.5f, -2, 1e6f, {10, 20, 30, 255}}, {0, 0, -4, {200, 100, 0, 255}}}};
        for (const Expected& p : c.points) {
            appendBig(c.bytes, p.x);
            appendBig(c.bytes, p.y);
            appendBig(c.bytes, p.z);
            // The value of nx, which must be stepped over. Reading the colour straight after z
            // would pick up these bytes instead.
            appendBig(c.bytes, 7.0f);
            c.bytes.append({char(p.rgba[0]), char(p.rgba[1]), char(p.rgba[2])});
        }
        // The single face follows the vertices: a count byte of 3, then the big-endian ints 0, 1
        // and 2, which makes 1 + 3 * 4 = 13 bytes. The length is passed explicitly because a plain
        // C string would end at the first zero byte. None of this may turn up as a third point.
        c.bytes += std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02", 13);
        out.push_back(c);
    }
    {
        Case c{"big-endian double positions, float rgb",
               "big-rgb.ply",
               plyHeader("binary_big_endian",
                         "property double x\nproperty double y\nproperty double z\nproperty float rgb\n", 1),
               {{0.25f, 3, -7, {0x12, 0x34, 0x56, 255}}}};
        // Double literals give eight bytes each, so the colour starts at byte 24 of the record.
        appendBig(c.bytes, 0.25);
        appendBig(c.bytes, 3.0);
        appendBig(c.bytes, -7.0);
        // The bits are the colour: 0x12, 0x34, 0x56 under a top byte of 0xFF. As a float this is a
        // finite negative number with exponent field 254, so converting its value instead of its
        // bits could not yield the expected channels.
        appendBig(c.bytes, floatOfBits(0xFF123456u));
        out.push_back(c);
    }
    {
        Case c{"big-endian double channels",
               "big-wide.ply",
               plyHeader("binary_big_endian",
                         XYZ_FLOAT + "property double red\nproperty double green\nproperty double blue\n", 1),
               {{1, 1, 1, {128, 255, 0, 255}}}};
        // Float positions in front of double channels: the record is 12 + 24 = 36 bytes, so each
        // property's own width must be used to find the next.
        for (int i = 0; i < 3; ++i) {
            appendBig(c.bytes, 1.0f);
        }
        appendBig(c.bytes, 0.5);
        appendBig(c.bytes, 1.0);
        appendBig(c.bytes, 0.0);
        out.push_back(c);
    }
    {
        // PCL's PointXYZRGB as text with rgb of type F: the float's bits are the colour.
        Case c{"text pcd rgb as float",
               "float-rgb.pcd",
               "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH 2\nHEIGHT 1\n"
               "POINTS 2\nDATA ascii\n1 2 3 2.3418052e-38\n4 5 6 1.0e-38\n",
               {{1, 2, 3, {255, 0, 0, 255}}, {4, 5, 6, {0x6C, 0xE3, 0xEE, 255}}}};
        // 2.3418052e-38 has the bits 0x00FF0000, which is pure red. 1.0e-38 is a subnormal float
        // with the bits 0x006CE3EE, so flushing it to zero while parsing would lose the colour.
        // The top byte is 0 in both, yet the expected alpha is 255.
        out.push_back(c);
    }
    return out;
}

} // namespace

TEST(PointCloudWholeFile, ColourEncodingsAndByteOrders) {
    TempFolder folder;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.file, c.bytes);
        LogCapture log;
        Header::Information info{};
        ASSERT_EQ(readInformation(path.c_str(), info), READ_OK);
        WholeFile file;
        // The reader is picked by the format found in the header, so a wrongly recognised format
        // fails here too.
        ASSERT_TRUE(info.dataFormat == ASCII ? readTextPoints(path.c_str(), info, file)
                                             : readBinaryPoints(path.c_str(), info, file));
        ASSERT_EQ(file.points.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            const auto& ours = file.points[i];
            // The coordinates in the cases are exactly representable as floats, so no tolerance is
            // needed, even for those read from text or narrowed from doubles.
            EXPECT_EQ(ours.x, c.points[i].x) << i;
            EXPECT_EQ(ours.y, c.points[i].y) << i;
            EXPECT_EQ(ours.z, c.points[i].z) << i;
            EXPECT_EQ((std::array<uint8_t, 4>{ours.color[0], ours.color[1], ours.color[2], ours.color[3]}),
                      c.points[i].rgba)
                << i;
        }
    }
}

// Debian's assimp-testmodels: a PLY of float colour channels, blue and opaque.
TEST(PointCloudWholeFile, AssimpFloatColours) {
    const std::string path = "/usr/share/assimp/models/PLY/float-color.ply";
    if (::access(path.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    LogCapture log;
    Header::Information info{};
    ASSERT_EQ(readInformation(path.c_str(), info), READ_OK);
    WholeFile file;
    ASSERT_TRUE(readTextPoints(path.c_str(), info, file));
    ASSERT_EQ(file.points.size(), 3u);
    const float xs[] = {0, 100, 200}, ys[] = {0, 0, 200};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file.points[i].x, xs[i]);
        EXPECT_EQ(file.points[i].y, ys[i]);
        EXPECT_EQ((std::array<uint8_t, 4>{file.points[i].color[0], file.points[i].color[1], file.points[i].color[2],
                                          file.points[i].color[3]}),
                  (std::array<uint8_t, 4>{0, 0, 255, 255}));
    }
}

TEST(PointCloudWholeFile, BinaryRecordsPastTheEndAreRefused) {
    TempFolder folder;
    std::string bytes = plyHeader("binary_big_endian", XYZ_FLOAT, 2);
    // Declared outside the block because the stale header information is what the second read is
    // given.
    Header::Information info{};
    {
        // Two records of three floats need 24 bytes, so this file matches its header.
        const std::string whole = folder.write("whole.ply", bytes + std::string(24, '\0'));
        LogCapture log;
        ASSERT_EQ(readInformation(whole.c_str(), info), READ_OK);
    }
    // The file shrank after its header was read.
    const std::string path = folder.write("whole.ply", bytes + std::string(12, '\0'));
    // The block above has already ended the first capture. Both share one sink, and the end of
    // either stops the recording, so captures must not overlap.
    LogCapture log;
    WholeFile file;
    // info still promises 24 bytes of records while the rewritten file holds 12. The reader must
    // refuse the file as a whole and not return the one record that is there.
    EXPECT_FALSE(readBinaryPoints(path.c_str(), info, file));
    EXPECT_TRUE(file.points.empty());
    EXPECT_TRUE(log.contains("[FATAL] PointCloudFileFormat::readBinaryPoints() -> 2 records at " +
                             std::to_string(info.dataBegin) + " run past the end of the file : " + path));
}

// Records whose position has a NaN or infinite coordinate (organised clouds mark every empty return so) are no
// points: each reader leaves them out of the points and the box, and says how many once per file.
TEST(PointCloudWholeFile, PointsWithoutAPositionAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first, third and last positions are usable. The others cover all three coordinates
    // missing, a single infinity among finite values, and a negative infinity.
    const float positions[][3] = {{1, 2, 3}, {nan, nan, nan}, {4, 5, 6}, {7, inf, 8}, {-inf, 0, 0}, {9, 10, 11}};
    // A compressed PCD of those positions, column by column, in one literal-only LZF block.
    std::string compressed = "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 3\nHEIGHT 2\n"
                             "POINTS 6\nDATA binary_compressed\n";
    {
        std::string plain;
        // The compressed form stores all x values, then all y, then all z: 18 floats, or 72 bytes.
        for (int axis = 0; axis < 3; ++axis) {
            for (const auto& p : positions) {
                append(plain, p[axis]);
            }
        }
        std::string block;
        for (size_t at = 0; at < plain.size(); at += 32) {
            const size_t n = std::min<size_t>(32, plain.size() - at);
            // In LZF a control byte below 32 announces a literal run of that value plus one, so a
            // run holds at most 32 bytes. The 72 bytes become runs of 32, 32 and 8 with control
            // bytes 31, 31 and 7, making a block of 75 bytes.
            block.push_back(char(n - 1));
            block.append(plain, at, n);
        }
        // The compressed size comes first, then the unpacked size: 75 and 72 here.
        append(compressed, uint32_t(block.size()));
        append(compressed, uint32_t(plain.size()));
        compressed += block;
    }
    std::string big = plyHeader("binary_big_endian", XYZ_FLOAT, 6);
    for (const auto& p : positions) {
        for (float v : p) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            appendBig(big, bits);
        }
    }
    const std::string text = "1 2 3\nnan nan nan\n4 5 6\n7 inf 8\n-inf 0 0\n9 10 11\n";
    // reader is the function name expected in the log line, so it also pins down which reader
    // handled the file.
    const struct {
        const char* file;
        std::string bytes;
        const char* reader;
    } files[] = {
        {"organised.pcd",
         "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 3\nHEIGHT 2\nPOINTS 6\nDATA ascii\n" +
             text,
         "readTextPoints"},
        {"holes.ply", plyHeader("ascii", XYZ_FLOAT, 6) + text, "readTextPoints"},
        {"compressed.pcd", compressed, "readCompressedPoints"},
        {"big.ply", big, "readBinaryPoints"},
    };
    TempFolder folder;
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const std::string path = folder.write(f.file, f.bytes);
        LogCapture log;
        Header::Information info{};
        ASSERT_EQ(readInformation(path.c_str(), info), READ_OK);
        WholeFile file;
        ASSERT_TRUE(info.dataFormat == ASCII               ? readTextPoints(path.c_str(), info, file)
                    : info.dataFormat == BINARY_COMPRESSED ? readCompressedPoints(path.c_str(), info, file)
                                                           : readBinaryPoints(path.c_str(), info, file));
        ASSERT_EQ(file.points.size(), 3u);
        // The x values of the kept points, which stay in file order.
        const float xs[] = {1, 4, 9};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(file.points[i].x, xs[i]) << i;
        }
        EXPECT_EQ(file.leftOut, 3u);
        // The fifth record's y and z are 0, so the minimum would drop below (1, 2, 3) if its
        // finite coordinates were counted.
        EXPECT_EQ(file.min, filament::math::float3(1, 2, 3));
        EXPECT_EQ(file.max, filament::math::float3(9, 10, 11));
        size_t told = 0;
        for (const std::string& line : log.take()) {
            if (line.find("points without a position left out") != std::string::npos) {
                ++told;
                // The whole line is compared, level prefix included. A DEBUG line is certain to be
                // recorded because LogCapture sets the level to VERBOSE.
                EXPECT_EQ(line, std::string("[DEBUG] PointCloudFileFormat::") + f.reader +
                                    "() -> 3 points without a position left out : " + path);
            }
        }
        // Three records were dropped, but the message is due once per file and not once per
        // record.
        EXPECT_EQ(told, 1u);
    }
}
