/*
 * Puts a point cloud's points on the GPU and draws them as one renderable on the node's entity. A
 * Storage, which clouds can share, holds a vertex and an index buffer; prepare makes one of a
 * wanted size and adopt takes one made elsewhere. After either, upload fills ranges of points and
 * updateRenderable builds the renderable or changes how many points it draws. The renderable
 * refers to the buffers, so it is taken down before they are let go.
 */
#include "Tulm/PointCloud/detail/PointBuffers.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace Tulm {

using namespace filament::math;

namespace {

// Runs once the engine has consumed a buffer: a block handed over must come from malloc and is no
// longer the giver's.
void freeBlock(void* buffer, size_t, void*) {
    std::free(buffer);
}

// The engine's index buffers of 0, 1, ..., count - 1, one per size while any storage holds it.
std::shared_ptr<filament::IndexBuffer> sharedIndices(filament::Engine* engine, uint32_t count) {
    struct Key {
        filament::Engine* engine;
        uint32_t count;
        bool operator<(const Key& o) const { return engine != o.engine ? engine < o.engine : count < o.count; }
    };
    static std::map<Key, std::weak_ptr<filament::IndexBuffer>> made;
    const Key key{engine, count};
    if (auto found = made[key].lock()) {
        return found;
    }
    auto* indices = static_cast<uint32_t*>(std::malloc(size_t(count) * sizeof(uint32_t)));
    if (!indices) {
        Logger::fatal("PointCloudImpl::update() -> no memory for {} indices", count);
        return nullptr;
    }
    // Points are drawn in the order they are stored, so drawing the first n indices draws the
    // first n points.
    for (uint32_t i = 0; i < count; ++i) {
        indices[i] = i;
    }
    filament::IndexBuffer* buffer = filament::IndexBuffer::Builder()
                                        .indexCount(count)
                                        .bufferType(filament::IndexBuffer::IndexType::UINT)
                                        .build(*engine);
    buffer->setBuffer(*engine,
                      filament::IndexBuffer::BufferDescriptor(indices, size_t(count) * sizeof(uint32_t), freeBlock));
    // The weak entry has already expired when this deleter runs; the check spares an entry that a
    // newer buffer has filled. The engine must outlive every holder, since it is used here.
    std::shared_ptr<filament::IndexBuffer> shared(buffer, [engine, key](filament::IndexBuffer* b) {
        engine->destroy(b);
        const auto it = made.find(key);
        if (it != made.end() && it->second.expired()) {
            made.erase(it);
        }
    });
    made[key] = shared;
    return shared;
}

} // namespace

PointBuffers::Storage::Storage(filament::Engine* engine, uint32_t count) : engine(engine), points(count) {}

std::shared_ptr<PointBuffers::Storage> PointBuffers::Storage::make(filament::Engine* engine, uint32_t count) {
    std::shared_ptr<filament::IndexBuffer> indices = sharedIndices(engine, count);
    if (!indices) {
        return nullptr;
    }
    std::shared_ptr<Storage> storage(new Storage(engine, count));
    using Attribute = filament::VertexAttribute;
    using Type = filament::VertexBuffer::AttributeType;
    // Position takes bytes 0 to 11 and colour bytes 12 to 15 of each point; normalising turns a
    // colour byte of 255 into 1.0.
    storage->vertexBuffer = filament::VertexBuffer::Builder()
                                .bufferCount(1)
                                .vertexCount(count)
                                .attribute(Attribute::POSITION, 0, Type::FLOAT3, 0, sizeof(TPoint<float>))
                                .attribute(Attribute::COLOR, 0, Type::UBYTE4, 12, sizeof(TPoint<float>))
                                .normalized(Attribute::COLOR)
                                .build(*engine);
    storage->indexBuffer = std::move(indices);
    return storage;
}

PointBuffers::Storage::~Storage() {
    if (vertexBuffer) {
        engine->destroy(vertexBuffer);
    }
}

// `at` counts points, not bytes, and the byte offset must fit in 32 bits: with 16-byte points it
// has to stay below 268435456.
void PointBuffers::Storage::upload(TPoint<float>* block, size_t count, uint64_t at) {
    vertexBuffer->setBufferAt(*engine, 0,
                              filament::VertexBuffer::BufferDescriptor(block, count * sizeof(TPoint<float>), freeBlock),
                              uint32_t(at * sizeof(TPoint<float>)));
}

PointBuffers::PointBuffers(filament::Engine* engine, PointCloud* node) : engine(engine), node(node) {}

PointBuffers::~PointBuffers() {
    release();
}

void PointBuffers::release() {
    filament::RenderableManager& rm = engine->getRenderableManager();
    if (rm.hasComponent(node->getEntity())) {
        rm.destroy(node->getEntity());
    }
    buffers.reset();
    own = false;
}

// True tells the caller that the storage was replaced or dropped, also when making the new one
// failed and no buffers are left.
bool PointBuffers::prepare(uint32_t budget) {
    if (budget == 0) {
        // No buffers at all: whatever was uploaded is gone.
        const bool had = buffers != nullptr;
        release();
        return had;
    }
    // Adopted storage is replaced even at the right size, because writing into it would change the
    // points of its other holders.
    if (buffers && own && buffers->count() == budget) {
        return false;
    }
    release();
    buffers = Storage::make(engine, budget);
    own = buffers != nullptr;
    return true;
}

bool PointBuffers::adopt(std::shared_ptr<Storage> storage) {
    // Own storage passed back in goes through the steps below and becomes adopted, so a later
    // prepare makes fresh storage; the by-value argument keeps it alive through release.
    if (storage == buffers && !own) {
        return false;
    }
    release();
    buffers = std::move(storage);
    return true;
}

// Takes over the block in either case: without buffers it is freed at once, otherwise the engine
// frees it.
void PointBuffers::upload(TPoint<float>* block, size_t count, uint64_t at) {
    if (!buffers) {
        std::free(block);
        return;
    }
    buffers->upload(block, count, at);
}

void PointBuffers::updateRenderable(bool rebuilt, uint64_t count, const float3& low, const float3& high) {
    filament::RenderableManager& rm = engine->getRenderableManager();
    const utils::Entity entity = node->getEntity();
    if (rebuilt && rm.hasComponent(entity)) {
        rm.destroy(entity);
    }
    if (!ready()) {
        return;
    }
    filament::VertexBuffer* vertexBuffer = buffers->vertexBuffer;
    filament::IndexBuffer* indexBuffer = buffers->indexBuffer.get();
    using Primitive = filament::RenderableManager::PrimitiveType;
    // Only the geometry and its point count change here; the box and the material stay as first
    // built.
    if (rm.hasComponent(entity)) {
        rm.setGeometryAt(rm.getInstance(entity), 0, Primitive::POINTS, vertexBuffer, indexBuffer, 0, size_t(count));
        return;
    }
    if (count == 0 || !node->getMaterialInstance()) {
        return;
    }
    // Culling is off, but the engine still wants a box with some thickness.
    const float3 center = (low + high) * 0.5f;
    const float3 half = max((high - low) * 0.5f, float3(1e-4f));
    filament::RenderableManager::Builder(1)
        .boundingBox(filament::Box{center, half})
        .material(0, node->getMaterialInstance())
        .geometry(0, Primitive::POINTS, vertexBuffer, indexBuffer, 0, size_t(count))
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .build(*engine, entity);
}

void PointBuffers::worldBox(const mat4& world, const double3& centre, const double3& halfExtents,
                            double3& worldCentre, double3& worldHalf) {
    worldCentre = (world * double4(centre, 1.0)).xyz;
    // Each world axis adds up the absolute shares of the three local half sizes, giving the
    // upright box around the turned one: a quarter turn about z makes (1, 2, 3) into (2, 1, 3).
    for (int r = 0; r < 3; ++r) {
        worldHalf[r] = std::abs(world[0][r]) * halfExtents.x + std::abs(world[1][r]) * halfExtents.y +
                       std::abs(world[2][r]) * halfExtents.z;
    }
}

// Red ends up in the lowest byte: (1, 0.5, 0, 1) gives the bytes 255, 128, 0, 255, that is
// 0xFF0080FF. Clamping keeps a channel from spilling into the next.
uint32_t PointBuffers::packColor(const float4& c) {
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        const float v = std::clamp(c[i], 0.0f, 1.0f);
        packed |= uint32_t(std::lround(v * 255.0f)) << (8 * i);
    }
    return packed;
}

PointBuffers::CellBoxes::CellBoxes(SceneVisitor& visitor, const mat4& world, const float4& color)
    : drawList(static_cast<DrawList*>(visitor.drawList())), world(world) {
    if (drawList) {
        const uint32_t packed = packColor(color);
        // The destructor pops as many styles as these two calls report.
        pushed = drawList->pushStyleColor(DrawListStyle::POINT_COLOR, packed) +
                 drawList->pushStyleColor(DrawListStyle::LINE_COLOR, packed);
    }
}

PointBuffers::CellBoxes::~CellBoxes() {
    if (drawList) {
        drawList->popStyle(size_t(pushed));
    }
}

void PointBuffers::CellBoxes::add(const double3& centre, const double3& halfExtents) {
    if (drawList) {
        double3 c, h;
        worldBox(world, centre, halfExtents, c, h);
        drawList->addBox(c, h);
    }
}

} // namespace Tulm
