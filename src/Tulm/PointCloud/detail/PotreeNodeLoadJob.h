#pragma once

#include <cstdint>

namespace Tulm::Potree {

struct OctreeNode;

// Reads a node's points from its data set (the node's own dataset of the HDF5 form, "octree.bin" of the directory
// form) in one read and decodes them into the node's 16-byte records: positions as int32 times the scale plus the
// offset, relative to the octree's origin; colours from 16-bit rgb or rgba values; the node's level in the fourth
// byte. A node whose record does not fit its points (more than MAX_POINTS, fewer bytes than its points take, a
// range outside its part) is reported and stays loading, never drawn. Main thread only.
struct NodeLoadJob {
    // The caller has set the node's loading flag. Answers the bytes read.
    static uint64_t load(OctreeNode& node);
    // Decodes `count` points of the layout's size from `bytes` (which hold at least that many) into the records.
    static void decode(OctreeNode& node, const uint8_t* bytes, uint64_t count);
};

} // namespace Tulm::Potree
