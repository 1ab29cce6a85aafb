#pragma once

#include "Tulm/PointCloud/detail/PotreeFileHandle.h"

#include <cstdint>
#include <string>

namespace filament {
class Engine;
}

namespace Tulm::Potree {

struct OctreeNode;

// Grows an octree from its hierarchy chunks. A chunk is a packed list of 22-byte records (type, child mask, point
// count, byte offset and byte size of the points, or for a proxy of its own chunk), one per node in breadth-first
// order, the first describing the node the chunk belongs to. The data set is opened once, when the loader is made,
// and stays open for its life. Main thread only, but for the handle and path of a directory set, which the octree's
// worker reads.
class NodeLoader {
public:
    static constexpr uint64_t RECORD_BYTES = 22;

    NodeLoader(filament::Engine* engine, const std::string& path);

    // Reads the proxy node's chunk from "hierarchy.bin" and grows the tree below the node; a chunk that does not
    // open or lies outside the part leaves the node as it was.
    void loadHierarchy(OctreeNode& node);
    // Applies record i to the i-th node of the chunk (the node itself, then the children the records make, in
    // order); trailing bytes are ignored. Records past the nodes made, and nodes left without a record, are
    // reported; the latter are never drawn.
    static void parseHierarchy(OctreeNode& node, const uint8_t* chunk, uint64_t length);

    filament::Engine* engine;
    // As it was given.
    std::string path;
    FileHandle handle;
};

} // namespace Tulm::Potree
