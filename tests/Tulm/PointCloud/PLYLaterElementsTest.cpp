// Where the vertex records of a binary PLY end when other elements follow them: a header that promises more
// vertices than the data holds is read to the last whole vertex before the other elements' records (with a
// warning naming the file and the counts), or refused when none is whole; another element's records are never
// taken for vertices.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/PointCloudRecordReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;

namespace {

template <typename T> void put(std::string& bytes, T value, bool big) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (big) {
        std::reverse(raw, raw + sizeof(T));
    }
    bytes.append(raw, sizeof(T));
}

struct Ply {
    Ply(uint64_t declared, uint64_t vertices, uint64_t faces = 0)
        : declared(declared), vertices(vertices), faces(faces), facesDeclared(faces) {}
    Ply& bigEndian() {
        big = true;
        return *this;
    }
    Ply& withCamera() {
        camera = true;
        return *this;
    }
    Ply& withEdges() {
        edges = true;
        return *this;
    }
    Ply& then(const std::string& bytes) {
        trailing = bytes;
        return *this;
    }

    bool big = false;
    uint64_t declared = 0;
    uint64_t vertices = 0;
    // Triangles over the vertices, as "property list uchar int vertex_indices".
    uint64_t faces = 0;
    uint64_t facesDeclared = 0;
    // One record of PCL's camera element (12 floats and 2 ints) after the vertices.
    bool camera = false;
    // A second list element (edges as lists) after the faces.
    bool edges = false;
    // A face element before the vertices.
    bool faceFirst = false;
    std::string trailing;

    std::string bytes() const {
        std::string h = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") + " 1.0\n";
        const std::string faceElement =
            "element face " + std::to_string(facesDeclared) + "\nproperty list uchar int vertex_indices\n";
        if (faceFirst) {
            h += faceElement;
        }
        h += "element vertex " + std::to_string(declared) + "\nproperty float x\nproperty float y\nproperty float z\n";
        if (camera) {
            h += "element camera 1\n";
            for (const char* name : {"view_px", "view_py", "view_pz", "x_axisx", "x_axisy", "x_axisz", "y_axisx",
                                     "y_axisy", "y_axisz", "z_axisx", "z_axisy", "z_axisz"}) {
                h += std::string("property float ") + name + "\n";
            }
            h += "property int viewportx\nproperty int viewporty\n";
        }
        if (!faceFirst && facesDeclared) {
            h += faceElement;
        }
        if (edges) {
            h += "element edge " + std::to_string(faces) + "\nproperty list ushort int vertex_pair\n";
        }
        h += "end_header\n";
        std::string data;
        for (uint64_t i = 0; i < vertices; ++i) {
            put(data, float(i), big);
            put(data, float(i % 7), big);
            put(data, float(i % 5) + 0.5f, big);
        }
        if (camera) {
            for (int k = 0; k < 12; ++k) {
                put(data, float(k), big);
            }
            put(data, int32_t(640), big);
            put(data, int32_t(480), big);
        }
        for (uint64_t f = 0; f < faces; ++f) {
            data.push_back(char(3));
            for (uint64_t k = 0; k < 3; ++k) {
                put(data, int32_t((f + k) % std::max<uint64_t>(vertices, 1)), big);
            }
        }
        if (edges) {
            for (uint64_t f = 0; f < faces; ++f) {
                put(data, uint16_t(2), big);
                put(data, int32_t(f), big);
                put(data, int32_t(f + 1), big);
            }
        }
        return h + data + trailing;
    }
};

} // namespace

TEST(PLYLaterElements, TheVerticesEndWhereTheOtherElementsRecordsBegin) {
    const struct Case {
        const char* name;
        Ply ply;
        // The vertices read, or -1 for a refused file.
        int64_t read;
        bool warned;
    } cases[] = {
        {"camera after the vertices", Ply(40, 40).withCamera(), 40, false},
        {"camera, twice the vertices promised", Ply(80, 40).withCamera(), 40, true},
        {"faces after the vertices", Ply(40, 40, 60), 40, false},
        {"faces, twice the vertices promised", Ply(80, 40, 60), 40, true},
        {"few faces, twice the vertices promised", Ply(80, 40, 3), 40, true},
        {"big-endian faces, twice the vertices promised", Ply(80, 40, 60).bigEndian(), 40, true},
        {"faces and a trailing line break", Ply(40, 40, 60).then("\n"), 40, false},
        {"faces, no vertex at all", Ply(20, 0, 60), -1, false},
        {"faces and edges, more vertices promised", Ply(80, 40, 60).withEdges(), -1, false},
        {"faces and edges after the vertices", Ply(40, 40, 60).withEdges(), 40, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("mesh.ply", c.ply.bytes());
        LogCapture log;
        Header::Information info{};
        InformationCheck check;
        const int result = readInformation(path.c_str(), info, &check);
        if (c.read < 0) {
            EXPECT_EQ(result, READ_PLY_REJECTED);
            EXPECT_TRUE(check.dataShort);
            EXPECT_TRUE(log.contains("[FATAL] PointCloudFileFormat::readPLYInformation() -> the data holds no whole "
                                     "vertex of the " +
                                     std::to_string(c.ply.declared) + " its header gives"));
            continue;
        }
        ASSERT_EQ(result, READ_OK);
        EXPECT_EQ(info.pointCount, uint64_t(c.read));
        EXPECT_EQ(info.dataEnd, info.dataBegin + uint64_t(c.read) * 12);
        const std::string warning = "[WARN] PointCloudFileFormat::readPLYInformation() -> the data holds " +
                                    std::to_string(c.read) + " of the " + std::to_string(c.ply.declared) +
                                    " vertices its header gives before the records of the elements after them; read "
                                    "to the last whole one : " +
                                    path;
        EXPECT_EQ(log.contains(warning), c.warned);
    }
}

// A face element before the vertices stays refused with its message, whatever the counts.
TEST(PLYLaterElements, AFaceElementBeforeTheVerticesIsRefused) {
    TempFolder folder;
    Ply ply(40, 40, 60);
    ply.faces = 0;
    ply.faceFirst = true;
    const std::string path = folder.write("first.ply", ply.bytes());
    LogCapture log;
    Header::Information info{};
    EXPECT_EQ(readInformation(path.c_str(), info), READ_PLY_REJECTED);
    EXPECT_TRUE(log.contains("[FATAL] PointCloudFileFormat::readPLYInformation() -> element 'face' before the "
                             "vertices : " +
                             path));
}

// Without reading data (the header step of a streamed load on the main thread), the count is what the file's
// size leaves room for before the other elements' smallest records, and no warning is given yet.
TEST(PLYLaterElements, WithoutReadingTheRecordsOnlyTheSizeIsTaken) {
    TempFolder folder;
    const std::string path = folder.write("mesh.ply", Ply(1000, 40, 60).bytes());
    LogCapture log;
    Header::Information info{};
    InformationCheck check;
    check.readLaterRecords = false;
    ASSERT_EQ(readInformation(path.c_str(), info, &check), READ_OK);
    // 40 vertices and 60 faces of 13 bytes; the faces take 60 bytes at the least.
    EXPECT_EQ(info.pointCount, (40u * 12 + 60 * 13 - 60) / 12);
    EXPECT_FALSE(log.contains("[WARN]"));
    Ply faceless(1000, 0, 0);
    faceless.facesDeclared = 2000;
    const std::string none = folder.write("none.ply", faceless.bytes());
    EXPECT_EQ(readInformation(none.c_str(), info, &check), READ_PLY_REJECTED);
    EXPECT_TRUE(check.dataShort);
}
