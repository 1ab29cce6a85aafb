#pragma once

#include "Tulm/PointCloud/TPoint.h"
#include "Tulm/PointCloud/detail/PotreeAttributeLayout.h"

#include <math/vec3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filament {
class Engine;
class VertexBuffer;
} // namespace filament

namespace Tulm::Potree {

class NodeLoadWorker;
class NodeLoader;
struct Octree;

// One node of a data set's octree, made from its parent's hierarchy record (the root from the metadata). Its
// points, once read, are 16-byte records (x, y, z relative to the octree's origin, red, green, blue and the node's
// level); its vertex buffer comes and goes with its time to live. An HDF5 set's nodes keep their records for the
// life of the octree, so a buffer given back is made again without reading; a directory set's nodes, read by the
// octree's worker, hand theirs to the buffer and are read again when it was given back.
struct OctreeNode {
    enum Type : int32_t { UNSET = -1, NORMAL = 0, LEAF = 1, PROXY = 2 };
    // The most points a node is drawn with: the size of the shared index buffer.
    static constexpr uint64_t MAX_POINTS = 1 << 20;

    std::string name;
    filament::math::double3 boxMin{0.0};
    filament::math::double3 boxMax{0.0};
    int32_t level = -1;
    int32_t type = UNSET;
    int32_t index = 0;
    uint32_t childIndex = 0;
    int64_t hierarchyByteOffset = 0;
    int64_t hierarchyByteSize = 0;
    int64_t byteOffset = 0;
    int64_t byteSize = 0;
    uint64_t numPoints = 0;
    double spacing = 0.0;
    OctreeNode* children[8] = {};
    OctreeNode* parent = nullptr;
    Octree* octree = nullptr;
    filament::VertexBuffer* vertexBuffer = nullptr;
    // Shared with the uploads the renderer has not finished reading.
    std::shared_ptr<std::vector<TPoint<float>>> points;
    int32_t timeToLive = 0;
    bool loaded = false;
    bool loading = false;
    bool uploaded = false;
    // Its record or its points do not hold together (a message said how): it stays loading and is never drawn.
    bool broken = false;

    filament::math::double3 centre() const { return (boxMin + boxMax) * 0.5; }
    filament::math::double3 halfExtents() const { return (boxMax - boxMin) * 0.5; }
    // Makes the vertex buffer of a loaded node from its records (no copy), which it lets go where the octree has a
    // worker; 1 when the node became uploaded now.
    uint32_t upload(filament::Engine& engine);
};

// A data set's octree, shared by every implementation that shows it. Main thread only.
struct Octree {
    // How a set's 16-bit colour values are meant: some writers store 8-bit colours in them.
    enum class ColorDepth : uint8_t { UNKNOWN, EIGHT_BITS, SIXTEEN_BITS };

    explicit Octree(filament::Engine* engine);
    // Ends the worker, then destroys every node's vertex buffer through the engine.
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    // A node of the box, appended to the node list.
    OctreeNode* makeNode(std::string name, const filament::math::double3& min, const filament::math::double3& max);
    // Gives the node's vertex buffer back; a node that kept no records is no longer loaded.
    void releaseBuffer(OctreeNode& node);

    filament::Engine* engine;
    filament::math::double3 scale{1.0};
    filament::math::double3 offset{0.0};
    double spacing = 0.0;
    filament::math::double3 boxMin{0.0};
    filament::math::double3 boxMax{0.0};
    filament::math::double3 centre{0.0};
    // The box minimum as a float: records are relative to it, and it places the entity that draws them.
    filament::math::float3 origin{0.0f};
    uint32_t depth = 0;
    OctreeNode* root = nullptr;
    std::vector<std::unique_ptr<OctreeNode>> nodes;
    int32_t nextIndex = 0;
    AttributeLayout layout;
    std::unique_ptr<NodeLoader> loader;
    // Reads the nodes of a directory set away from the main thread; none for an HDF5 set. It ends before the nodes.
    std::unique_ptr<NodeLoadWorker> worker;
    // Settled by the decoding, which may run on the loading thread.
    std::atomic<ColorDepth> colorDepth{ColorDepth::UNKNOWN};
    // The nodes whose time to live is above 0.
    std::vector<OctreeNode*> living;
};

} // namespace Tulm::Potree
