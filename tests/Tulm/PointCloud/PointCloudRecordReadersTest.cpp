// The header step of the conversion, the typed record readers and the grid cell boxes.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudBounds.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::append;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Information = Header::Information;

namespace {

// Makes the header alone, without TYPE or COUNT lines. The caller appends the data, so the two can
// be made to disagree.
std::string pcdBinary(const std::string& fields, const std::string& sizes, uint64_t points) {
    return "VERSION 0.7\nFIELDS " + fields + "\nSIZE " + sizes + "\nWIDTH " + std::to_string(points) +
           "\nHEIGHT 1\nPOINTS " + std::to_string(points) + "\nDATA binary\n";
}

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Value i of axis a of point p, exact in float.
double coordinate(uint64_t p, int a) {
    // The values are multiples of 0.25: point 0 starts at -100 and axis 2 of point 1 is -98.75.
    // They grow with p on each axis, so the first and last points are the corners of the bounding
    // box.
    return (double(p) * 3 + a) * 0.25 - 100.0;
}

// The gaps are in bytes: front lies before the coordinates, middle between them and the colour,
// back after the colour. A colour of 0 means the record has none.
struct LayoutCase {
    bool doubles;
    uint16_t front, middle, color, back;
};

} // namespace

TEST(PointCloudRecordReaders, EveryLayoutReadsItsRecords) {
    // Floats and doubles with 0 to 4 colour bytes, packed and with gaps. The widest record is the
    // last: 24 bytes of coordinates, 12 of gap and 4 of colour make 40.
    const LayoutCase cases[] = {
        {false, 0, 0, 0, 0}, {false, 0, 0, 3, 0}, {false, 0, 0, 4, 0}, {false, 0, 0, 1, 0}, {false, 4, 0, 4, 0},
        {false, 0, 4, 4, 0}, {false, 0, 0, 3, 2}, {false, 2, 3, 0, 0}, {true, 0, 0, 0, 0},  {true, 0, 0, 3, 0},
        {true, 0, 0, 4, 0},  {true, 0, 0, 2, 0},  {true, 1, 2, 3, 4},  {true, 0, 12, 4, 0},
    };
    TempFolder folder;
    const uint64_t count = 5000; // more than one read block for the wide layouts
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.doubles ? "double" : "float") << " front " << c.front << " middle "
                                        << c.middle << " colour " << c.color << " back " << c.back);
        std::string bytes = "head:"; // the records start at 5
        for (uint64_t p = 0; p < count; ++p) {
            // Each gap has its own filler byte, so a reader that is off by a few bytes returns
            // values that don't match.
            bytes.append(c.front, '\x55');
            for (int a = 0; a < 3; ++a) {
                if (c.doubles) {
                    append(bytes, coordinate(p, a));
                } else {
                    append(bytes, float(coordinate(p, a)));
                }
            }
            bytes.append(c.middle, '\x66');
            for (uint16_t k = 0; k < c.color; ++k) {
                // The tens tell the channel and the units follow the point: channel 2 of point 8
                // is 30 + 1 = 31. Swapped channels or shifted records therefore show.
                bytes.push_back(static_cast<char>(10 * (k + 1) + p % 7));
            }
            bytes.append(c.back, '\x77');
        }
        const std::string path = folder.write("records.bin", bytes);
        Information info;
        info.xBytes = info.yBytes = info.zBytes = c.doubles ? 8 : 4;
        info.colorBytes = c.color;
        // These are the widths of the gaps, not positions in the record. A position follows from
        // the sum of what comes before it.
        info.offset = {c.front, c.middle, c.back};
        BoundsReader bounds;
        PointReader points;
        ASSERT_TRUE(chooseReaders(info, bounds, points));
        // Checks that the file built here and the header agree on the record width. For gaps 1, 2
        // and 4 around doubles and three colour bytes that is 1 + 24 + 2 + 3 + 4 = 34.
        ASSERT_EQ(bytes.size(), 5 + count * info.stride());

        const auto read = points(path.c_str(), count, 5, static_cast<int16_t>(c.color), info.offset);
        ASSERT_TRUE(read);
        // Samples 11 points, from 0 to 4990. 499 leaves 2 when divided by 7, so the expected
        // colour changes from one sample to the next.
        for (uint64_t p = 0; p < count; p += 499) {
            EXPECT_EQ(read[p].x, float(coordinate(p, 0)));
            EXPECT_EQ(read[p].y, float(coordinate(p, 1)));
            EXPECT_EQ(read[p].z, float(coordinate(p, 2)));
            for (int k = 0; k < 4; ++k) {
                // Channels the file doesn't hold must read as 255: a three-byte colour comes out
                // opaque and a record without colour comes out white.
                EXPECT_EQ(read[p].color[k], k < c.color ? 10 * (k + 1) + p % 7 : 0xFF) << "point " << p;
            }
        }
        // The result is the pair of lowest and highest corner, which here are point 0 and point
        // 4999.
        const auto box = bounds(path.c_str(), count, 5, static_cast<int16_t>(c.color), info.offset);
        EXPECT_EQ(box.first,
                  filament::math::float3(float(coordinate(0, 0)), float(coordinate(0, 1)), float(coordinate(0, 2))));
        EXPECT_EQ(box.second, filament::math::float3(float(coordinate(count - 1, 0)), float(coordinate(count - 1, 1)),
                                                     float(coordinate(count - 1, 2))));
        // A run that starts inside the file but would end past it is refused, not read.
        LogCapture log;
        // Starting one byte late puts the end of the last record one byte past the end of the
        // file, the smallest possible overrun.
        EXPECT_FALSE(points(path.c_str(), count, 6, static_cast<int16_t>(c.color), info.offset));
        // One record too many is refused as well. The bounds reader has no null result, so a
        // failure shows as a box of zeros.
        EXPECT_EQ(bounds(path.c_str(), count + 1, 5, static_cast<int16_t>(c.color), info.offset).second,
                  filament::math::float3(0.0f));
        EXPECT_TRUE(log.contains("run past the end of the file"));
    }
}

TEST(PointCloudRecordReaders, ChooseReadersRefusesLayoutsWithoutAReader) {
    // Coordinates must share one width of 4 or 8 bytes, and the colour may have at most 4. The
    // rows break this with two-byte, mixed and missing coordinates and with colours of 5 and 12
    // bytes.
    const struct {
        uint16_t x, y, z, color;
    } refused[] = {{2, 2, 2, 0}, {4, 4, 8, 0}, {8, 8, 4, 4}, {4, 4, 4, 5}, {4, 4, 4, 12}, {0, 0, 0, 0}};
    for (const auto& r : refused) {
        Information info;
        info.xBytes = r.x;
        info.yBytes = r.y;
        info.zBytes = r.z;
        info.colorBytes = r.color;
        BoundsReader bounds;
        PointReader points;
        EXPECT_FALSE(chooseReaders(info, bounds, points)) << r.x << r.y << r.z << " " << r.color;
        // A refused layout must leave both readers empty, so a caller can't go on to call one
        // picked for another layout.
        EXPECT_FALSE(bounds);
        EXPECT_FALSE(points);
    }
}

TEST(PointCloudRecordReaders, NoRecordsAndUnopenableFiles) {
    TempFolder folder;
    const std::string path = folder.write("empty.bin", "");
    Information info;
    info.xBytes = info.yBytes = info.zBytes = 4;
    BoundsReader bounds;
    PointReader points;
    ASSERT_TRUE(chooseReaders(info, bounds, points));
    // With no records the box stays turned inside out, its lowest corner above its highest.
    // Merging it into another box by minimum and maximum changes nothing there.
    const auto box = bounds(path.c_str(), 0, 0, 0, {});
    EXPECT_EQ(box.first, filament::math::float3(FLT_MAX));
    EXPECT_EQ(box.second, filament::math::float3(-FLT_MAX));
    // Zero points is a success, not a failure: the result is not null although it holds nothing.
    EXPECT_TRUE(points(path.c_str(), 0, 0, 0, {}));

    LogCapture log;
    const std::string missing = folder.file("missing.bin");
    EXPECT_FALSE(points(missing.c_str(), 1, 0, 0, {}));
    const auto none = bounds(missing.c_str(), 1, 0, 0, {});
    // A file that can't be opened gives zeros, which sets it apart from the inverted box of an
    // empty one.
    EXPECT_EQ(none.first, filament::math::float3(0.0f));
    EXPECT_EQ(none.second, filament::math::float3(0.0f));
}

TEST(PointCloudRecordReaders, ReadInformationTrimsToWholeRecords) {
    TempFolder folder;
    // Four fields of 4 bytes make a record of 16 bytes, on which the sizes in the table rest.
    const std::string header = pcdBinary("x y z rgb", "4 4 4 4", 1000);
    const struct {
        const char* name;
        std::string header;
        size_t dataBytes;
        uint64_t points;
        uint64_t dataLength;
    } cases[] = {
        {"a partial record at the end", header, 16 * 1000 + 7, 1000, 16000},
        {"whole records keep the header's count", pcdBinary("x y z rgb", "4 4 4 4", 500), 16000, 500, 8000},
        {"trailing bytes never raise the count", pcdBinary("x y z rgb", "4 4 4 4", 500), 16000 + 9, 500, 8000},
    };
    // The first row has 16007 bytes, so 1000 records and 7 bytes left over. The other two have
    // room for 1000 records but a header that says 500, and the header's count wins: 500 * 16 =
    // 8000.
    for (const auto& c : cases) {
        const std::string path = folder.write("trim.pcd", c.header + std::string(c.dataBytes, '\0'));
        Information info;
        ASSERT_EQ(readInformation(path.c_str(), info), READ_OK) << c.name;
        EXPECT_EQ(info.pointCount, c.points) << c.name;
        EXPECT_EQ(info.dataBegin, c.header.size()) << c.name;
        // The end of the data is pulled back to the last record that counts, so the leftover bytes
        // lie outside the range.
        EXPECT_EQ(info.dataEnd - info.dataBegin, c.dataLength) << c.name;
    }

    LogCapture log;
    Information info;
    // The extension decides before the content is looked at: this header is a valid PCD one. The
    // match is case-sensitive, which is why cloud.PCD is refused below.
    EXPECT_EQ(readInformation(folder.write("cloud.txt", header).c_str(), info), READ_UNSUPPORTED_EXTENSION);
    EXPECT_EQ(readInformation(folder.write("bad.pcd", "VERSION 0.1\n").c_str(), info), READ_PCD_REJECTED);
    EXPECT_EQ(readInformation(folder.write("bad.ply", "ply\nend_header\n").c_str(), info), READ_PLY_REJECTED);
    EXPECT_EQ(readInformation(folder.write("cloud.PCD", header).c_str(), info), READ_UNSUPPORTED_EXTENSION);
}

// Files made to break a reader: each must fail with a FATAL line, without reading past the data and without
// allocating more than the file could hold.
TEST(PointCloudRecordReaders, HostileFilesFailWithAFatalLine) {
    TempFolder folder;
    std::string millionFields = "VERSION 0.7\nFIELDS x y z";
    std::string millionSizes = "\nSIZE 4 4 4";
    // The names and sizes grow together, so the two lists agree in length and their size alone is
    // what is being tested.
    for (int i = 0; i < 1000000; ++i) {
        millionFields += " f";
        millionSizes += " 4";
    }
    std::string millionProperties = "ply\nformat binary_little_endian 1.0\nelement vertex 1\n"
                                    "property float x\nproperty float y\nproperty float z\n";
    // With the three coordinates this declares a record of 4,000,012 bytes, far above the limit of
    // 65535.
    for (int i = 0; i < 1000000; ++i) {
        millionProperties += "property float f\n";
    }
    // A record of 12 bytes times 2^63 is a multiple of 2^64, so the product wraps to 0 in 64 bits.
    // A plain multiplication would find that these points fit into any file.
    const std::string huge = "9223372036854775808"; // 2^63
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"POINTS 2^63, binary", "a.pcd",
         "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nWIDTH " + huge + "\nHEIGHT 1\nPOINTS " + huge + "\nDATA binary\n" +
             std::string(120, '\0'),
         "points do not fit in the data"},
        {"POINTS 2^63, ascii", "b.pcd",
         "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nPOINTS " + huge + "\nDATA ascii\n1 2 3\n",
         "points do not fit in the data"},
        {"POINTS 2^63, compressed", "c.pcd",
         "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nPOINTS " + huge + "\nDATA binary_compressed\n" +
             std::string(64, '\x01'),
         "points do not fit in the data"},
        {"vertex count 2^63", "d.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex " + huge +
             "\nproperty float x\nproperty float y\nproperty float z\nend_header\n" + std::string(120, '\0'),
         "points do not fit in the data"},
        {"SIZE 0", "e.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 0 0 0\nPOINTS 1\nDATA binary\n",
         "SIZE must be at least 1"},
        {"a million fields", "f.pcd", millionFields + millionSizes + "\nPOINTS 1\nDATA binary\n",
         "DATA '' does not support."},
        {"more fields than a line holds", "f2.pcd",
         "VERSION 0.7\nFIELDS x y z" + repeat(" f", 22) + "\nSIZE 4 4 4" + repeat(" 4", 22) +
             "\nPOINTS 1\nDATA binary\n" + std::string(100, '\0'),
         "too many values on one line"},
        {"a million properties", "g.ply", millionProperties + "end_header\n" + std::string(64, '\0'),
         "record wider than 65535 bytes"},
        {"no end of the header", "h.pcd", "VERSION 0.7\nFIELDS x y z " + std::string(3000000, 'x'),
         "DATA '' does not support."},
        {"no end_header", "i.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
         "property float z\n" +
             std::string(24, '\x01'),
         "no end_header"},
        {"cut binary data", "j.pcd",
         "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nPOINTS 1000\nDATA binary\n" + std::string(16 * 500, '\0'),
         "points do not fit in the data"},
        {"cut binary vertices", "k.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n" +
             std::string(12 * 999, '\0'),
         "points do not fit in the data"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.write(c.file, c.bytes);
        LogCapture log;
        Information info;
        // The rows mix PCD and PLY, whose rejection codes differ, so it is enough that the result
        // isn't READ_OK.
        EXPECT_NE(readInformation(path.c_str(), info), READ_OK) << c.name;
        const auto lines = log.take();
        bool fatal = false, expected = false;
        for (const std::string& line : lines) {
            fatal = fatal || line.rfind("[FATAL] ", 0) == 0;
            // The expected text may be on a different line from the FATAL mark, so the two are
            // looked for separately and both must turn up.
            expected = expected || line.find(c.message) != std::string::npos;
            // A line about memory would mean that a size from the header had reached an allocation
            // before it was checked.
            EXPECT_EQ(line.find("no memory"), std::string::npos) << c.name;
        }
        EXPECT_TRUE(fatal && expected) << c.name << ": " << testing::PrintToString(lines);
    }

    // What the readers are asked for is checked against the file before anything is allocated.
    const std::string small = folder.write("small.bin", std::string(64, '\0'));
    Information info;
    info.xBytes = info.yBytes = info.zBytes = 4;
    info.colorBytes = 4;
    BoundsReader bounds;
    PointReader points;
    ASSERT_TRUE(chooseReaders(info, bounds, points));
    LogCapture log;
    // 2^62 records of 16 bytes wrap to 0 in 64 bits, so the count has to be checked without
    // trusting the product.
    EXPECT_FALSE(points(small.c_str(), uint64_t(1) << 62, 0, 4, {}));
    // The start is the largest 64-bit value. Adding one record of 16 bytes wraps to 15, which
    // would look like a place inside the file.
    EXPECT_FALSE(points(small.c_str(), 1, ~uint64_t(0), 4, {}));
    // The limit itself is allowed: four records end exactly at the last byte.
    EXPECT_TRUE(points(small.c_str(), 4, 0, 4, {}));
    EXPECT_FALSE(points(small.c_str(), 1, 0, 5, {})); // a colour wider than a point's colour field
    EXPECT_FALSE(log.contains("no memory"));
}

TEST(PointCloudRecordReaders, AFifoIsRefusedWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = folder.file("cloud.pcd");
    // Opening a FIFO for reading normally waits for a writer, and here there is none, so a reader
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A second FIFO is needed because the extension picks the parser, and both parsers must refuse
    // it.
    const std::string plyFifo = folder.file("cloud.ply");
    ASSERT_EQ(::mkfifo(plyFifo.c_str(), 0600), 0);
    LogCapture log;
    Information info;
    EXPECT_EQ(readInformation(fifo.c_str(), info), READ_PCD_REJECTED);
    EXPECT_EQ(readInformation(plyFifo.c_str(), info), READ_PLY_REJECTED);
    // The header step has failed and gives no layout, so the widths are set by hand to reach the
    // readers themselves.
    info.xBytes = info.yBytes = info.zBytes = 4;
    BoundsReader bounds;
    PointReader points;
    ASSERT_TRUE(chooseReaders(info, bounds, points));
    EXPECT_FALSE(points(fifo.c_str(), 1, 0, 0, {}));
    EXPECT_EQ(bounds(fifo.c_str(), 1, 0, 0, {}).first, filament::math::float3(0.0f));
    const auto lines = log.take();
    // Without this, the loop below would pass on an empty log.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("[FATAL] ", 0), 0u) << line;
        EXPECT_NE(line.find("not a regular file"), std::string::npos) << line;
    }
}

TEST(PointCloudRecordReaders, CellBoundsOfGridKeys) {
    Tulm::PointCloudBounds grid;
    grid.bUnit = {2.0f, 2.0f, 2.0f};
    grid.sections = {4, 4, 4};
    // The result is the centre followed by the half extents. Cell 0 with edges of 2 spans 0 to 2
    // on each axis, so both are 1.
    EXPECT_EQ(cellBounds(0, grid), (std::array<double, 6>{1, 1, 1, 1, 1, 1}));
    grid.bMin = {-10.0f, 0.5f, 100.0f};
    // The key packs the cell indices in 10 bits each: x lowest, y from bit 10, z from bit 20. This
    // one stands for cell 3, 1, 4.
    const uint32_t key = 3 + (1u << 10) + (4u << 20); // z index equals its count
    // On x the cell spans -10 + 3 * 2 = -4 to -2, with centre -3. On y it spans 2.5 to 4.5, with
    // centre 3.5. On z it starts at 100 + 4 * 2 = 108, where the grid ends, so it is flat: centre
    // 108 and half extent 0.
    EXPECT_EQ(cellBounds(key, grid), (std::array<double, 6>{-3, 3.5, 108, 1, 1, 0}));
}

// Damaged copies of valid files (bytes changed, lines cut, the file cut short): nothing crashes, and whatever the
// header step accepts, the readers read within the file or refuse.
TEST(PointCloudRecordReaders, DamagedFilesNeverReadOutsideTheFile) {
    // A record takes 12 bytes of coordinates, 2 * 2 of the field named _ and 4 of colour, so 20
    // bytes for each of the 20 points.
    std::string pcd = "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z _ rgb\nSIZE 4 4 4 2 4\nTYPE F F F U U\n"
                      "COUNT 1 1 1 2 1\nWIDTH 20\nHEIGHT 1\nPOINTS 20\nDATA binary\n" +
                      std::string(20 * 20, '\x3f');
    // Three doubles, one float and three colour bytes make the 31 bytes of a vertex.
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 20\nproperty double x\n"
                      "property double y\nproperty double z\nproperty float nx\nproperty uchar red\n"
                      "property uchar green\nproperty uchar blue\nend_header\n" +
                      std::string(20 * 31, '\x40');
    TempFolder folder;
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(5);
    LogCapture log; // the damaged files log a lot
    for (int round = 0; round < 3000; ++round) {
        const bool isPly = round % 2 == 1;
        std::string bytes = isPly ? ply : pcd;
        // Found in the undamaged text, so it marks where the last header line begins however the
        // copy is changed afterwards.
        const size_t header = bytes.find(isPly ? "end_header" : "DATA");
        for (int change = 0, changes = 1 + rng() % 3; change < changes; ++change) {
            // An earlier change may have cut the file to nothing, and a remainder by zero must not
            // be computed.
            if (bytes.empty()) {
                break;
            }
            // The changes stay in the header and its last line, where they matter to the parser:
            // "DATA binary" with its newline is exactly 12 characters. The smaller bound applies
            // once the copy has become shorter than that.
            const size_t at = rng() % std::min(bytes.size(), header + 12);
            switch (rng() % 4) {
            case 0:
                bytes[at] = static_cast<char>(rng());
                break;
            case 1:
                // Digits alter counts and sizes, while a blank, a newline or a minus sign splits
                // or spoils values. This gives headers that still parse but say something else.
                bytes[at] = "0123456789 \n-"[rng() % 13];
                break;
            case 2:
                // Removes up to 7 bytes. erase stops at the end of the string by itself, so a
                // position near the end is fine.
                bytes.erase(at, rng() % 8);
                break;
            default:
                bytes.resize(std::min(bytes.size(), size_t(rng() % (bytes.size() + 1))));
                break;
            }
        }
        const std::string path = folder.write(isPly ? "damaged.ply" : "damaged.pcd", bytes);
        // The answer doesn't matter for a damaged file. The call just has to return.
        detect(path.c_str());
        Information info;
        // Refusing a damaged file is a good outcome, so the round ends here. The checks below are
        // for headers that were accepted.
        if (readInformation(path.c_str(), info) != READ_OK) {
            continue;
        }
        ASSERT_LE(info.dataBegin, bytes.size());
        ASSERT_LE(info.dataEnd, bytes.size());
        if (info.dataFormat == BINARY) {
            // This holds for plain binary alone, because text and compressed data have no fixed
            // number of bytes per point in the file.
            ASSERT_LE(info.pointCount * info.stride(), info.dataEnd - info.dataBegin);
        }
        BoundsReader bounds;
        PointReader points;
        if (chooseReaders(info, bounds, points)) {
            const auto read =
                points(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
            // Once a binary header is accepted, its records must be readable. Damage can also turn
            // the format into another one, whose data needn't fit the record layout, and then a
            // null result is allowed.
            EXPECT_TRUE(read || info.dataFormat != BINARY) << round;
            // Run for the same range as the point reader. The box isn't compared, since the
            // damaged values have no known corners.
            bounds(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
        }
    }
}
