// PCD and PLY headers in one table: the header check, the description the reader fills, and the exact messages.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/LZF.h"
#include "Tulm/PointCloud/PCDHeader.h"
#include "Tulm/PointCloud/PLYHeader.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Lines = std::vector<std::string>;

namespace {

// Runs a table of PCD and PLY headers through checkHeader and readInformation, then tests the PCD
// keyword and line parsers directly. Each row is written to a temporary file as its header text
// plus zero bytes; both calls get the same path, and the log is taken between them so that each
// call is judged by its own messages. Check and read have separate expectations because they can
// disagree on the same file. The description is compared only for rows whose read succeeds.
struct Layout {
    uint16_t x, y, z, color, front, middle, back;
    int flags;
    uint64_t points;
    uint8_t format;
};

// One row of the table. The two trailing members have defaults so that a row whose read fails can
// end after readLog. The expected results of check and read are independent: POINTS 100 against
// WIDTH 50 fails the check but reads, while a colour between the positions passes the check but
// does not read.
struct HeaderCase {
    const char* name;
    const char* extension;
    std::string header;
    // Number of zero bytes put after the header, usually points times stride: 2 points of x, y, z,
    // rgb at 16 bytes make 32. Only the length matters in this test, which is why ascii rows get
    // no real text either.
    size_t dataBytes;
    bool check;
    Lines checkLog; // lines of INFO and above
    // 0 when the read succeeds; the failing rows expect 3 for PCD and 4 for PLY.
    int read;
    // Exact text in order of logging, without debug lines. $PATH stands for the temporary file's
    // path, which is known only when the test runs.
    Lines readLog;
    Layout layout = {}; // when read is 0
    // Debug lines are only counted. The rows expect one for each PLY property that is passed over,
    // such as 3 for nx, ny, nz; PCD rows with skipped fields expect none.
    int debugLines = 0;
};

const std::string PCD_TOP = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n";
// Has no DATA line, so each row can add its own; DATA must come last, since the data starts right
// after it. The width, height and point count agree at 2.
const std::string XYZRGB =
    "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 2\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\n"
    "POINTS 2\n";
// Declares two vertices but no property and no end_header, so a row is free to choose them. A
// plain row then needs twice the property sizes in data: 2 x (12 + 3) = 30 bytes for float
// positions and uchar colours.
const std::string PLY_TOP = "ply\nformat binary_little_endian 1.0\ncomment a remark\nelement vertex 2\n";
const std::string PLY_XYZ = "property float x\nproperty float y\nproperty float z\n";
const std::string PLY_RGB = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
const Lines NONE_LOGGED;
const Lines UNSUPPORTED_LAYOUT = {"[FATAL] This system can only support PCD files in XYZ, RGB, and RGBA format.",
                                  "[INFO] This format: x y z "};

// Used to make headers outgrow the limits of a reader: twelve remarks of 46 bytes are 552 bytes,
// past 512, and sixteen extra properties carry a PLY header past 20 lines.
std::string repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += line;
    }
    return out;
}

// Must stay below the strings above, which are initialised first in this file's order. The skips
// count bytes, not fields: in x y z _ rgb the _ has size 1 and count 4, so middle is 4, the stride
// 20 and two points need 40 bytes; with normals a PLY vertex takes 12 + 12 + 3 = 27. Bytes after
// the vertices need an element to account for them: one triangle is 1 + 3 * 4 = 13 bytes and is
// accepted after 30 bytes of vertices, while the same 13 bytes with face 0 are refused.
const HeaderCase HEADER_CASES[] = {
    {"pcd x y z rgb", "pcd", PCD_TOP + XYZRGB + "DATA binary\n", 32, true, {}, 0, {}, {4, 4, 4, 4, 0, 0, 0, 5, 2, 2}},
    {"pcd VERSION .7",
     "pcd",
     "VERSION .7\n" + XYZRGB + "DATA ascii\n",
     16,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 2, 1}},
    {"pcd version 0.4 in lower case",
     "pcd",
     "version 0.4\n" + XYZRGB + "DATA binary\n",
     32,
     false,
     {"[FATAL] invalid version of pcd 0.4 is older than 0.5"},
     3,
     {"[FATAL] invalid version of pcd 0.4 is older than 0.5"}},
    {"pcd FIELDS x y",
     "pcd",
     PCD_TOP + "FIELDS x y\nSIZE 4 4\nDATA binary\n",
     32,
     false,
     {"[FATAL] The number of fields should be larger than 3"},
     3,
     {"[FATAL] The number of fields should be larger than 3"}},
    {"pcd SIZE shorter than FIELDS",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4\nDATA binary\n",
     32,
     false,
     {"[FATAL] The number of elements of the SIZE type must match the number of elements in the FIELD"},
     3,
     {"[FATAL] The number of elements of the SIZE type must match the number of elements in the FIELD"}},
    {"pcd COUNT 1 1 1 for four fields",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4 4\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     32,
     true,
     {"[WARN] The number of elements of the COUNT type must match the number of elements in the FIELD"},
     0,
     {"[WARN] The number of elements of the COUNT type must match the number of elements in the FIELD"},
     {4, 4, 4, 4, 0, 0, 0, 5, 2, 2}},
    {"pcd TYPE F for rgb",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     32,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 2, 2}},
    {"pcd TYPE I for rgb",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F I\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     32,
     true,
     {},
     0,
     {"[WARN] Color type can be handled only by the 'U' or 'F' value."},
     {4, 4, 4, 4, 0, 0, 0, 5, 2, 2}},
    {"pcd WIDTH 0 and HEIGHT 0 count as 1",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4 4\nWIDTH 0\nHEIGHT 0\nPOINTS 1\nDATA binary\n",
     16,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 1, 2}},
    {"pcd DATA ASCII in capitals",
     "pcd",
     PCD_TOP + XYZRGB + "DATA ASCII\n",
     0,
     false,
     {"[FATAL] DATA 'ASCII' does not support."},
     3,
     {"[FATAL] DATA 'ASCII' does not support."}},
    {"pcd x y z _ rgb, stride 20",
     "pcd",
     PCD_TOP + "FIELDS x y z _ rgb\nSIZE 4 4 4 1 4\nTYPE F F F U U\nCOUNT 1 1 1 4 1\nWIDTH 2\nHEIGHT 1\nPOINTS 2\n"
               "DATA binary\n",
     40,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 4, 0, 5, 2, 2}},
    {"pcd index before x, a front skip",
     "pcd",
     PCD_TOP + "FIELDS index x y z rgb\nSIZE 4 4 4 4 4\nTYPE U F F F U\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     40,
     true,
     {},
     0,
     {"[WARN] XYZ type can be handled only by the 'F' value."},
     {4, 4, 4, 4, 4, 0, 0, 5, 2, 2}},
    {"pcd SIZE 8 8 8, double positions",
     "pcd",
     PCD_TOP + "FIELDS x y z\nSIZE 8 8 8\nTYPE F F F\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     48,
     true,
     {},
     0,
     {},
     {8, 8, 8, 0, 0, 0, 0, 2, 2, 2}},
    {"pcd SIZE 2 2 2 has no layout",
     "pcd",
     PCD_TOP + "FIELDS x y z\nSIZE 2 2 2\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     12,
     true,
     {},
     3,
     UNSUPPORTED_LAYOUT},
    {"pcd POINTS 100 against WIDTH 50 fails the check silently",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4 4\nWIDTH 50\nHEIGHT 1\nPOINTS 100\nDATA binary\n",
     1600,
     false,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 100, 2}},
    {"pcd without POINTS takes WIDTH x HEIGHT",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb\nSIZE 4 4 4 4\nWIDTH 2\nHEIGHT 3\nDATA binary\n",
     96,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 6, 2}},
    {"pcd fields after the colour are skipped after it",
     "pcd",
     PCD_TOP + "FIELDS x y z rgb normal_x normal_y normal_z curvature\nSIZE 4 4 4 4 4 4 4 4\n"
               "TYPE F F F U F F F F\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     64,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 16, 5, 2, 2}},
    {"pcd colour between the positions",
     "pcd",
     PCD_TOP + "FIELDS x rgb y z\nSIZE 4 4 4 4\nWIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n",
     32,
     true,
     {},
     3,
     {"[FATAL] This system can only support PCD files in XYZ, RGB, and RGBA format.",
      "[INFO] This format: x rgb y z "}},
    {"pcd DATA after 20 lines, read whole",
     "pcd",
     PCD_TOP + XYZRGB + repeat("VIEWPOINT 0 0 0 1 0 0 0\n", 12) + "DATA binary\n",
     32,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 2, 2}},
    {"pcd comments past byte 512 and doubled blanks",
     "pcd",
     PCD_TOP + repeat("# a remark of the scanner that wrote the file\n", 12) +
         "FIELDS x  y z rgb \nSIZE 4 4 4 4  \nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 2\nHEIGHT 1\nPOINTS 2\n" +
         repeat("# a remark of the scanner that wrote the file\n", 4) + "DATA binary \n",
     32,
     true,
     {},
     0,
     {},
     {4, 4, 4, 4, 0, 0, 0, 5, 2, 2}},

    {"ply x y z red green blue",
     "ply",
     PLY_TOP + PLY_XYZ + PLY_RGB + "end_header\n",
     30,
     true,
     {},
     0,
     {},
     {4, 4, 4, 3, 0, 0, 0, 9, 2, 2}},
    {"ply PLY in capitals, ascii",
     "ply",
     "PLY\nformat ascii 1.0\nelement vertex 2\n" + PLY_XYZ + PLY_RGB + "END_HEADER\n",
     24,
     true,
     {},
     0,
     {},
     {4, 4, 4, 3, 0, 0, 0, 9, 2, 1}},
    {"ply first word not ply",
     "ply",
     "plx\nformat binary_little_endian 1.0\nelement vertex 2\n" + PLY_XYZ + "end_header\n",
     24,
     false,
     {"[FATAL] The first letter of ply file should be ply."},
     0,
     {},
     {4, 4, 4, 0, 0, 0, 0, 1, 2, 2}},
    {"ply big-endian",
     "ply",
     "ply\nformat binary_big_endian 1.0\nelement vertex 2\n" + PLY_XYZ + "end_header\n",
     24,
     true,
     {},
     0,
     {},
     {4, 4, 4, 0, 0, 0, 0, 1, 2, 4}},
    {"ply trailing blanks",
     "ply",
     "ply \nformat ascii 1.0   \nelement vertex 2  \nproperty float x \nproperty float  y\nproperty float z   \n"
     "property uchar red  \nproperty uchar green\nproperty uchar blue \nend_header  \n",
     24,
     true,
     {},
     0,
     {},
     {4, 4, 4, 3, 0, 0, 0, 9, 2, 1}},
    {"ply float channels",
     "ply",
     PLY_TOP + PLY_XYZ + "property float red\nproperty float green\nproperty float blue\nend_header\n",
     48,
     true,
     {},
     0,
     {},
     {4, 4, 4, 12, 0, 0, 0, 1, 2, 2}},
    {"ply channels of different types",
     "ply",
     PLY_TOP + PLY_XYZ + "property uchar red\nproperty float green\nproperty uchar blue\nend_header\n",
     36,
     true,
     {},
     4,
     {"[FATAL] PointCloudFileFormat::readPLYInformation() -> colour channels of different types : $PATH"}},
    {"ply element with records before the vertices",
     "ply",
     "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int vertex_indices\nelement vertex 2\n" + PLY_XYZ +
         "end_header\n",
     24,
     true,
     {},
     4,
     {"[FATAL] PointCloudFileFormat::readPLYInformation() -> element 'face' before the vertices : $PATH"}},
    {"ply empty element before the vertices",
     "ply",
     "ply\nformat ascii 1.0\nelement face 0\nproperty list uchar int vertex_indices\nelement vertex 2\n" + PLY_XYZ +
         "end_header\n",
     24,
     true,
     {},
     0,
     {},
     {4, 4, 4, 0, 0, 0, 0, 1, 2, 1}},
    {"ply normals, stride 27",
     "ply",
     PLY_TOP + PLY_XYZ + "property float nx\nproperty float ny\nproperty float nz\n" + PLY_RGB + "end_header\n",
     54,
     true,
     {},
     0,
     {},
     {4, 4, 4, 3, 0, 12, 0, 9, 2, 2},
     3},
    {"ply int x is not a position",
     "ply",
     PLY_TOP + "property int x\nproperty float y\nproperty float z\n" + PLY_RGB + "end_header\n",
     30,
     true,
     {},
     4,
     {},
     {},
     1},
    {"ply list property in the vertex element",
     "ply",
     PLY_TOP + PLY_XYZ + "property list uchar int vertex_indices\nend_header\n",
     24,
     true,
     {},
     4,
     {"[FATAL] the number of words on the property is too long or too short.",
      "[FATAL] list is an undefined byte type."}},
    {"ply face data after the vertices",
     "ply",
     PLY_TOP + PLY_XYZ + PLY_RGB + "element face 1\nproperty list uchar int vertex_indices\nend_header\n",
     30 + 13,
     true,
     {},
     0,
     {},
     {4, 4, 4, 3, 0, 0, 0, 9, 2, 2}},
    {"ply bytes after the vertices and no element for them",
     "ply",
     PLY_TOP + PLY_XYZ + PLY_RGB + "element face 0\nproperty list uchar int vertex_indices\nend_header\n",
     30 + 13,
     true,
     {},
     4,
     {"[FATAL] It seems the file contains dummy data."}},
    {"ply float x, double y",
     "ply",
     PLY_TOP + "property float x\nproperty double y\nproperty float z\n" + PLY_RGB + "end_header\n",
     38,
     true,
     {},
     4,
     {"[FATAL] All x,y,z type should be same"}},
    {"ply red, x, y, z, radius",
     "ply",
     PLY_TOP + "property uchar red\n" + PLY_XYZ + "property float radius\nend_header\n",
     34,
     true,
     {},
     4,
     {"[FATAL] Incorrect placement of file property format."},
     {},
     1},
    {"ply colour before the positions",
     "ply",
     PLY_TOP + PLY_RGB + PLY_XYZ + "end_header\n",
     30,
     true,
     {},
     4,
     {"[FATAL] Incorrect placement of file property format."}},
    {"ply skipped uint8",
     "ply",
     PLY_TOP + PLY_XYZ + "property uint8 intensity\nend_header\n",
     26,
     true,
     {},
     0,
     {},
     {4, 4, 4, 0, 0, 1, 0, 1, 2, 2},
     1},
    {"ply skipped uint128",
     "ply",
     PLY_TOP + PLY_XYZ + "property uint128 intensity\nend_header\n",
     26,
     true,
     {},
     4,
     {"[FATAL] uint128 is an undefined byte type."},
     {},
     1},
    {"ply end_header past 20 lines, read whole",
     "ply",
     PLY_TOP + PLY_XYZ + repeat("property float f\n", 16) + "end_header\n",
     2 * 76,
     true,
     {},
     0,
     {},
     {4, 4, 4, 0, 0, 64, 0, 1, 2, 2},
     16},
};

class PointCloudHeader : public testing::TestWithParam<HeaderCase> {};

Lines withoutDebug(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can only match at the start of the line, so this is
        // a prefix test and a line that mentions [DEBUG] later is kept.
        if (line.rfind("[DEBUG] ", 0) != 0) {
            out.push_back(line);
        }
    }
    return out;
}

int debugCount(const Lines& lines) {
    return static_cast<int>(lines.size() - withoutDebug(lines).size());
}

} // namespace

TEST_P(PointCloudHeader, CheckReadAndMessages) {
    const HeaderCase& c = GetParam();
    TempFolder folder;
    // The extension from the row goes into the file name, since the path is all that both calls
    // receive. The folder is a local of the whole test so that the file is still there for the
    // second call.
    const std::string path =
        folder.write(std::string("cloud.") + c.extension, c.header + std::string(c.dataBytes, '\0'));
    LogCapture log;
    EXPECT_EQ(checkHeader(path.c_str()), c.check);
    // Takes the lines of the check away before the read starts. The version 0.4 row logs the same
    // message in both calls and expects it once in each list, so take must return only what came
    // since the last one.
    EXPECT_EQ(withoutDebug(log.take()), c.checkLog);

    Header::Information info;
    EXPECT_EQ(readInformation(path.c_str(), info), c.read);
    const Lines readLines = log.take();
    Lines expected = c.readLog;
    for (std::string& line : expected) {
        // Puts the real path in place of the five characters of $PATH, working on a copy because
        // the row itself is const. Only the first occurrence in a line is replaced.
        const size_t at = line.find("$PATH");
        if (at != std::string::npos) {
            line.replace(at, 5, path);
        }
    }
    EXPECT_EQ(withoutDebug(readLines), expected);
    EXPECT_EQ(debugCount(readLines), c.debugLines);
    if (c.read != 0) {
        return;
    }
    const Layout& l = c.layout;
    EXPECT_EQ(info.xBytes, l.x);
    EXPECT_EQ(info.yBytes, l.y);
    EXPECT_EQ(info.zBytes, l.z);
    EXPECT_EQ(info.colorBytes, l.color);
    EXPECT_EQ(info.offset.front, l.front);
    EXPECT_EQ(info.offset.middle, l.middle);
    EXPECT_EQ(info.offset.back, l.back);
    EXPECT_EQ(info.layoutFlags(), l.flags);
    EXPECT_EQ(info.pointCount, l.points);
    EXPECT_EQ(info.dataFormat, l.format);
    EXPECT_EQ(info.dataBegin, c.header.size());
    // Binary records have a fixed size, so the end follows from the count and leaves out what
    // comes after: with two vertices of 15 bytes and 13 bytes of faces, dataEnd is 30 past
    // dataBegin, not 43. For the other formats the end is the end of the file.
    if (info.dataFormat == BINARY) {
        EXPECT_EQ(info.dataEnd, info.dataBegin + info.pointCount * info.stride());
    } else {
        EXPECT_EQ(info.dataEnd, c.header.size() + c.dataBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PointCloudHeader, testing::ValuesIn(HEADER_CASES),
                         [](const testing::TestParamInfo<HeaderCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and no name twice. So pcd VERSION .7 becomes pcd_VERSION__7,
                             // and two rows that differ in punctuation alone would clash.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// INVALID does not by itself reject a file: the table has VIEWPOINT lines in headers that are read
// with code 0 and no message.
TEST(PCDHeader, KeywordsAreCaseInsensitiveAndUnknownWordsAreInvalid) {
    EXPECT_EQ(parsePCDKey("version"), VERSION);
    EXPECT_EQ(parsePCDKey("Points"), POINTS);
    EXPECT_EQ(parsePCDKey("END"), END);
    EXPECT_EQ(parsePCDKey("VIEWPOINT"), INVALID);
    EXPECT_EQ(parsePCDKey("#"), INVALID);
}

TEST(PCDHeader, NumbersOutOfRangeOrBelowOneRejectTheLine) {
    // 99999 is above 65,535, the most 16 bits hold, and the 20-digit count is above the 64-bit
    // limit of about 1.8e19. COUNT -1 is taken as a number below 1, while HEIGHT -1 is reported as
    // not being a number. VIEWPORT needs seven numbers, so six fail, and so do seven entries of
    // which the last is no number.
    const struct {
        Lines words;
        const char* message;
    } cases[] = {
        {{"SIZE", "4", "4", "99999"}, "[FATAL] PointCloudFileFormat::applyPCDLine() -> SIZE out of range : 99999"},
        {{"SIZE", "4", "4", "0"}, "[FATAL] PointCloudFileFormat::applyPCDLine() -> SIZE must be at least 1 : 0"},
        {{"COUNT", "1", "-1", "1"}, "[FATAL] PointCloudFileFormat::applyPCDLine() -> COUNT must be at least 1 : -1"},
        {{"SIZE", "4", "four", "4"}, "[FATAL] The property: SIZE has not been documented as a number."},
        {{"WIDTH"}, "[FATAL] invalid foramt: WIDTH"},
        {{"HEIGHT", "-1"}, "[FATAL] The property: HEIGHT has not been documented as a number."},
        {{"POINTS", "99999999999999999999"},
         "[FATAL] PointCloudFileFormat::applyPCDLine() -> POINTS out of range : 99999999999999999999"},
        {{"VIEWPORT", "0", "0", "0", "1", "0", "0"}, "[FATAL] invalid foramt: VIEWPORT"},
        {{"VIEWPORT", "0", "0", "0", "1", "0", "0", "x"}, "[FATAL] invalid foramt: VIEWPORT"},
        {{"DATA"}, "[FATAL] invalid foramt: DATA"},
        {{"VERSION", "seven"}, "[FATAL] invalid version of pcd seven is not a number"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Fresh for each row, so nothing a rejected line left behind can affect the next. No
        // FIELDS line has been applied either: these lines fail on their own words.
        PCDHeader header;
        std::vector<int> kinds;
        EXPECT_FALSE(applyPCDLine(parsePCDKey(c.words[0]), c.words, header, kinds)) << c.message;
        EXPECT_EQ(log.take(), Lines{c.message});
    }
    PCDHeader header;
    std::vector<int> kinds;
    EXPECT_TRUE(applyPCDLine(FIELDS, {"FIELDS", "x", "y", "z", "rgb", "label"}, header, kinds));
    // One kind for each name after the keyword: six words give five kinds, and label, which is
    // neither position nor colour, still takes its place so that the kinds stay in step with the
    // fields.
    EXPECT_EQ(kinds, (std::vector<int>{PCD_POSITION, PCD_POSITION, PCD_POSITION, PCD_COLOR, PCD_OTHER}));
    EXPECT_TRUE(applyPCDLine(VIEWPORT, {"VIEWPORT", "1", "2", "3", "4", "5", "6", "7"}, header, kinds));
    EXPECT_EQ(header.viewport[6], 7.0f);
}
