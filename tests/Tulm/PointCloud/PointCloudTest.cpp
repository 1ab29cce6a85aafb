// The point-cloud node on the no-op back end: which implementation a file gets, the shared material and the
// per-node instances, the parameters the material receives, loading whole files (good and bad), and the
// per-frame selection and upload of the whole-file grid.
#include "PointCloudTestSupport.h"
#include "SharedContext.h"
#include "StreamingTestSupport.h"

#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/PointCloudImplAsciiGrid.h"
#include "Tulm/PointCloud/PointCloudImplStreamingGrid.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <random>

namespace {

using namespace filament::math;
using pointcloudtest::append;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Tulm::PointCloud;
using Tulm::PointCloudImplAsciiGrid;

// The count n goes into both WIDTH and POINTS of a one-row cloud, so the header agrees with
// itself. It is not checked against the data a caller appends, which is how the tests below state
// five points and supply three.
std::string pcdHeader(const std::string& fields, const std::string& sizes, const std::string& types, uint64_t n,
                      const char* data) {
    std::string counts;
    // COUNT needs one entry for each field, and the fields are counted by their spaces: "x y z
    // rgb" has three spaces, so four words and "1 1 1 1". The names must therefore be separated by
    // single spaces.
    for (size_t i = 0, words = 1 + std::count(fields.begin(), fields.end(), ' '); i < words; ++i) {
        counts += i ? " 1" : "1";
    }
    return "VERSION 0.7\nFIELDS " + fields + "\nSIZE " + sizes + "\nTYPE " + types + "\nCOUNT " + counts + "\nWIDTH " +
           std::to_string(n) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(n) + "\nDATA " + data +
           "\n";
}

// An LZF block of literal runs only (at most 32 bytes each), which any LZF reader inflates.
std::string lzfLiterals(const std::string& plain) {
    // A control byte below 32 opens a literal run in LZF and holds its length less one. Forty
    // plain bytes become the byte 31 with 32 literals, then the byte 7 with 8 literals, 42 bytes
    // in total. Empty input gives an empty block.
    std::string out;
    for (size_t at = 0; at < plain.size(); at += 32) {
        const size_t n = std::min<size_t>(32, plain.size() - at);
        out.push_back(char(n - 1));
        out.append(plain, at, n);
    }
    return out;
}

// A compressed PCD of float x, y, z and a packed 4-byte rgb, the fields column by column.
std::string compressedPCD(const std::vector<float3>& points, uint32_t rgb, uint64_t statedPoints) {
    // The compressed layout stores whole columns, not records: the x of each point, then y, then
    // z, then the colours. Two points give four columns of 8 bytes, 32 plain bytes.
    std::string plain;
    for (int axis = 0; axis < 3; ++axis) {
        for (const float3& p : points) {
            append(plain, p[axis]);
        }
    }
    for (size_t i = 0; i < points.size(); ++i) {
        append(plain, rgb);
    }
    const std::string block = lzfLiterals(plain);
    // The stated count reaches the header alone, while the block is built from the points given,
    // so a caller can make the two disagree.
    std::string bytes = pcdHeader("x y z rgb", "4 4 4 4", "F F F U", statedPoints, "binary_compressed");
    // The data section begins with the compressed size, then the plain size, then the block.
    // Swapping the two sizes would make the file invalid.
    append(bytes, uint32_t(block.size()));
    append(bytes, uint32_t(plain.size()));
    return bytes + block;
}

// Gathers the points out of the chunks and sorts them, because the order in which chunks hold them
// is not the file's order. Expected lists must thus be in ascending x, y, z. Colour takes no part
// in the ordering, and a NaN coordinate would break it.
std::vector<Tulm::TPoint<float>> allPoints(const PointCloud& cloud) {
    std::vector<Tulm::TPoint<float>> points;
    // A cloud with another implementation, or with none, fails this cast and gives an empty list,
    // so a size check on the result also catches the wrong implementation.
    auto* grid = dynamic_cast<PointCloudImplAsciiGrid*>(cloud.getImplementation());
    if (!grid) {
        return points;
    }
    for (const auto& chunk : grid->chunks()) {
        points.insert(points.end(), chunk->points.begin(), chunk->points.end());
    }
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    return points;
}

// GoogleTest builds a new fixture object for each test, so files of the same name in two tests do
// not meet, while the context is shared between them.
class PointCloudFiles : public ::testing::Test {
protected:
    Tulm::Context* context = sharedContext();
    TempFolder folder;

    PointCloud* create(const std::string& path) { return PointCloud::create(context, path.c_str()); }
};

// Writes one small file per format and checks kindOf against what create really builds. Text,
// compressed and big-endian files go to the whole-file grid, little-endian raw files to the
// streaming grid, and an unknown extension gives no node.
TEST_F(PointCloudFiles, TheFileChoosesTheImplementation) {
    const std::string line = "1.5 2.5 3.5\n";
    const std::vector<float3> three = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    std::string binary = pcdHeader("x y z", "4 4 4", "F F F", 3, "binary");
    std::string plyLittle = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                            "property float y\nproperty float z\nend_header\n";
    // The copy has to be taken before the loop below appends records, so that it carries the
    // header alone and gets its own byte-swapped data.
    std::string plyBig = plyLittle;
    plyBig.replace(plyBig.find("little"), 6, "big");
    for (const float3& p : three) {
        for (int a = 0; a < 3; ++a) {
            append(binary, p[a]);
            append(plyLittle, p[a]);
            // The swapped value is appended as an integer. Held in a float, the reversed bit
            // pattern could be a NaN or a denormal, which floating-point handling need not keep
            // bit for bit.
            uint32_t bits;
            std::memcpy(&bits, &p[a], 4);
            append(plyBig, __builtin_bswap32(bits));
        }
    }
    const struct {
        const char* name;
        std::string bytes;
        PointCloud::Kind kind;
        bool made;
    } cases[] = {
        {"ascii.pcd", pcdHeader("x y z", "4 4 4", "F F F", 3, "ascii") + line + line + line,
         PointCloud::Kind::ASCII_GRID, true},
        {"compressed.pcd", compressedPCD(three, 0, 3), PointCloud::Kind::ASCII_GRID, true},
        {"ascii.ply",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
         "end_header\n" +
             line,
         PointCloud::Kind::ASCII_GRID, true},
        {"binary.pcd", binary, PointCloud::Kind::STREAMING_GRID, true},
        {"little.ply", plyLittle, PointCloud::Kind::STREAMING_GRID, true},
        // Big-endian records are read whole.
        {"big.ply", plyBig, PointCloud::Kind::ASCII_GRID, true},
        {"points.txt", line, PointCloud::Kind::NONE, false},
    };
    // Streamed clouds convert into a cache folder of the test's own.
    streamingtest::CacheHome cache;
    for (const auto& c : cases) {
        const std::string path = folder.write(c.name, c.bytes);
        EXPECT_EQ(PointCloud::kindOf(path.c_str()), c.kind) << c.name;
        PointCloud* cloud = create(path);
        EXPECT_EQ(cloud != nullptr, c.made) << c.name;
        // A streamed cloud has no whole-file grid for allPoints to read, so this branch checks the
        // type and the end of the conversion, and skips the point checks below.
        if (cloud && c.kind == PointCloud::Kind::STREAMING_GRID) {
            EXPECT_NE(dynamic_cast<Tulm::PointCloudImplStreamingGrid*>(cloud->getImplementation()), nullptr)
                << c.name;
            EXPECT_TRUE(streamingtest::converted(path)) << c.name;
            cloud->destroy();
            continue;
        }
        if (cloud) {
            EXPECT_NE(dynamic_cast<PointCloudImplAsciiGrid*>(cloud->getImplementation()), nullptr) << c.name;
            // The text PLY declares one vertex and the other whole-file cases three, hence 3 - 2 =
            // 1 for that name.
            EXPECT_EQ(allPoints(*cloud).size(), 3u - (std::string(c.name) == "ascii.ply" ? 2u : 0u)) << c.name;
            // The three points have equal coordinates (0, 1 and 2 on each axis), so a missed byte
            // swap shows at once: 1.0f is 0x3F800000, and reversed it would read as 0x0000803F, a
            // denormal close to zero.
            if (std::string(c.name) == "big.ply") {
                std::vector<float> xs;
                for (const auto& p : allPoints(*cloud)) {
                    xs.push_back(p.x);
                    EXPECT_EQ(p.y, p.x);
                    EXPECT_EQ(p.z, p.x);
                }
                std::sort(xs.begin(), xs.end());
                EXPECT_EQ(xs, (std::vector<float>{0.0f, 1.0f, 2.0f}));
            }
            cloud->destroy();
        }
    }
    // The extension alone is not enough: a path with no file behind it gives null. That differs
    // from a file with bad contents, for which create still returns a node.
    EXPECT_EQ(create(folder.file("missing.pcd")), nullptr);
    // The manager is reached through instance() and outlives this test, so its work must have
    // ended before the cache folder and the sources go out of scope.
    EXPECT_TRUE(streamingtest::waitFor([] { return !Tulm::PointCloudStreamingManager::instance().running(); }));
}

// Three nodes on one file, one of them a clone, must point at the same material through three
// separate instances. Otherwise a setting made for one cloud would show on another.
TEST_F(PointCloudFiles, NodesShareOneMaterialAndKeepTheirOwnInstances) {
    const std::string path = folder.write("a.pcd", pcdHeader("x y z", "4 4 4", "F F F", 1, "ascii") + "0 0 0\n");
    PointCloud* first = create(path);
    PointCloud* second = create(path);
    ASSERT_TRUE(first && second);
    filament::Material* material = context->findMaterial("point_cloud::point_sprite");
    ASSERT_NE(material, nullptr);
    // Set before the clone is taken, since the check below is that a clone starts with the display
    // settings of its source.
    first->display.pointSize = 7.0f;
    PointCloud* clone = first->clone();
    for (PointCloud* cloud : {first, second, clone}) {
        ASSERT_NE(cloud->getMaterialInstance(), nullptr);
        EXPECT_EQ(cloud->getMaterialInstance()->getMaterial(), material);
    }
    EXPECT_NE(first->getMaterialInstance(), second->getMaterialInstance());
    EXPECT_NE(first->getMaterialInstance(), clone->getMaterialInstance());
    EXPECT_EQ(clone->display.pointSize, 7.0f);
    // The clone has an implementation object of its own, yet its point is readable at once,
    // without a separate load by the test.
    EXPECT_NE(clone->getImplementation(), first->getImplementation());
    EXPECT_EQ(allPoints(*clone).size(), 1u);
    // These are names the material must declare. A parameter renamed in the material but not here
    // fails with its name in the message.
    for (const char* name : {"baseColor", "clipRangeY", "pointSize", "unitRatio", "opacityClampFactor",
                             "useAdaptivePoint", "useRoundedPoint", "useTwinkling"}) {
        EXPECT_TRUE(material->hasParameter(name)) << name;
    }
    // The clone reads the source's points: the source may go first.
    first->destroy();
    EXPECT_EQ(allPoints(*clone).size(), 1u);
    second->destroy();
    clone->destroy();
}

// The node is built without a file, as materialValues needs the display settings alone. An offset
// of 5 in y moves the height-based ranges, and the x and z ranges stay as set because the offset
// is zero on those axes.
TEST(PointCloud, RangesReachTheMaterialMovedByTheOffset) {
    PointCloud cloud(sharedContext());
    cloud.display.rangeOffset = {0.0f, 5.0f, 0.0f};
    cloud.display.clipRangeX = {-1.0f, 1.0f};
    cloud.display.clipRangeZ = {-3.0f, 3.0f};
    // The offset is added to both ends: (0, 1) becomes (5, 6). The y clip and colormap ranges are
    // left at their defaults, so the expected (3, 7) and (-295, 305) also pin those defaults at
    // (-2, 2) and (-300, 300).
    cloud.display.highlightRange = {0.0f, 1.0f};
    const PointCloud::MaterialValues v = cloud.materialValues();
    EXPECT_EQ(v.clipRangeY, float2(3.0f, 7.0f));
    EXPECT_EQ(v.highlightRange, float2(5.0f, 6.0f));
    EXPECT_EQ(v.colormapRange, float2(-295.0f, 305.0f));
    EXPECT_EQ(v.clipRangeX, float2(-1.0f, 1.0f));
    EXPECT_EQ(v.clipRangeZ, float2(-3.0f, 3.0f));
    EXPECT_EQ(v.opacityClampFactor, 1.0f);
    EXPECT_EQ(v.baseColorFactor, 0.0f);
    // The first result is a copy, so changing the switches now does not alter it. The second call
    // shows that the depth test turns the opacity clamp off (1 to 0), while the override colour
    // turns its factor on (0 to 1).
    cloud.display.useDepthTest = true;
    cloud.display.useOverrideColor = true;
    cloud.display.useColormap = true;
    const PointCloud::MaterialValues w = cloud.materialValues();
    EXPECT_EQ(w.opacityClampFactor, 0.0f);
    EXPECT_EQ(w.baseColorFactor, 1.0f);
    EXPECT_EQ(w.colormapFactor, 1.0f);
    // Without an implementation the node has no box.
    const Tulm::Node::Bounds b = cloud.localBounds();
    EXPECT_EQ(b.halfExtent[0], 0.0);
    EXPECT_EQ(b.center[1], 0.0);
}

TEST_F(PointCloudFiles, ColoursAndFieldsAreReadAsPCLReadsThem) {
    // One colour stands for all the points of a case, and the positions are listed in ascending x
    // because allPoints returns them sorted. The fourth colour byte is the alpha, expected to be
    // 255 throughout.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::array<float, 3>> positions;
        std::array<uint8_t, 4> color;
        bool colored;
    };
    // In "fields.pcd" a line has eight words because normal has a count of 3, so rgb is the eighth
    // word although it is the sixth field. Its value 16744448 is 0xFF8000, giving 255, 128, 0; the
    // top byte is zero and alpha is still 255, so alpha does not come from that byte. In
    // "compressed.pcd" 0xFF0080FF gives 0, 128, 255. Without a colour field the points are white
    // and the bounds say uncoloured.
    const Case cases[] = {
        // PCL packs rgb as r << 16 | g << 8 | b: 4278190335 (0xFF0000FF) is blue.
        {"packed.pcd",
         pcdHeader("x y z rgb", "4 4 4 4", "F F F U", 1, "ascii") + "1 2 3 4278190335\n",
         {{1, 2, 3}},
         {0, 0, 255, 255},
         true},
        {"channels.ply",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
         "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n0 0 0 255 128 0\n",
         {{0, 0, 0}},
         {255, 128, 0, 255},
         true},
        // Fields between and after the positions are skipped, whatever their count.
        {"fields.pcd",
         "VERSION 0.7\nFIELDS x y z normal intensity rgb\nSIZE 4 4 4 4 4 4\nTYPE F F F F F U\nCOUNT 1 1 1 3 1 1\n"
         "WIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA ascii\n1 2 3 0.1 0.2 0.3 77 16744448\n4 5 6 0.4 0.5 0.6 88 16744448\n",
         {{1, 2, 3}, {4, 5, 6}},
         {255, 128, 0, 255},
         true},
        {"white.pcd",
         pcdHeader("x y z", "4 4 4", "F F F", 1, "ascii") + "7 8 9\n",
         {{7, 8, 9}},
         {255, 255, 255, 255},
         false},
        {"compressed.pcd",
         compressedPCD({{1, 2, 3}, {4, 5, 6}}, 0xFF0080FFu, 2),
         {{1, 2, 3}, {4, 5, 6}},
         {0, 128, 255, 255},
         true},
    };
    for (const Case& c : cases) {
        PointCloud* cloud = create(folder.write(c.name, c.bytes));
        ASSERT_NE(cloud, nullptr) << c.name;
        const auto points = allPoints(*cloud);
        ASSERT_EQ(points.size(), c.positions.size()) << c.name;
        // Exact comparison is right here: the coordinates are small whole numbers, which text and
        // float both hold without rounding.
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.positions[i][0]) << c.name;
            EXPECT_EQ(points[i].y, c.positions[i][1]) << c.name;
            EXPECT_EQ(points[i].z, c.positions[i][2]) << c.name;
            EXPECT_EQ(std::memcmp(points[i].color, c.color.data(), 4), 0)
                << c.name << " " << int(points[i].color[0]) << " " << int(points[i].color[1]) << " "
                << int(points[i].color[2]) << " " << int(points[i].color[3]);
        }
        EXPECT_EQ(cloud->bounds.colored, c.colored) << c.name;
        const Tulm::Node::Bounds b = cloud->localBounds();
        // Centre less half extent is the low side of the box, and the first listed position has
        // the smallest x, so the box must begin exactly at that point.
        EXPECT_EQ(b.center[0] - b.halfExtent[0], c.positions.front()[0]) << c.name;
        cloud->destroy();
    }
}

// Damaged files still give a node. The table states how many points survive the damage and which
// message is logged; what was read before the fault is kept, and nothing invented is added.
TEST_F(PointCloudFiles, BadDataLogsAndKeepsOnlyWhatWasRead) {
    const std::vector<float3> two = {{1, 2, 3}, {4, 5, 6}};
    // Two points of 16 bytes make 32 plain bytes, so the file ends in one control byte and 32
    // literals. That puts the control byte exactly 33 bytes from the end.
    std::string corrupt = compressedPCD(two, 0, 2);
    // The block is one literal run of 32 bytes; its control byte becomes a back-reference before the start.
    corrupt[corrupt.size() - 33] = char(0xE0);
    std::string cut = compressedPCD(two, 0, 2);
    // The stored compressed size still says 33 bytes while 23 are left, so a reader that trusted
    // it would run past the end of the data.
    cut.resize(cut.size() - 10);
    // The colour field here is one byte wide. With a single point the columns and the record are
    // the same 13 bytes, and the block and both sizes are correct, so the field width is the sole
    // reason for the refusal.
    std::string oneByteColor = pcdHeader("x y z r", "4 4 4 1", "F F F U", 1, "binary_compressed");
    {
        std::string plain;
        for (float v : {1.0f, 2.0f, 3.0f}) {
            append(plain, v);
        }
        plain.push_back('\x10');
        const std::string block = lzfLiterals(plain);
        append(oneByteColor, uint32_t(block.size()));
        append(oneByteColor, uint32_t(plain.size()));
        oneByteColor += block;
    }
    // The points column is the number kept. "garbage.pcd" keeps one and not two: reading stops at
    // the position that does not parse, so the good third line is not used either. The last column
    // tells whether a grid is expected.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
        size_t points;
        bool loaded;
    } cases[] = {
        {"corrupt.pcd", corrupt, "The compressed content of the pcd file with binary compressed format is invalid", 0,
         false},
        {"cut.pcd", cut, "The compressed content of the pcd file with binary compressed format is invalid", 0, false},
        // The block holds two points while the header says five: the block wins.
        {"mismatch.pcd", compressedPCD(two, 0, 5),
         "The number of points and the number of points used for decompression are different", 2, true},
        {"width.pcd", oneByteColor, "unsupported widths", 0, false},
        {"short.pcd",
         pcdHeader("x y z", "4 4 4", "F F F", 5, "ascii") + "10.25 20.25 30.25\n40.25 50.25 60.25\n70.25 80.25 90.25\n",
         "the text ends early", 3, true},
        {"garbage.pcd", pcdHeader("x y z", "4 4 4", "F F F", 3, "ascii") + "1 2 3\n4 5 oops\n7 8 9\n",
         "a position does not parse", 1, true},
    };
    for (const auto& c : cases) {
        // The capture is made anew for each case, so a message from an earlier file cannot satisfy
        // the checks of a later one.
        LogCapture log;
        PointCloud* cloud = create(folder.write(c.name, c.bytes));
        ASSERT_NE(cloud, nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name;
        EXPECT_TRUE(log.contains("FATAL")) << c.name;
        const auto points = allPoints(*cloud);
        EXPECT_EQ(points.size(), c.points) << c.name;
        for (const auto& p : points) {
            // The good points have x from 1 to 70.25, so a zero-filled entry fails. In
            // "mismatch.pcd", for example, the three points that are stated but absent would show
            // up as x = 0.
            EXPECT_TRUE(p.x >= 1.0f && p.x <= 70.25f) << c.name;
        }
        // With nothing loaded the grid has zero sections on each axis, which is the state other
        // code can test for.
        if (!c.loaded) {
            EXPECT_EQ(cloud->bounds.sections, int3(0, 0, 0)) << c.name;
        }
        cloud->destroy();
    }
}

// A raw-binary cloud that its conversion would refuse is not loaded when `create` answers, as a whole-file cloud
// that does not load is not, and says why in the words the studio's notice shows; no conversion starts for it.
TEST_F(PointCloudFiles, ARawCloudTheConversionWouldRefuseIsNotLoaded) {
    // The header promises 100 records of 12 bytes, 1200 bytes, and 40 records follow, 480 bytes.
    std::string truncated = pcdHeader("x y z", "4 4 4", "F F F", 100, "binary");
    for (int i = 0; i < 40 * 3; ++i) {
        append(truncated, float(i));
    }
    std::string doubles = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                          "property float y\nproperty float z\nproperty double red\nproperty double green\n"
                          "property double blue\nend_header\n";
    // A record is 12 bytes of position and 24 of colour, so the two records are complete at 72
    // bytes. The refusal must therefore come from the layout and not from missing data.
    doubles += std::string(2 * (12 + 24), '\0');
    // The first four files are raw binary and the last two are text. Both routes must report the
    // same reason for the same fault, so that a user sees one wording however the cloud was saved.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"truncated.pcd", truncated, Tulm::PointCloudFailure::DATA_SHORT},
        {"header-only.pcd", pcdHeader("x y z", "4 4 4", "F F F", 5, "binary"), Tulm::PointCloudFailure::DATA_SHORT},
        {"no-points.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n",
         Tulm::PointCloudFailure::NO_POINTS},
        {"double-colours.ply", doubles, Tulm::PointCloudFailure::LAYOUT},
        // The same files read whole.
        {"header-only-text.pcd", pcdHeader("x y z", "4 4 4", "F F F", 5, "ascii"), Tulm::PointCloudFailure::DATA_SHORT},
        {"no-points-text.ply",
         "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
         "end_header\n",
         Tulm::PointCloudFailure::NO_POINTS},
    };
    streamingtest::CacheHome cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.name, c.bytes);
        LogCapture log;
        // Starts as true so that the check below proves create wrote to it. A cloud that cannot be
        // loaded is not a refused one: the node exists, refused is false, and failure() carries
        // the reason.
        bool refused = true;
        PointCloud* cloud = PointCloud::create(context, path.c_str(), &refused);
        ASSERT_NE(cloud, nullptr);
        EXPECT_FALSE(refused);
        EXPECT_FALSE(cloud->isLoaded());
        EXPECT_STREQ(cloud->failure(), c.why);
        EXPECT_TRUE(log.contains("[FATAL]"));
        EXPECT_EQ(Tulm::PointCloudStreamingManager::instance().state(path), 0) << "no conversion started";
        // A clone of a cloud that did not load must carry the same state and reason, although it
        // never read the file itself.
        PointCloud* clone = cloud->clone();
        EXPECT_FALSE(clone->isLoaded());
        EXPECT_STREQ(clone->failure(), c.why);
        EXPECT_EQ(cloud->localBounds().halfExtent[0], 0.0);
        clone->destroy();
        cloud->destroy();
    }
}

// A raw PLY whose header gives no hint of its fault (two list elements after vertices that its header promises
// twice): `create` answers loaded, the conversion refuses it once it reads the records, and from then on the cloud
// and its clones are not loaded and say why.
TEST_F(PointCloudFiles, AConversionThatEndsFailedMakesTheCloudNotLoaded) {
    // The sizes are chosen so that the file looks long enough. Eighty stated vertices need 960
    // bytes; the file holds 480 of vertices, 30 faces of 13 bytes and 30 edges of 10, 1170 in all.
    // The 210 bytes left over would even hold 60 empty lists (30 of one byte and 30 of two), so
    // the shortage appears when list lengths are read from the wrong place.
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex 80\nproperty float x\n"
                        "property float y\nproperty float z\nelement face 30\nproperty list uchar int vertex_indices\n"
                        "element edge 30\nproperty list ushort int vertex_pair\nend_header\n";
    for (int i = 0; i < 40 * 3; ++i) {
        append(bytes, float(i));
    }
    for (int f = 0; f < 30; ++f) {
        bytes.push_back(char(3));
        // The indices wrap at 40, the number of vertices really present, so the faces themselves
        // are valid and the doubled count is the one fault.
        for (int k = 0; k < 3; ++k) {
            append(bytes, int32_t((f + k) % 40));
        }
    }
    for (int e = 0; e < 30; ++e) {
        // The edge list declares a ushort count, against the uchar of the face list, so an edge
        // takes 2 + 2 * 4 = 10 bytes.
        append(bytes, uint16_t(2));
        append(bytes, int32_t(e));
        append(bytes, int32_t(e + 1));
    }
    streamingtest::CacheHome cache;
    const std::string path = folder.write("mesh.ply", bytes);
    LogCapture log;
    PointCloud* cloud = create(path);
    ASSERT_NE(cloud, nullptr);
    // Taken before the wait below, so the test also covers a clone that exists before the outcome
    // is checked: the failure must reach it too.
    PointCloud* clone = cloud->clone();
    // This reports that the conversion has ended, not that it succeeded: it holds here and the
    // state is FAILED all the same.
    ASSERT_TRUE(streamingtest::converted(path));
    EXPECT_EQ(Tulm::PointCloudStreamingManager::instance().state(path), Tulm::PointCloudStreamingManager::FAILED);
    for (PointCloud* node : {cloud, clone}) {
        EXPECT_FALSE(node->isLoaded());
        EXPECT_STREQ(node->failure(), Tulm::PointCloudFailure::DATA_SHORT);
    }
    EXPECT_TRUE(log.contains("[FATAL] [Streaming][mesh] Failed to call PLY file."));
    clone->destroy();
    cloud->destroy();
}

// An organised cloud (a depth camera's frame: every empty return is NaN) written by PCL as text, raw binary and
// compressed binary: each gives the finite points only, the same points, on the same grid, and says once how many
// it left out.
TEST_F(PointCloudFiles, PointsWithoutAPositionAreLeftOutHoweverTheCloudWasSaved) {
    // The binary and compressed files must come from PCL itself to be a fair comparison, so the
    // test is skipped where the tool is missing.
    const std::string convert = pointcloudtest::findProgram("pcl_convert_pcd_ascii_binary");
    if (convert.empty()) {
        GTEST_SKIP() << "pcl-tools is not installed";
    }
    constexpr int WIDTH = 40, HEIGHT = 30;
    std::string text = "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH " +
                       std::to_string(WIDTH) + "\nHEIGHT " + std::to_string(HEIGHT) +
                       "\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(WIDTH * HEIGHT) + "\nDATA ascii\n";
    std::vector<streamingtest::Point> finite;
    for (int v = 0; v < HEIGHT; ++v) {
        for (int u = 0; u < WIDTH; ++u) {
            const uint8_t r = uint8_t(u * 6), g = uint8_t(v * 8), b = uint8_t((u + v) % 256);
            const uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            // Since 7u + 3v leaves no remainder by 4 exactly when u + v is a multiple of 4, one
            // pixel in four is empty: 300 of 1200, leaving 900. The empty ones are still written,
            // because POINTS must equal WIDTH times HEIGHT.
            if ((u * 7 + v * 3) % 4 == 0) {
                text += "nan nan nan " + std::to_string(rgb) + "\n";
                continue;
            }
            // The steps of 1/8 are exact in binary and short enough for %g (the largest x is
            // 4.875), so going through text changes no bit and the lists can be compared for
            // equality.
            const float x = float(u) / 8.0f, y = float(v) / 8.0f, z = 2.0f + float((u * v) % 16) / 8.0f;
            char line[96];
            std::snprintf(line, sizeof(line), "%g %g %g %u\n", x, y, z, rgb);
            text += line;
            finite.push_back({x, y, z, r, g, b});
        }
    }
    const size_t holes = size_t(WIDTH * HEIGHT) - finite.size();
    std::sort(finite.begin(), finite.end());
    const std::string ascii = folder.write("frame.pcd", text);
    const std::string binary = folder.file("frame-binary.pcd");
    const std::string compressed = folder.file("frame-compressed.pcd");
    // The last argument selects the output format: 1 for raw binary, 2 for compressed binary.
    ASSERT_TRUE(pointcloudtest::runQuiet(convert + " " + ascii + " " + binary + " 1"));
    ASSERT_TRUE(pointcloudtest::runQuiet(convert + " " + ascii + " " + compressed + " 2"));

    streamingtest::CacheHome cache;
    // Brings the grid's points into the type and order of the expected list. Alpha is dropped, as
    // the expected points have none.
    auto sorted = [](const std::vector<Tulm::TPoint<float>>& points) {
        std::vector<streamingtest::Point> out;
        for (const auto& p : points) {
            out.push_back({p.x, p.y, p.z, p.color[0], p.color[1], p.color[2]});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Once per file: "n points without a position left out".
    auto toldOnce = [&](LogCapture& log, const std::string& path) {
        // Taking the lines and counting them catches both a missing message and a repeated one. A
        // search from position 0 is a prefix test: the line must be a DEBUG line, since empty
        // returns are normal in a depth frame.
        size_t lines = 0;
        for (const std::string& line : log.take()) {
            if (line.find("points without a position left out") != std::string::npos) {
                ++lines;
                EXPECT_EQ(line.rfind("[DEBUG] ", 0), 0u) << line;
                EXPECT_NE(line.find("> " + std::to_string(holes) + " points without a position left out : " + path),
                          std::string::npos)
                    << line;
            }
        }
        EXPECT_EQ(lines, 1u) << path;
    };
    // Slot 0 holds the grid of the text file, 1 the compressed and 2 the raw binary one. They are
    // copied out because the clouds are destroyed before the comparison.
    Tulm::PointCloudBounds grids[3];
    for (int i = 0; i < 2; ++i) {
        const std::string& path = i == 0 ? ascii : compressed;
        SCOPED_TRACE(path);
        LogCapture log;
        PointCloud* cloud = create(path);
        ASSERT_NE(cloud, nullptr);
        ASSERT_NE(dynamic_cast<PointCloudImplAsciiGrid*>(cloud->getImplementation()), nullptr);
        EXPECT_EQ(sorted(allPoints(*cloud)), finite);
        toldOnce(log, path);
        grids[i] = cloud->bounds;
        cloud->destroy();
    }
    {
        LogCapture log;
        PointCloud* cloud = create(binary);
        ASSERT_NE(cloud, nullptr);
        ASSERT_NE(dynamic_cast<Tulm::PointCloudImplStreamingGrid*>(cloud->getImplementation()), nullptr);
        // The streamed cloud is converted in the background, so the points, the message and the
        // grid may be read after this wait and not straight after create.
        ASSERT_TRUE(streamingtest::converted(binary));
        EXPECT_TRUE(cloud->isLoaded());
        size_t files = 0;
        bool whole = false;
        std::vector<streamingtest::Point> streamed = streamingtest::publishedPoints(binary, files, whole);
        std::sort(streamed.begin(), streamed.end());
        EXPECT_TRUE(whole);
        EXPECT_EQ(streamed, finite);
        toldOnce(log, binary);
        EXPECT_TRUE(Tulm::PointCloudStreamingManager::instance().getGridInfo(binary, grids[2]));
        cloud->destroy();
    }
    // The bounds are compared without a tolerance: the finite points are identical, so the box
    // must be too, whatever their order. A NaN that entered the minimum or maximum of one route
    // would show here.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(grids[i].sections, grids[0].sections) << i;
        EXPECT_EQ(grids[i].bMin, grids[0].bMin) << i;
        EXPECT_EQ(grids[i].bMax, grids[0].bMax) << i;
        EXPECT_EQ(grids[i].bUnit, grids[0].bUnit) << i;
    }
}

// A mesh that PCL wrote (pcl_obj2ply, as text and as binary of both byte orders) with its header's vertex count
// doubled: the vertices are read and the faces after them are not, with a warning that names the file and the
// counts.
TEST_F(PointCloudFiles, APlyPromisingTwiceItsVerticesShowsOnlyTheRealOnes) {
    const std::string obj2ply = pointcloudtest::findProgram("pcl_obj2ply");
    const std::string ply2ply = pointcloudtest::findProgram("pcl_ply2ply");
    if (obj2ply.empty() || ply2ply.empty()) {
        GTEST_SKIP() << "pcl-tools is not installed";
    }
    // 12 columns by 10 rows give 120 vertices, and the 11 by 9 cells between them give 198
    // triangles, so there is real data after the vertices that could be mistaken for more of them.
    constexpr int COLUMNS = 12, ROWS = 10, VERTICES = COLUMNS * ROWS;
    std::string obj;
    std::vector<std::array<float, 3>> vertices;
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLUMNS; ++c) {
            // Steps of 1/2, 1/4 and 1/8 are exact in binary and in %g, so the read vertices can be
            // compared for equality after the trip through OBJ and PLY.
            const std::array<float, 3> v = {float(c) * 0.5f, float(r) * 0.25f, float((r * c) % 5) * 0.125f};
            vertices.push_back(v);
            char line[64];
            std::snprintf(line, sizeof(line), "v %g %g %g\n", v[0], v[1], v[2]);
            obj += line;
        }
    }
    for (int r = 0; r + 1 < ROWS; ++r) {
        for (int c = 0; c + 1 < COLUMNS; ++c) {
            // OBJ numbers vertices from 1. The first cell has a = 1, b = 2, d = 13 and e = 14, and
            // is cut along a-e into the triangles 1 2 14 and 1 14 13.
            const int a = r * COLUMNS + c + 1, b = a + 1, d = a + COLUMNS, e = d + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(e) + "\n";
            obj += "f " + std::to_string(a) + " " + std::to_string(e) + " " + std::to_string(d) + "\n";
        }
    }
    std::sort(vertices.begin(), vertices.end());
    const std::string source = folder.write("grid.obj", obj);
    const std::string text = folder.file("text.ply"), little = folder.file("little.ply"), big = folder.file("big.ply");
    ASSERT_TRUE(pointcloudtest::runQuiet(obj2ply + " -format 1 " + source + " " + text));
    ASSERT_TRUE(pointcloudtest::runQuiet(obj2ply + " -format 0 " + source + " " + little));
    // pcl_ply2ply answers 1 even when it wrote the file.
    pointcloudtest::runQuiet(ply2ply + " --format=binary_big_endian " + little + " " + big);
    streamingtest::CacheHome cache;
    for (const std::string& path : {text, little, big}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string element = "element vertex " + std::to_string(VERTICES) + "\n";
        // This search also stands in for the exit code ignored above: if the converter wrote
        // nothing, the text is empty and the test stops here.
        const size_t at = bytes.find(element);
        ASSERT_NE(at, std::string::npos);
        ASSERT_NE(bytes.find("element face"), std::string::npos);
        // Turns "element vertex 120" into "element vertex 240" and leaves the bytes after the
        // header as they were, so the faces now sit where vertices 121 to 240 are promised.
        bytes.replace(at, element.size(), "element vertex " + std::to_string(2 * VERTICES) + "\n");
        // write takes a name inside the folder, so the directory part is cut off. The changed file
        // replaces the one the loop is about to open.
        folder.write(path.substr(path.rfind('/') + 1), bytes);

        LogCapture log;
        PointCloud* cloud = create(path);
        ASSERT_NE(cloud, nullptr);
        std::vector<std::array<float, 3>> read;
        // The little-endian file streams and the other two are read whole. The branch asks the
        // node which it got, and both sides fill the same list for one shared comparison.
        if (dynamic_cast<Tulm::PointCloudImplStreamingGrid*>(cloud->getImplementation())) {
            ASSERT_TRUE(streamingtest::converted(path));
            size_t files = 0;
            bool whole = false;
            for (const auto& p : streamingtest::publishedPoints(path, files, whole)) {
                read.push_back({p.x, p.y, p.z});
            }
        } else {
            for (const auto& p : allPoints(*cloud)) {
                read.push_back({p.x, p.y, p.z});
            }
        }
        EXPECT_TRUE(cloud->isLoaded());
        std::sort(read.begin(), read.end());
        EXPECT_EQ(read, vertices);
        bool warned = false;
        for (const std::string& line : log.take()) {
            // One single warning has to name the path, the 120 vertices found and the 240
            // promised. The second number is matched without a space after it because it may end
            // the line.
            if (line.rfind("[WARN] ", 0) == 0) {
                warned = warned || (line.find(path) != std::string::npos &&
                                    line.find(" " + std::to_string(VERTICES) + " ") != std::string::npos &&
                                    line.find(" " + std::to_string(2 * VERTICES)) != std::string::npos);
            }
        }
        EXPECT_TRUE(warned);
        cloud->destroy();
    }
}

// Three slabs (4 x 2 x 1) of 20,000 points straight ahead of a camera at the origin looking down -z: near (z -10),
// middle (z -30) and far (z -50).
class PointCloudGridView : public ::testing::Test {
protected:
    // Builds a scene whose visible set can be worked out by hand. The fixed seed gives the same
    // points in each run, so the counts in the tests below are repeatable.
    void SetUp() override {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::string text;
        for (float z : {-10.0f, -30.0f, -50.0f}) {
            for (int i = 0; i < 20000; ++i) {
                char line[96];
                // x runs from -2 to 2, y from 0 to 2, and z reaches one unit behind the slab's
                // front face.
                std::snprintf(line, sizeof(line), "%.6f %.6f %.6f\n", 4.0f * unit(random) - 2.0f, 2.0f * unit(random),
                              z - unit(random));
                text += line;
            }
        }
        path = folder.write("slabs.pcd", pcdHeader("x y z", "4 4 4", "F F F", 60000, "ascii") + text);
        cloud = PointCloud::create(sharedContext(), path.c_str());
        ASSERT_NE(cloud, nullptr);
        grid = dynamic_cast<PointCloudImplAsciiGrid*>(cloud->getImplementation());
        ASSERT_NE(grid, nullptr);
        screen = new Tulm::Screen(sharedContext());
        screen->setViewport(0, 0, 64, 64);
        // At the near distance 0.1 the view reaches 0.1 to each side, a 90 degree view. At z = -10
        // it is therefore 10 wide on either side, and the slabs, at most 2 from the axis, are
        // wholly inside.
        screen->getCamera()->setCustomProjection(mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 1000.0), 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(mat4());
        cloud->setParent(screen->getScene()->getRoot());
        // Equal to the points of one slab and a third of the 60,000 in the file. The scaling and
        // nearest-first tests both depend on this ratio.
        cloud->visibility.pointBudget = 20000;
    }
    // The pointers are checked because a failed ASSERT leaves SetUp early, and TearDown still
    // runs. The cloud goes first, as it hangs in the scene of the screen.
    void TearDown() override {
        if (cloud) {
            cloud->destroy();
        }
        if (screen) {
            sharedContext()->destroy(screen);
        }
    }
    // Stands for one frame of the application. Tests change the camera or the settings, call this,
    // and then read the grid. It drives the fixture's own cloud, so a clone needs its own endFrame
    // call.
    void frame() {
        cloud->endFrame();
        screen->prepare();
    }
    // The slab (0 near, 1 middle, 2 far) a chunk lies in.
    static int slabOf(const Tulm::PointCloudChunk* chunk) { return int(std::lround((-chunk->center.z - 10.0) / 20)); }

    TempFolder folder;
    std::string path;
    PointCloud* cloud = nullptr;
    PointCloudImplAsciiGrid* grid = nullptr;
    Tulm::Screen* screen = nullptr;
};

TEST_F(PointCloudGridView, ScalingToTheBudgetThinsEveryVisibleChunkEvenly) {
    ASSERT_GT(grid->chunks().size(), 3u);
    frame();
    uint64_t sent = 0;
    for (const auto& entry : grid->copiedEntries()) {
        // The share is 20000 / 60000, cut down to a whole number: a chunk of 100 points draws 33.
        // Rounding down keeps the sum within the budget, at a cost of less than one point per
        // chunk.
        EXPECT_EQ(entry.drawCount, uint32_t(20000.0f / 60000.0f * float(entry.chunk->pointCount)));
        sent += entry.drawCount;
    }
    // The whole scene is in view, so no chunk may be missing from the entries. The lower bound
    // below leaves room for nine points lost to rounding.
    EXPECT_EQ(grid->copiedEntries().size(), grid->chunks().size());
    EXPECT_EQ(grid->uploadedPoints(), sent);
    EXPECT_LE(sent, 20000u);
    EXPECT_GT(sent, 19990u);
    auto& rm = *sharedContext()->getRenderableManager();
    EXPECT_TRUE(rm.hasComponent(cloud->getEntity()));
}

// With scaling off, chunks are taken in order of distance until the budget is used up, so density
// stays full nearby and the far slabs get nothing.
TEST_F(PointCloudGridView, WithoutScalingTheNearestChunksFillTheBudget) {
    cloud->visibility.scaleToBudget = false;
    frame();
    const auto& copied = grid->copiedEntries();
    ASSERT_FALSE(copied.empty());
    uint64_t sent = 0;
    for (size_t i = 0; i < copied.size(); ++i) {
        // The near slab alone holds the 20,000 points of the budget. A chunk centre near z = -10.5
        // gives (10.5 - 10) / 20 = 0.025, which rounds to slab 0; the middle slab gives about
        // 1.025, slab 1.
        EXPECT_EQ(slabOf(copied[i].chunk), 0) << i;
        if (i > 0) {
            EXPECT_LE(copied[i - 1].distance, copied[i].distance);
        }
        // Whole chunks, except the one that fills the budget.
        if (i + 1 < copied.size()) {
            EXPECT_EQ(copied[i].drawCount, copied[i].chunk->pointCount);
        }
        sent += copied[i].drawCount;
    }
    EXPECT_EQ(sent, 20000u);
    EXPECT_EQ(grid->uploadedPoints(), 20000u);
}

TEST_F(PointCloudGridView, AStillCameraUploadsNothingAndAMovedOneStartsOver) {
    frame();
    // A running total and not a figure per frame: after the camera turns away below, the uploaded
    // points fall to 0 while this number stays the same.
    const uint64_t bytes = grid->uploadedBytes();
    const uint32_t checksum = cloud->contentChecksum(0);
    EXPECT_GT(bytes, 0u);
    frame();
    frame();
    EXPECT_EQ(grid->uploadedBytes(), bytes);
    EXPECT_EQ(cloud->contentChecksum(0), checksum);

    // Turned around: nothing is ahead any more.
    screen->getCamera()->setModelMatrix(mat4::rotation(M_PI, double3(0, 1, 0)));
    frame();
    EXPECT_EQ(grid->uploadedPoints(), 0u);
    EXPECT_EQ(grid->uploadedBytes(), bytes);

    // Back, with the height range above the slabs: nothing passes the clip range.
    screen->getCamera()->setModelMatrix(mat4());
    // The slabs reach from y = 0 to 2, so 5 to 6 misses them. The later offset of -5 makes the
    // range 0 to 1, which meets their lower half, about 30,000 points and still more than the
    // budget.
    cloud->display.clipRangeY = {5.0f, 6.0f};
    frame();
    EXPECT_EQ(grid->uploadedPoints(), 0u);
    // The offset brings the slabs back into the range.
    cloud->display.rangeOffset = {0.0f, -5.0f, 0.0f};
    frame();
    EXPECT_GT(grid->uploadedPoints(), 19990u);
}

TEST_F(PointCloudGridView, ACloneShowsTheSamePointsWithItsOwnBuffers) {
    PointCloud* clone = cloud->clone();
    clone->setParent(screen->getScene()->getRoot());
    auto* other = dynamic_cast<PointCloudImplAsciiGrid*>(clone->getImplementation());
    ASSERT_NE(other, nullptr);
    // Comparing addresses shows that the chunks are shared and not copied, so a clone costs no
    // second copy of the points in memory.
    EXPECT_EQ(&other->chunks(), &grid->chunks());
    // frame() ends the frame of the fixture's cloud alone, so the clone's is ended here, before
    // the screen is prepared for both.
    clone->endFrame();
    frame();
    EXPECT_EQ(other->uploadedPoints(), grid->uploadedPoints());
    EXPECT_EQ(other->uploadedBytes(), grid->uploadedBytes());
    EXPECT_NE(*clone->renderables(), *cloud->renderables());
    clone->destroy();
}

TEST_F(PointCloudGridView, CellBoxesGoIntoTheScenesDrawList) {
    Tulm::Node* drawList = screen->getScene()->getDrawList();
    ASSERT_NE(drawList, nullptr);
    frame();
    // The reference checksum is taken after a frame without boxes. With no points uploaded in the
    // later frame, the changed checksum shows that the boxes do not depend on chunks being
    // selected.
    const uint32_t without = drawList->contentChecksum(0);
    cloud->visibility.showCellBoxes = true;
    // Turned away: the boxes of chunks out of view are drawn too.
    screen->getCamera()->setModelMatrix(mat4::rotation(M_PI, double3(0, 1, 0)));
    frame();
    EXPECT_EQ(grid->uploadedPoints(), 0u);
    EXPECT_NE(drawList->contentChecksum(0), without);
}

// A new budget must take effect with a still camera, which otherwise uploads nothing. At 1000 of
// 60,000 points the rounding may again cost up to nine points.
TEST_F(PointCloudGridView, ChangingTheBudgetRebuildsTheBuffers) {
    frame();
    cloud->visibility.pointBudget = 1000;
    frame();
    EXPECT_LE(grid->uploadedPoints(), 1000u);
    EXPECT_GT(grid->uploadedPoints(), 990u);
    // A budget of zero is a valid setting: the cloud's entity then loses its renderable component
    // instead of keeping an empty one.
    cloud->visibility.pointBudget = 0;
    frame();
    EXPECT_EQ(grid->uploadedPoints(), 0u);
    auto& rm = *sharedContext()->getRenderableManager();
    EXPECT_FALSE(rm.hasComponent(cloud->getEntity()));
}

} // namespace
