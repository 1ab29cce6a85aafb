// Files that PCL's own writers make (pcl-tools: every PCD form, PLY with and without its camera element, PLY
// through VTK) from clouds of the field layouts PCL's point types have: our readers find the points and colours
// that PCL's readers find in each file. PCL writes no big-endian PLY, so one of its little-endian files is turned
// big-endian here and PCL reads that too.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/PointCloudWholeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::append;
using pointcloudtest::findProgram;
using pointcloudtest::LogCapture;
using pointcloudtest::runQuiet;
using pointcloudtest::TempFolder;
using Information = Header::Information;

namespace {

// Both sides are turned into this form before they are compared, so no alpha is kept. The member
// order matters: readOurs and parsePCLText fill it with braces in the order x, y, z, r, g, b.
struct PclPoint {
    float x, y, z;
    uint8_t r, g, b;
};

// Binary mode keeps the bytes as they are, which toBigEndian needs for the vertex data. A file
// that can't be opened gives an empty string.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ascii PCD that PCL wrote: the x, y, z columns and rgb or rgba as PCL's packed integer (white without colour).
std::vector<PclPoint> parsePCLText(const std::string& path) {
    std::istringstream in(readWholeFile(path));
    std::string line;
    std::vector<std::string> fields;
    // The loop ends on the DATA line, so the next getline yields the first point. Without a "DATA
    // ascii" line it runs to the end of the file and the result is empty, which the first test
    // asserts against.
    while (std::getline(in, line) && line.rfind("DATA ascii", 0) != 0) {
        if (line.rfind("FIELDS ", 0) == 0) {
            std::istringstream words(line.substr(7));
            for (std::string word; words >> word;) {
                fields.push_back(word);
            }
        }
    }
    // The index of a column among the FIELDS names, or -1 when the file has no such column.
    auto column = [&](const char* name) {
        const auto at = std::find(fields.begin(), fields.end(), name);
        return at == fields.end() ? -1 : int(at - fields.begin());
    };
    const int x = column("x"), y = column("y"), z = column("z");
    // An absent column is -1, so the larger index is the one that exists: with FIELDS x y z rgba
    // it is max(-1, 3) = 3. With neither present it stays -1 and the points stay white.
    const int rgb = std::max(column("rgb"), column("rgba"));
    std::vector<PclPoint> points;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> values;
        for (std::string word; words >> word;) {
            values.push_back(word);
        }
        // Equal counts make every column index valid for this row. Blank or cut rows are passed
        // over, and a file without x, y or z gives no points.
        if (values.size() != fields.size() || x < 0 || y < 0 || z < 0) {
            continue;
        }
        // strtof also accepts "nan", so the holes of an organised cloud come through as NaN and
        // withPositions can drop them later.
        PclPoint p{std::strtof(values[x].c_str(), nullptr),
                   std::strtof(values[y].c_str(), nullptr),
                   std::strtof(values[z].c_str(), nullptr),
                   255,
                   255,
                   255};
        if (rgb >= 0) {
            // The colour is a decimal number with red in bits 16 to 23, green in 8 to 15 and blue
            // in 0 to 7. 4294901760 is 0xFFFF0000: red 255, green 0, blue 0, and the top byte is
            // dropped.
            const uint32_t packed = uint32_t(std::strtoul(values[rgb].c_str(), nullptr, 10));
            p.r = uint8_t(packed >> 16);
            p.g = uint8_t(packed >> 8);
            p.b = uint8_t(packed);
        }
        points.push_back(p);
    }
    return points;
}

// What our readers load from the file, by the form its header names.
std::vector<PclPoint> readOurs(const std::string& path) {
    Information info{};
    if (readInformation(path.c_str(), info) != READ_OK) {
        // ADD_FAILURE records the failure without leaving the function, so an empty list is
        // returned and the caller carries on to its comparison.
        ADD_FAILURE() << "refused";
        return {};
    }
    std::vector<PclPoint> points;
    WholeFile whole;
    bool read = false;
    // Little-endian binary goes through the typed record readers, which need the record layout
    // from the header. The other three forms are loaded through a WholeFile below.
    if (info.dataFormat == BINARY) {
        BoundsReader bounds;
        PointReader reader;
        if (!chooseReaders(info, bounds, reader)) {
            ADD_FAILURE() << "no record reader";
            return {};
        }
        const auto records =
            reader(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
        // A failed read gives a null result. The loop then adds nothing, and the failure shows up
        // as a difference in size in expectSamePoints.
        for (uint64_t i = 0; records && i < info.pointCount; ++i) {
            // Records hold the colour bytes in the file's own order, so the header's colour
            // description has to turn them into red, green, blue. The points of a WholeFile are
            // used below without this step.
            const auto rgba = info.color.toRGBA(records[i].color, info.colorBytes);
            points.push_back({records[i].x, records[i].y, records[i].z, rgba[0], rgba[1], rgba[2]});
        }
        return points;
    }
    if (info.dataFormat == ASCII) {
        read = readTextPoints(path.c_str(), info, whole);
    } else if (info.dataFormat == BINARY_COMPRESSED) {
        read = readCompressedPoints(path.c_str(), info, whole);
    } else if (info.dataFormat == BINARY_BIG_ENDIAN) {
        read = readBinaryPoints(path.c_str(), info, whole);
    }
    // A data format that none of the branches handles leaves read false and fails here too.
    EXPECT_TRUE(read);
    for (const auto& p : whole.points) {
        points.push_back({p.x, p.y, p.z, p.color[0], p.color[1], p.color[2]});
    }
    return points;
}

// The points with a position: holes of organised clouds (NaN) are no points, and PCL's PLY writer leaves them out.
std::vector<PclPoint> withPositions(const std::vector<PclPoint>& points) {
    // A single NaN coordinate is enough to drop a point. The order of the rest is kept, because
    // the comparison goes by index.
    std::vector<PclPoint> out;
    for (const PclPoint& p : points) {
        if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) {
            out.push_back(p);
        }
    }
    return out;
}

// PCL prints 7 to 8 significant digits.
void expectSamePoints(const std::vector<PclPoint>& allOurs, const std::vector<PclPoint>& allPcl) {
    // Both lists are filtered before they are counted, since one side may still hold the holes
    // that the other left out. The organised cloud has 300 points with 43 holes, so 257 are left
    // to compare.
    const std::vector<PclPoint> ours = withPositions(allOurs), pcl = withPositions(allPcl);
    // Equal sizes are asserted first because the loop indexes both lists with i. A fatal assertion
    // leaves this function but not its caller, so the remaining files of a test are still
    // compared.
    ASSERT_EQ(ours.size(), pcl.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const float a[3] = {ours[i].x, ours[i].y, ours[i].z};
        const float b[3] = {pcl[i].x, pcl[i].y, pcl[i].z};
        for (int k = 0; k < 3; ++k) {
            // The tolerance is relative above 1 and absolute below it: 6e-4 for a coordinate of
            // 300, 2e-6 for one of 0.5. Colours are whole bytes and must match exactly.
            ASSERT_NEAR(a[k], b[k], 2e-6f * std::max(1.0f, std::fabs(b[k]))) << "point " << i;
        }
        ASSERT_EQ(ours[i].r, pcl[i].r) << "point " << i;
        ASSERT_EQ(ours[i].g, pcl[i].g) << "point " << i;
        ASSERT_EQ(ours[i].b, pcl[i].b) << "point " << i;
    }
}

// A cloud in one of PCL's point layouts, written as binary PCD for PCL to convert.
struct Cloud {
    // Becomes the start of the file names, so it must differ between clouds that share a folder.
    const char* name;
    std::vector<std::string> fields; // each 4 bytes
    // Must be as long as fields, because pcdOf indexes both with the same i.
    std::string types;               // one letter per field
    uint64_t width;
    // A height above 1 makes the cloud organised, and pcdOf then puts holes in it.
    uint64_t height;
};

// Each cloud has 300 points. The last one has no colour field, so both sides must report white for
// it.
const Cloud CLOUDS[] = {
    // PointXYZRGB: rgb is a float holding the packed bytes.
    {"xyzrgb", {"x", "y", "z", "rgb"}, "FFFF", 300, 1},
    // PointXYZRGBA.
    {"xyzrgba", {"x", "y", "z", "rgba"}, "FFFU", 300, 1},
    // Normals between the positions and the colour, curvature after it.
    {"normals", {"x", "y", "z", "normal_x", "normal_y", "normal_z", "rgb", "curvature"}, "FFFFFFFF", 300, 1},
    // An organised cloud of PointXYZI with holes.
    {"organised", {"x", "y", "z", "intensity"}, "FFFF", 30, 10},
};

// The generator is passed by reference and moves on with each value, so a cloud's contents depend
// on the seed and on the clouds made before it.
std::string pcdOf(const Cloud& cloud, std::mt19937& rng) {
    const uint64_t count = cloud.width * cloud.height;
    std::string sizes, types, counts, fields;
    // Each entry begins with a blank, so the lists can follow their keywords directly: four fields
    // give "SIZE 4 4 4 4".
    for (size_t i = 0; i < cloud.fields.size(); ++i) {
        fields += " " + cloud.fields[i];
        sizes += " 4";
        types += std::string(" ") + cloud.types[i];
        counts += " 1";
    }
    std::string bytes = "VERSION 0.7\nFIELDS" + fields + "\nSIZE" + sizes + "\nTYPE" + types + "\nCOUNT" + counts +
                        "\nWIDTH " + std::to_string(cloud.width) + "\nHEIGHT " + std::to_string(cloud.height) +
                        "\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(count) + "\nDATA binary\n";
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (uint64_t i = 0; i < count; ++i) {
        // Points 3, 10, 17 and so on up to 297 lose their position, 43 of the 300.
        const bool hole = cloud.height > 1 && i % 7 == 3;
        for (const std::string& field : cloud.fields) {
            if (field == "rgb" || field == "rgba") {
                // Alpha varies for rgba and is 255 for rgb. Neither side of the comparison keeps
                // it, so it can't cause a difference.
                const uint32_t alpha = field == "rgba" ? (rng() & 0xFFu) : 255u;
                // The cast fixes the value at four bytes. The generator's result type may be wider
                // than 32 bits, and a wider value would shift the rest of the record.
                append(bytes, uint32_t(alpha << 24 | (rng() & 0xFFFFFFu)));
            } else if (hole && (field == "x" || field == "y" || field == "z")) {
                // A hole loses just its position. Its intensity is still a drawn number, so the
                // record keeps its full width.
                append(bytes, std::nanf(""));
            } else {
                append(bytes, coordinate(rng));
            }
        }
    }
    return bytes;
}

// The same vertices as big-endian binary: every vertex property's bytes turned round. `ply` is a binary
// little-endian PLY whose only data is the vertex element.
std::string toBigEndian(const std::string& ply) {
    // The header must end in "end_header" and a plain newline. Those 11 characters are what the
    // data offset below skips.
    const size_t end = ply.find("end_header\n");
    std::istringstream header(ply.substr(0, end));
    std::string line, out;
    uint64_t count = 0;
    std::vector<int> sizes;
    bool inVertex = false;
    while (std::getline(header, line)) {
        std::istringstream words(line);
        std::string key, type, name;
        words >> key >> type >> name;
        if (key == "format") {
            line = "format binary_big_endian 1.0";
        } else if (key == "element") {
            // Properties that follow another element line, such as the one for faces, don't belong
            // to the vertex record and must not add to its width.
            inVertex = type == "vertex";
            if (inVertex) {
                count = std::stoull(name);
            }
        } else if (key == "property" && inVertex) {
            // A type that isn't named here counts as four bytes, which fits float and int. The
            // input must not hold two-byte properties, or the later values would be reversed
            // across their borders.
            sizes.push_back(type == "uchar" || type == "char" ? 1 : type == "double" ? 8 : 4);
        }
        out += line + "\n";
    }
    out += "end_header\n";
    std::string data = ply.substr(end + 11);
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        for (int size : sizes) {
            // The float 1.0 is stored as 00 00 80 3F and becomes 3F 80 00 00. One-byte colours
            // stay as they are.
            std::reverse(data.begin() + at, data.begin() + at + size);
            at += size;
        }
    }
    return out + data;
}

} // namespace

TEST(PointCloudPCLWritten, EveryFormPCLWritesReadsAsPCLReadsIt) {
    const std::string convert = findProgram("pcl_convert_pcd_ascii_binary");
    const std::string pcd2ply = findProgram("pcl_pcd2ply");
    const std::string ply2pcd = findProgram("pcl_ply2pcd");
    const std::string converter = findProgram("pcl_converter");
    // The tools are outside programs, so their absence skips the test instead of failing it.
    if (convert.empty() || pcd2ply.empty() || ply2pcd.empty() || converter.empty()) {
        GTEST_SKIP() << "pcl-tools is not installed";
    }
    TempFolder folder;
    // The fixed seed gives the same clouds on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (const Cloud& cloud : CLOUDS) {
        const std::string origin = folder.write(std::string(cloud.name) + ".pcd", pcdOf(cloud, rng));
        auto file = [&](const char* suffix) { return folder.file(std::string(cloud.name) + suffix); };
        // Each row names the file to make, the command that makes it and the format that detect
        // must report. The trailing 0, 1 and 2 select PCL's ascii, binary and compressed PCD
        // output.
        const struct {
            const char* suffix;
            std::string command;
            uint8_t format;
        } writers[] = {
            {"-ascii.pcd", convert + " " + origin + " " + file("-ascii.pcd") + " 0", ASCII},
            {"-binary.pcd", convert + " " + origin + " " + file("-binary.pcd") + " 1", BINARY},
            {"-compressed.pcd", convert + " " + origin + " " + file("-compressed.pcd") + " 2", BINARY_COMPRESSED},
            {"-camera-ascii.ply", pcd2ply + " -format 0 " + origin + " " + file("-camera-ascii.ply"), ASCII},
            {"-camera-binary.ply", pcd2ply + " -format 1 " + origin + " " + file("-camera-binary.ply"), BINARY},
            {"-ascii.ply", pcd2ply + " -format 0 -use_camera 0 " + origin + " " + file("-ascii.ply"), ASCII},
            {"-binary.ply", pcd2ply + " -format 1 -use_camera 0 " + origin + " " + file("-binary.ply"), BINARY},
            {"-vtk-ascii.ply", converter + " -f ascii " + origin + " " + file("-vtk-ascii.ply"), ASCII},
            {"-vtk-binary.ply", converter + " -f binary " + origin + " " + file("-vtk-binary.ply"), BINARY},
            {"-big-endian.ply", "", BINARY_BIG_ENDIAN},
        };
        for (const auto& w : writers) {
            const std::string path = file(w.suffix);
            SCOPED_TRACE(path);
            // An empty command marks the file made here. It is derived from the binary VTK file,
            // so that row must have run earlier in the same table.
            if (w.command.empty()) {
                folder.write(std::string(cloud.name) + w.suffix, toBigEndian(readWholeFile(file("-vtk-binary.ply"))));
            } else {
                ASSERT_TRUE(runQuiet(w.command)) << w.command;
            }
            // The whole path gets a further ending, so PCL's text output never overwrites the file
            // under test.
            const std::string pclText = path + ".pcl.pcd";
            const bool isPly = extensionOf(path) == "ply";
            // PCL reads the file with the program for its extension and writes it as ascii PCD,
            // the one form parsePCLText understands.
            ASSERT_TRUE(runQuiet(isPly ? ply2pcd + " -format 0 " + path + " " + pclText
                                       : convert + " " + path + " " + pclText + " 0"));
            const std::vector<PclPoint> pcl = parsePCLText(pclText);
            // Without this, two empty lists would pass as equal.
            ASSERT_FALSE(pcl.empty());

            LogCapture log;
            EXPECT_EQ(detect(path.c_str()), w.format);
            expectSamePoints(readOurs(path), pcl);
        }
    }
}

// PCL reads rgb of type F in a text PCD as the float whose bits are the packed colour.
TEST(PointCloudPCLWritten, TextRgbAsFloatIsTheColourBits) {
    const std::string convert = findProgram("pcl_convert_pcd_ascii_binary");
    if (convert.empty()) {
        GTEST_SKIP() << "pcl-tools is not installed";
    }
    TempFolder folder;
    std::mt19937 rng(9);
    std::string text = "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH 200\n"
                       "HEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 200\nDATA ascii\n";
    for (int i = 0; i < 200; ++i) {
        const uint32_t packed = 255u << 24 | (rng() & 0xFFFFFFu);
        float rgb;
        // Copying the bytes keeps the bit pattern. A conversion from integer to float would round
        // the value and lose colour bits.
        std::memcpy(&rgb, &packed, 4);
        char line[128];
        // Nine significant digits bring a finite float back bit for bit. The positions are short
        // decimals: i = 20 gives "20 7.5 -6".
        std::snprintf(line, sizeof(line), "%d %d.5 -%d %.9g\n", i, i % 13, i % 7, double(rgb));
        text += line;
    }
    const std::string path = folder.write("float-rgb.pcd", text);
    const std::string pclText = path + ".pcl.pcd";
    ASSERT_TRUE(runQuiet(convert + " " + path + " " + pclText + " 0"));
    LogCapture log;
    expectSamePoints(readOurs(path), parsePCLText(pclText));
}

// Debian's assimp-testmodels: a header with trailing blanks on its lines, which PCL reads.
TEST(PointCloudPCLWritten, HeaderLinesWithTrailingBlanks) {
    const std::string ply2pcd = findProgram("pcl_ply2pcd");
    const std::string cube = "/usr/share/assimp/models/PLY/cube.ply";
    // The model belongs to a system package, so it may be missing even where the PCL tools are
    // installed.
    if (ply2pcd.empty() || ::access(cube.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "pcl-tools or assimp-testmodels is not installed";
    }
    TempFolder folder;
    const std::string pclText = folder.file("cube.pcl.pcd");
    ASSERT_TRUE(runQuiet(ply2pcd + " -format 0 " + cube + " " + pclText));
    LogCapture log;
    EXPECT_TRUE(checkHeader(cube.c_str()));
    EXPECT_EQ(detect(cube.c_str()), ASCII);
    // If PCL's output has no colour column, parsePCLText gives white, and our reader has to give
    // white as well.
    expectSamePoints(readOurs(cube), parsePCLText(pclText));
}
