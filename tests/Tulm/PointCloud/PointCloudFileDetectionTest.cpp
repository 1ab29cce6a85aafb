// Detection of a point file's kind and data form.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PCDHeader.h"
#include "Tulm/PointCloud/PLYHeader.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudFileFormat.h"

#include <gtest/gtest.h>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;

namespace {

// One point of three 4-byte floats, hence 12 zero bytes. The same bytes follow every DATA form, so
// only the header text differs between the cases; remarks go in ahead of VERSION and push DATA
// down.
std::string pcd(const std::string& data, const std::string& remarks = "") {
    return "# .PCD v0.7 - Point Cloud Data file format\n" + remarks +
           "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA " + data +
           "\n" + std::string(12, '\0');
}

// The PLY counterpart: one vertex of three floats, with the format word as the only difference.
std::string ply(const std::string& format) {
    return "ply\nformat " + format +
           " 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n" +
           std::string(12, '\0');
}

} // namespace

TEST(PointCloudFileDetection, CodesByKindAndDataForm) {
    std::string remarks;
    while (remarks.size() < 300) {
        remarks += "# a remark that pushes the DATA line on\n";
    }
    // The capitals case holds the same bytes as binary.pcd, so its NONE comes from the extension
    // alone: the match is case-sensitive.
    const struct {
        const char* file;
        std::string bytes;
        uint8_t code;
    } cases[] = {
        {"binary.pcd", pcd("binary"), BINARY},
        {"compressed.pcd", pcd("binary_compressed"), BINARY_COMPRESSED},
        {"ascii.pcd", pcd("ascii"), ASCII},
        {"ascii.ply", ply("ascii"), ASCII},
        {"binary.ply", ply("binary_little_endian"), BINARY},
        {"bigendian.ply", ply("binary_big_endian"), BINARY_BIG_ENDIAN},
        {"capitals.PCD", pcd("binary"), NONE},
        {"late-data.pcd", pcd("binary", remarks), BINARY},
        {"nothing.pcd", "", NONE},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.write(c.file, c.bytes);
        LogCapture log;
        EXPECT_EQ(detect(path.c_str()), c.code) << c.file;
    }
}

// Chosen by its extension a file's header is read whole; the 20-line rule is for detection by content.
TEST(PointCloudFileDetection, LongHeadersAreReadWholeByExtension) {
    std::string remarks;
    for (int i = 0; i < 24; ++i) {
        remarks += "# a remark that pushes the DATA line on\n";
    }
    std::string properties;
    for (int i = 0; i < 24; ++i) {
        properties += "property float f" + std::to_string(i) + "\n";
    }
    const std::string longPly = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
                                "property float y\nproperty float z\n" +
                                properties + "end_header\n" + std::string(12 + 4 * 24, '\0');
    TempFolder folder;
    LogCapture log;
    const std::string pcdPath = folder.write("long.pcd", pcd("binary", remarks));
    const std::string plyPath = folder.write("long.ply", longPly);
    EXPECT_TRUE(checkHeader(pcdPath.c_str()));
    EXPECT_TRUE(checkHeader(plyPath.c_str()));
    EXPECT_EQ(detect(pcdPath.c_str()), BINARY);
    EXPECT_EQ(detect(plyPath.c_str()), BINARY);
    EXPECT_TRUE(checkPCDHeader(pcdPath.c_str(), HeaderScope::WHOLE));
    EXPECT_TRUE(checkPLYHeader(plyPath.c_str(), HeaderScope::WHOLE));
    // The same files that pass with WHOLE fail here, so the scope alone decides the result.
    EXPECT_FALSE(checkPCDHeader(pcdPath.c_str(), HeaderScope::FIRST_LINES));
    EXPECT_FALSE(checkPLYHeader(plyPath.c_str(), HeaderScope::FIRST_LINES));
    EXPECT_TRUE(checkPCDHeader(folder.write("short.pcd", pcd("binary")).c_str(), HeaderScope::FIRST_LINES));
}

TEST(PointCloudFileDetection, OtherExtensionsAreNotOpened) {
    TempFolder folder;
    LogCapture log;
    // Opening a missing file would log a FATAL line: none means it was never opened.
    EXPECT_EQ(detect(folder.file("missing.txt").c_str()), NONE);
    EXPECT_FALSE(checkHeader(folder.file("missing.h5").c_str()));
    EXPECT_TRUE(log.take().empty());
    // The counterpart: a missing file with a known extension does get opened and logs, so the
    // silence above means something.
    EXPECT_EQ(detect(folder.file("missing.pcd").c_str()), NONE);
    EXPECT_FALSE(log.take().empty());
}
