/*
 * Builds small Potree sets in memory and writes them out as the three files metadata.json,
 * hierarchy.bin and octree.bin. A Set holds the values that both the metadata text and the point
 * encoding draw on, so the two agree as long as they come from the same Set. build() turns nodes
 * into hierarchy records and point bytes, and writeDirectory() stores the result in a temporary
 * folder. Tests that need records or bytes that do not match pass their own strings to the first
 * writeDirectory().
 */
#pragma once

// Potree 2.0 sets made byte by byte for the tests that need exact records: the metadata document, hierarchy
// records and point bytes (int32 positions, optional uint16 rgb), written as a directory.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/detail/PotreeMetadata.h"

#include <math/vec3.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace potreetest {

using filament::math::double3;

// Takes 1 + 1 + 4 + 8 + 8 = 22 bytes in the file. Type 0 is a normal node, 1 a leaf and 2 a proxy,
// for which offset and size give the place of its chunk in the hierarchy instead of its points.
struct Record {
    uint8_t type;
    // Bit k stands for child k: 0b101 means children 0 and 2.
    uint8_t mask;
    uint32_t points;
    int64_t offset;
    int64_t size;
};

inline Tulm::Potree::Metadata::Attribute attribute(const char* name, const char* type, int32_t elements) {
    Tulm::Potree::Metadata::Attribute a;
    a.name = name;
    a.type = type;
    a.numElements = elements;
    return a;
}

// Appends field by field because the struct in memory has padding after the mask, which the file
// format does not.
inline std::string records(const std::vector<Record>& list) {
    std::string out;
    for (const Record& r : list) {
        out.push_back(char(r.type));
        out.push_back(char(r.mask));
        pointcloudtest::append(out, r.points);
        pointcloudtest::append(out, r.offset);
        pointcloudtest::append(out, r.size);
    }
    return out;
}

// What the metadata says; positions are stored as (p - offset) / scale.
struct Set {
    double3 min{0.0};
    double3 max{16.0};
    double3 offset{0.0};
    double scale = 0.001;
    double spacing = 1.0;
    int depth = 4;
    // Steers stride(), metadata() and points() together; a point has its 6 colour bytes exactly
    // when the metadata lists rgb.
    bool colours = true;
    std::string encoding = "DEFAULT";

    uint64_t stride() const { return colours ? 18 : 12; }
    std::string vector(const double3& v) const {
        std::ostringstream s;
        // 17 significant digits let a double survive the way through text unchanged.
        s.precision(17);
        s << "[" << v.x << ", " << v.y << ", " << v.z << "]";
        return s.str();
    }
    std::string metadata(uint64_t firstChunkSize, uint64_t points = 0) const {
        std::string attributes = R"({"name": "position", "description": "", "size": 12, "numElements": 3,
            "elementSize": 4, "type": "int32", "min": )" +
                                 vector(min) + ", \"max\": " + vector(max) + "}";
        if (colours) {
            attributes += R"(, {"name": "rgb", "description": "", "size": 6, "numElements": 3, "elementSize": 2,
                "type": "uint16", "min": [0, 0, 0], "max": [65535, 65535, 65535]})";
        }
        std::ostringstream s;
        s.precision(17);
        s << R"({"version": "2.0", "name": "test", "description": "", "points": )" << points
          << R"(, "projection": "", "hierarchy": {"firstChunkSize": )" << firstChunkSize
          << R"(, "stepSize": 4, "depth": )" << depth << "}, \"offset\": " << vector(offset)
          << ", \"scale\": " << vector(double3(scale)) << ", \"spacing\": " << spacing
          << ", \"boundingBox\": {\"min\": " << vector(min) << ", \"max\": " << vector(max)
          << "}, \"encoding\": \"" << encoding << "\", \"attributes\": [" << attributes << "]}";
        return s.str();
    }
    // Point records of the set's layout, colour (r, g, b) as 16-bit values.
    std::string points(const std::vector<double3>& list, uint16_t r = 65535, uint16_t g = 65535,
                       uint16_t b = 65535) const {
        std::string out;
        for (const double3& p : list) {
            for (int a = 0; a < 3; ++a) {
                // Rounds because the quotient may land just below a whole number, and a plain cast
                // would then lose one unit. A coordinate of 3 with offset 0 and scale 0.001 is
                // stored as 3000; the result has to fit int32.
                pointcloudtest::append(out, int32_t(std::llround((p[a] - offset[a]) / scale)));
            }
            if (colours) {
                pointcloudtest::append(out, r);
                pointcloudtest::append(out, g);
                pointcloudtest::append(out, b);
            }
        }
        return out;
    }
};

// One node of a set built in breadth-first order: its child mask and its points.
struct Node {
    // Each set bit needs a node later in the list, since records are matched to children in
    // breadth-first order.
    uint8_t mask;
    std::vector<double3> points;
};

// The hierarchy (one chunk) and octree.bin of the nodes, leaves marked as leaves.
struct Built {
    std::string hierarchy;
    std::string octree;
};

inline Built build(const Set& set, const std::vector<Node>& nodes) {
    Built out;
    std::vector<Record> list;
    for (const Node& n : nodes) {
        const std::string bytes = set.points(n.points);
        // The offset is the size of the octree bytes so far, so the record must be made before
        // this node's bytes are appended. Coloured nodes of one and two points get offsets 0 and
        // 18 and sizes 18 and 36.
        list.push_back({uint8_t(n.mask ? 0 : 1), n.mask, uint32_t(n.points.size()), int64_t(out.octree.size()),
                        int64_t(bytes.size())});
        out.octree += bytes;
    }
    out.hierarchy = records(list);
    return out;
}

inline std::string writeDirectory(const pointcloudtest::TempFolder& folder, const std::string& name,
                                  const std::string& metadata, const std::string& hierarchy,
                                  const std::string& octree) {
    const std::string dir = folder.file(name);
    std::filesystem::create_directories(dir);
    // Each temporary stream closes at the end of its statement, so the files are complete when the
    // path is returned.
    std::ofstream(dir + "/metadata.json", std::ios::binary) << metadata;
    std::ofstream(dir + "/hierarchy.bin", std::ios::binary) << hierarchy;
    std::ofstream(dir + "/octree.bin", std::ios::binary) << octree;
    return dir;
}

inline std::string writeDirectory(const pointcloudtest::TempFolder& folder, const std::string& name, const Set& set,
                                  const Built& built) {
    // The whole hierarchy is one chunk, so its size is firstChunkSize: 66 for three nodes. The
    // metadata's point count stays at its default of 0.
    return writeDirectory(folder, name, set.metadata(built.hierarchy.size()), built.hierarchy, built.octree);
}

} // namespace potreetest
