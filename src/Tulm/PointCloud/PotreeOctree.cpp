#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include "Tulm/PointCloud/detail/PotreeNodeLoadWorker.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"

#include <filament/Engine.h>
#include <filament/VertexBuffer.h>

namespace Tulm::Potree {

namespace {

using Records = std::shared_ptr<std::vector<TPoint<float>>>;

// Runs on the renderer's thread once it has read the records: it only drops the upload's hold on them.
void releaseRecords(void*, size_t, void* user) {
    delete static_cast<Records*>(user);
}

} // namespace

uint32_t OctreeNode::upload(filament::Engine& engine) {
    if (!loaded || uploaded) {
        return 0;
    }
    uploaded = true;
    if (vertexBuffer || numPoints == 0 || !points || points->size() < numPoints) {
        // Nothing to draw, but drawn children still need it in the drawn tree.
        return 1;
    }
    using Attribute = filament::VertexAttribute;
    using Type = filament::VertexBuffer::AttributeType;
    vertexBuffer = filament::VertexBuffer::Builder()
                       .bufferCount(1)
                       .vertexCount(uint32_t(numPoints))
                       .attribute(Attribute::POSITION, 0, Type::FLOAT3, 0, sizeof(TPoint<float>))
                       .attribute(Attribute::COLOR, 0, Type::UBYTE4, 12, sizeof(TPoint<float>))
                       .normalized(Attribute::COLOR)
                       .build(engine);
    vertexBuffer->setBufferAt(engine, 0,
                              filament::VertexBuffer::BufferDescriptor(points->data(),
                                                                       size_t(numPoints) * sizeof(TPoint<float>),
                                                                       releaseRecords, new Records(points)));
    // Where a worker reads the set, nothing reads the records again once the buffer has them: they go when the
    // renderer has copied them, and a node whose buffer is given back is read again.
    if (octree && octree->worker) {
        points.reset();
    }
    return 1;
}

Octree::Octree(filament::Engine* engine) : engine(engine) {}

Octree::~Octree() {
    worker.reset();
    for (const auto& node : nodes) {
        releaseBuffer(*node);
    }
}

OctreeNode* Octree::makeNode(std::string name, const filament::math::double3& min,
                             const filament::math::double3& max) {
    auto node = std::make_unique<OctreeNode>();
    node->name = std::move(name);
    node->boxMin = min;
    node->boxMax = max;
    node->octree = this;
    nodes.push_back(std::move(node));
    return nodes.back().get();
}

void Octree::releaseBuffer(OctreeNode& node) {
    if (node.vertexBuffer) {
        engine->destroy(node.vertexBuffer);
        node.vertexBuffer = nullptr;
    }
    node.uploaded = false;
    if (node.loaded && !node.points) {
        node.loaded = false;
    }
}

} // namespace Tulm::Potree
