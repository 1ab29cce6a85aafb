/*
 * Builds the octree's nodes from the binary hierarchy, one chunk at a time. loadHierarchy reads
 * the chunk a node points to and parseHierarchy walks its fixed-size records, creating children as
 * it goes. Records carry no names: each belongs to the node at the same place in a breadth-first
 * list, so the order in which children are appended must match the file. A proxy record ends a
 * branch and holds the place of a further chunk, to be loaded by a later call on that node.
 */
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tulm::Potree {

using filament::math::double3;

namespace {

struct Record {
    uint8_t type;
    uint8_t childMask;
    uint32_t numPoints;
    int64_t byteOffset;
    int64_t byteSize;
};

// The fields are packed back to back, at bytes 0, 1, 2, 6 and 14, so the wider ones are copied
// rather than read through a cast pointer.
Record recordAt(const uint8_t* bytes) {
    Record r;
    r.type = bytes[0];
    r.childMask = bytes[1];
    std::memcpy(&r.numPoints, bytes + 2, 4);
    std::memcpy(&r.byteOffset, bytes + 6, 8);
    std::memcpy(&r.byteSize, bytes + 14, 8);
    return r;
}

// The children the mask names, in increasing child index, appended to the chunk's list.
void makeChildren(OctreeNode& parent, uint8_t mask, std::vector<OctreeNode*>& list) {
    Octree& octree = *parent.octree;
    const double3 size = parent.boxMax - parent.boxMin;
    for (uint32_t k = 0; k < 8; ++k) {
        if (!(mask & (1u << k))) {
            continue;
        }
        // A child that already exists is reused, yet still listed, because the next records count
        // on its place.
        if (parent.children[k]) {
            list.push_back(parent.children[k]);
            continue;
        }
        double3 min = parent.boxMin;
        double3 max = parent.boxMax;
        // Bit 2 of the index chooses x, bit 1 y, bit 0 z: a set bit keeps the upper half.
        for (int axis = 0; axis < 3; ++axis) {
            // For k = 5 (binary 101) x and z take the upper half and y the lower: a box from 0 to
            // 8 on each axis gives (4, 0, 4) to (8, 4, 8).
            if (k & (4u >> axis)) {
                min[axis] += size[axis] / 2.0;
            } else {
                max[axis] -= size[axis] / 2.0;
            }
        }
        // The child's digit is added to the parent's name, so child 5 of "r0" is "r05"; in an HDF5
        // set this is also the name of its dataset.
        OctreeNode* child = octree.makeNode(parent.name + char('0' + k), min, max);
        child->index = octree.nextIndex++;
        child->childIndex = k;
        child->spacing = parent.spacing * 0.5;
        child->level = parent.level + 1;
        child->parent = &parent;
        parent.children[k] = child;
        list.push_back(child);
    }
}

} // namespace

NodeLoader::NodeLoader(filament::Engine* engine, const std::string& path) : engine(engine), path(path) {
    // A failure is not reported here; it shows when a stream is opened through the handle.
    handle.open(path);
}

void NodeLoader::loadHierarchy(OctreeNode& node) {
    FileHandleStream stream(handle);
    if (!stream.open("hierarchy.bin")) {
        Logger::fatal("NodeLoader::loadHierarchy() -> failed to open file");
        return;
    }
    const uint64_t size = stream.size();
    const int64_t offset = node.hierarchyByteOffset;
    const int64_t length = node.hierarchyByteSize;
    // The signs are tested before the casts, and the subtraction cannot wrap once offset is known
    // to be within size.
    if (offset < 0 || length < 0 || uint64_t(offset) > size || uint64_t(length) > size - uint64_t(offset)) {
        Logger::fatal("NodeLoader::loadHierarchy() -> the chunk of node {} ({} bytes at {}) lies outside the "
                      "hierarchy of {} bytes",
                      node.name, length, offset, size);
        return;
    }
    std::vector<uint8_t> chunk(size_t(length), 0);
    stream.read(chunk.data(), uint64_t(offset), uint64_t(length));
    parseHierarchy(node, chunk.data(), chunk.size());
}

void NodeLoader::parseHierarchy(OctreeNode& node, const uint8_t* chunk, uint64_t length) {
    const uint64_t n = length / RECORD_BYTES;
    std::vector<OctreeNode*> list{&node};
    uint64_t i = 0;
    // If record 0 has mask 5, children 0 and 2 join the list and are described by records 1 and 2;
    // children of record 1 follow from place 3.
    for (; i < n && i < list.size(); ++i) {
        // Refers to the node itself, which the octree owns, so it stays valid when makeChildren()
        // grows the list.
        OctreeNode& current = *list[size_t(i)];
        const Record r = recordAt(chunk + i * RECORD_BYTES);
        // A node still marked as proxy is the one whose chunk is being read: this record gives its
        // real data and children in place of the pointer to the chunk.
        if (current.type == OctreeNode::PROXY) {
            current.byteOffset = r.byteOffset;
            current.byteSize = r.byteSize;
            current.numPoints = r.numPoints;
            current.type = r.type;
            if (r.type != OctreeNode::PROXY) {
                makeChildren(current, r.childMask, list);
            }
        } else if (r.type == OctreeNode::PROXY) {
            // Here the offset and size locate a chunk of the hierarchy, not point data, so they go
            // into separate fields and no children are made.
            current.hierarchyByteOffset = r.byteOffset;
            current.hierarchyByteSize = r.byteSize;
            current.numPoints = r.numPoints;
            current.type = OctreeNode::PROXY;
        } else {
            current.byteOffset = r.byteOffset;
            current.byteSize = r.byteSize;
            current.numPoints = r.numPoints;
            current.type = r.type;
            makeChildren(current, r.childMask, list);
        }
    }
    if (i < n) {
        Logger::fatal("NodeLoader::parseHierarchy() -> {} records of the chunk of node {} come after its {} nodes",
                      n - i, node.name, list.size());
    }
    // The chunk's own node keeps what it had when no record describes it.
    const size_t described = size_t(std::max<uint64_t>(i, 1));
    if (list.size() > described) {
        Logger::fatal("NodeLoader::parseHierarchy() -> {} nodes below node {} have no record and are not drawn",
                      list.size() - described, node.name);
        for (size_t k = described; k < list.size(); ++k) {
            // NodeLoadJob::prepare() turns a broken node away, so no points are ever read for it.
            list[k]->broken = true;
        }
    }
}

} // namespace Tulm::Potree
