#pragma once

#include "Tulm/PointCloud/TPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Potree {

struct Octree;
struct OctreeNode;

// What reading one node's points takes, copied from the node on the main thread, so that the read and the decoding
// can run on another thread without touching the node.
struct NodeRead {
    // Only the main thread follows it, to hand the outcome back.
    OctreeNode* node = nullptr;
    std::string name;
    int64_t byteOffset = 0;
    int64_t byteSize = 0;
    // The bytes its points take (numPoints times the point's size), at most its byteSize.
    uint64_t bytes = 0;
    uint64_t numPoints = 0;
    uint8_t level = 0;
};

// Reads a node's points from its data set (the node's own dataset of the HDF5 form, "octree.bin" of the directory
// form) in one read and decodes them into the node's 16-byte records: positions as int32 times the scale plus the
// offset, relative to the octree's origin; colours from 16-bit rgb or rgba values; the node's level in the fourth
// byte. A node whose record does not fit its points (more than MAX_POINTS, fewer bytes than its points take, a
// range outside its part) is reported and stays loading, never drawn.
//
// `load` does it all on the main thread. The background loads split it: `prepare` on the main thread, `run` on any
// thread for a directory set (HDF5 sets run it on the main thread), `finish` on the main thread again.
struct NodeLoadJob {
    // The records `run` decodes, null when the node's part does not open or its range lies outside it.
    struct Outcome {
        std::shared_ptr<std::vector<TPoint<float>>> records;
        uint64_t read = 0;
    };

    // The caller has set the node's loading flag. Answers the bytes read.
    static uint64_t load(OctreeNode& node);
    // Checks the node's record against the octree's layout and describes its read; false (with the node marked
    // broken and a message) when it does not hold together.
    static bool prepare(OctreeNode& node, NodeRead& read);
    // Reads and decodes what `prepare` described. Touches no node; of the octree it reads the layout, scale,
    // offset, origin and loader, which stay as the load made them, and it settles the colour depth.
    static Outcome run(Octree& octree, const NodeRead& read);
    // Gives the node its records and marks it loaded, or broken when `run` found nothing. Answers the bytes read.
    static uint64_t finish(OctreeNode& node, Outcome outcome);
    // Decodes `count` points of the layout's size from `bytes` (which hold at least that many) into the records.
    static void decode(OctreeNode& node, const uint8_t* bytes, uint64_t count);
};

} // namespace Tulm::Potree
