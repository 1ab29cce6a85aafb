/*
 * Turns the collected batches of a draw list into one Filament renderable. buildRenderable runs
 * the draw callback, merges and counts the draw ranges, then hands out primitive slots in drawing
 * order while addBufferPrimitives uploads each buffer and describes its ranges. The list's vertex
 * and index bytes are copied into pool blocks first, because Filament reads them later. GPU
 * buffers stay in the batch bundles and are reused until they are too small; a bake also lists
 * them in its target, and detachBuffers makes the bundles forget them.
 */
#include "Tulm/Draw/DrawList.h"

#include "Tulm/Core/Base.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/UploadPool.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Resource/MaterialParams.h"

#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/VertexBuffer.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace Tulm {

using namespace filament::math;
using filament::VertexAttribute;
using AttributeType = filament::VertexBuffer::AttributeType;

namespace {

// The depth-clear quad of one context. It is an engine object so that the context deletes it, with its
// renderer objects, before the engine goes.
class DepthClearQuad : public Base {
public:
    // Takes the material the context already knows, or builds it from the embedded package and
    // registers it for the next lookup. If neither works the material stays null but the quad
    // still exists, so users of the bundle must test for that.
    explicit DepthClearQuad(Context* context) : Base(context, BASE), bundle(context->getEngine()) {
        bundle.mask = RenderableBundle::VERTEX_BUFFER;
        filament::Engine& engine = *context->getEngine();
        bundle.material = context->findMaterial("::depth_clear");
        if (!bundle.material) {
            auto bytes = EmbeddedResources::find("materials/depth_clear.filamat");
            try {
                if (!bytes.empty()) {
                    bundle.material = filament::Material::Builder().package(bytes.data(), bytes.size()).build(engine);
                }
            } catch (const std::exception& panic) {
                Logger::warn("DrawList::depthClearBundle() -> material not built : {}", panic.what());
            }
            if (bundle.material) {
                filament::MaterialInstance* mi = bundle.material->getDefaultInstance();
                // Writing depth without testing it lets the quad replace whatever depth is already
                // there.
                mi->setDepthWrite(true);
                mi->setDepthCulling(false);
                context->registerMaterial("::depth_clear", bundle.material);
            }
        }
        // Clip-space corners on the far plane.
        static const float kCorners[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
        bundle.vertexBuffer = filament::VertexBuffer::Builder()
                                  .vertexCount(4)
                                  .bufferCount(1)
                                  .attribute(VertexAttribute::POSITION, 0, AttributeType::FLOAT3, 0, 12)
                                  .build(engine);
        // No release callback is given. Filament may read the corners after this call returns,
        // which works because they have static storage.
        bundle.vertexBuffer->setBufferAt(engine, 0,
                                         filament::VertexBuffer::BufferDescriptor(kCorners, sizeof(kCorners)));
        // The context's quad indices (0, 1, 2, 2, 1, 3) are the quad's; the context owns them.
        bundle.indexBuffer = context->quadIndexBuffer;
        // Registering comes last, so find can only return a quad whose buffers are set up.
        std::lock_guard<std::mutex> lock(mutex());
        quads()[context] = this;
    }

    ~DepthClearQuad() override {
        {
            // The entry must go with the quad, or a later context at the same address would find a
            // dead pointer.
            std::lock_guard<std::mutex> lock(mutex());
            quads().erase(context);
        }
        // The index buffer belongs to the context, so the pointer is cleared before the bundle
        // member is destroyed.
        bundle.indexBuffer = nullptr;
    }

    static DepthClearQuad* find(Context* context) {
        std::lock_guard<std::mutex> lock(mutex());
        auto it = quads().find(context);
        return it == quads().end() ? nullptr : it->second;
    }

    RenderableBundle bundle;

private:
    // The mutex, like the map below, is allocated once and never freed, so both still exist if a
    // quad is destroyed during static destruction.
    static std::mutex& mutex() {
        static std::mutex* const m = new std::mutex;
        return *m;
    }
    static std::unordered_map<Context*, DepthClearQuad*>& quads() {
        static auto* const map = new std::unordered_map<Context*, DepthClearQuad*>;
        return *map;
    }
};

// Offsets and strides must follow the vertex structs byte for byte; a changed struct needs the
// same change here. Normalized bytes reach the shader as 0 to 1, so 255 arrives as 1.0.
filament::VertexBuffer* makeVertexBuffer(filament::Engine& engine, int kind, uint64_t vertexCount) {
    filament::VertexBuffer::Builder b;
    b.vertexCount(uint32_t(vertexCount)).bufferCount(1);
    auto attr = [&b](VertexAttribute a, AttributeType t, uint32_t offset, uint32_t stride, bool normalized) {
        b.attribute(a, 0, t, offset, uint8_t(stride));
        if (normalized) {
            b.normalized(a);
        }
    };
    switch (kind) {
    case DrawList::IMAGES:
    case DrawList::OVERLAY_IMAGES:
        attr(VertexAttribute::POSITION, AttributeType::FLOAT3, 0, 24, false);
        attr(VertexAttribute::UV0, AttributeType::FLOAT2, 12, 24, false);
        attr(VertexAttribute::COLOR, AttributeType::UBYTE4, 20, 24, true);
        break;
    case DrawList::TRIANGLES:
        attr(VertexAttribute::POSITION, AttributeType::FLOAT3, 0, 16, false);
        attr(VertexAttribute::COLOR, AttributeType::UBYTE4, 12, 16, true);
        break;
    case DrawList::LINES:
    case DrawList::POINTS:
        // Lines and points share one 36-byte layout. CUSTOM0 carries direction and length for a
        // line, or size, border width, shape and rotation for a point; CUSTOM1 carries the four
        // line parameter bytes or the border colour.
        attr(VertexAttribute::POSITION, AttributeType::FLOAT3, 0, 36, false);
        attr(VertexAttribute::COLOR, AttributeType::UBYTE4, 12, 36, true);
        attr(VertexAttribute::CUSTOM0, AttributeType::FLOAT4, 16, 36, false);
        attr(VertexAttribute::CUSTOM1, AttributeType::UBYTE4, 32, 36, true);
        break;
    default:
        attr(VertexAttribute::POSITION, AttributeType::FLOAT3, 0, 52, false);
        attr(VertexAttribute::UV0, AttributeType::FLOAT2, 12, 52, false);
        attr(VertexAttribute::COLOR, AttributeType::UBYTE4, 20, 52, true);
        attr(VertexAttribute::CUSTOM0, AttributeType::FLOAT4, 24, 52, false);
        attr(VertexAttribute::CUSTOM1, AttributeType::UBYTE4, 40, 52, true);
        attr(VertexAttribute::CUSTOM2, AttributeType::UBYTE4, 44, 52, true);
        attr(VertexAttribute::CUSTOM3, AttributeType::UBYTE4, 48, 52, true);
        break;
    }
    return b.build(engine);
}

// The block passes to Filament, which hands it to UploadPool::release once the bytes are consumed.
// The caller may change its data as soon as this returns.
filament::VertexBuffer::BufferDescriptor copiedDescriptor(const void* data, size_t bytes) {
    void* block = UploadPool::acquire(bytes);
    std::memcpy(block, data, bytes);
    return filament::VertexBuffer::BufferDescriptor(block, bytes, &UploadPool::release);
}

// State shared by the steps of one build. The counter is the next free primitive slot and also
// serves as the blend order; bake is null when nothing is being baked.
struct BuildContext {
    Context* context;
    DrawList::Impl* impl;
    filament::RenderableManager::Builder* builder;
    DrawList::BakeTarget* bake;
    size_t counter = 0;
};

// Applies the same instance test as addBufferPrimitives, because the total sizes the renderable
// builder before any slot is filled.
size_t countRanges(const DrawList::Buffer& buffer) {
    size_t n = 0;
    for (uint64_t k = 0; k < buffer.ranges.count; ++k) {
        n += buffer.ranges.data[k].instance != nullptr;
    }
    return n;
}

void addBufferPrimitives(BuildContext& ctx, DrawList::Buffer& buffer, RenderableBundle& bundle, int kind) {
    if (buffer.vertices.count == 0) {
        return;
    }
    filament::Engine& engine = *ctx.context->getEngine();
    if (!bundle.vertexBuffer || bundle.vertexBuffer->getVertexCount() < buffer.vertices.count) {
        bundle.release(RenderableBundle::VERTEX_BUFFER);
        // Created at the array's capacity rather than its count, so modest growth reuses it. A
        // first append of 10 vertices gives capacity 10, one more gives 16, and the buffer made
        // then serves up to 16 vertices.
        bundle.vertexBuffer = makeVertexBuffer(engine, kind, buffer.vertices.capacity);
    }
    // Copied even for the per-frame renderable: the driver thread reads the bytes after this frame's arrays may
    // already be refilled or grown.
    bundle.vertexBuffer->setBufferAt(
        engine, 0, copiedDescriptor(buffer.vertices.data, size_t(buffer.vertices.count) * buffer.vertexSize));
    if (buffer.indices.count) {
        if (!bundle.indexBuffer || bundle.indexBuffer->getIndexCount() < buffer.indices.count) {
            bundle.release(RenderableBundle::INDEX_BUFFER);
            bundle.indexBuffer = filament::IndexBuffer::Builder()
                                     .indexCount(uint32_t(buffer.indices.capacity))
                                     .bufferType(filament::IndexBuffer::IndexType::UINT)
                                     .build(engine);
        }
        DrawList::uploadIndices(engine, bundle.indexBuffer, buffer.indices.data, size_t(buffer.indices.count), true);
    }
    for (uint64_t k = 0; k < buffer.ranges.count; ++k) {
        const DrawList::DrawRange& r = buffer.ranges.data[k];
        filament::MaterialInstance* mi = r.instance;
        if (!mi || !bundle.indexBuffer) {
            continue;
        }
        if (ctx.bake) {
            // Each source instance is duplicated once per build, so ranges that shared a material
            // instance share its copy too. The bake target lists each copy once, when it is made.
            auto it = ctx.impl->duplicates.find(mi);
            if (it == ctx.impl->duplicates.end()) {
                filament::MaterialInstance* copy = MaterialParams::duplicate(mi);
                it = ctx.impl->duplicates.emplace(mi, copy).first;
                ctx.bake->instances.push_back(copy);
            }
            mi = it->second;
        }
        // The slot is taken only after the skips above, which keeps slot numbers contiguous.
        const size_t index = ctx.counter++;
        ctx.builder->geometry(index, filament::RenderableManager::PrimitiveType(uint8_t(r.primitiveType)),
                              bundle.vertexBuffer, bundle.indexBuffer, size_t(r.indexOffset), size_t(r.minIndex),
                              size_t(r.maxIndex), size_t(r.indexCount));
        ctx.builder->material(index, mi);
        // Using the slot number as blend order keeps blended primitives in the order in which they
        // were added.
        ctx.builder->blendOrder(index, uint16_t(index));
    }
    if (ctx.bake) {
        // An empty buffer returned early, so the target lists only buffers that received data in
        // this build.
        ctx.bake->vertexBuffers.push_back(bundle.vertexBuffer);
        if (bundle.indexBuffer) {
            ctx.bake->indexBuffers.push_back(bundle.indexBuffer);
        }
    }
}

} // namespace

RenderableBundle& DrawList::depthClearBundle(Context* context) {
    DepthClearQuad* quad = DepthClearQuad::find(context);
    if (!quad) {
        // The pointer need not be kept here: the constructor enters the quad in the map, where the
        // next call finds it, even if its material could not be built.
        quad = new DepthClearQuad(context);
    }
    return quad->bundle;
}

// Fills the given slot but advances no counter; that is left to the caller. Without a material the
// slot would stay unfilled, so buildRenderable checks the material before it counts these slots.
void DrawList::addDepthClear(Context* context, size_t index, uint16_t blendOrder,
                             filament::RenderableManager::Builder& builder) {
    RenderableBundle& quad = depthClearBundle(context);
    if (!quad.material) {
        return;
    }
    builder.material(index, quad.material->getDefaultInstance());
    builder.geometry(index, filament::RenderableManager::PrimitiveType::TRIANGLES, quad.vertexBuffer, quad.indexBuffer,
                     0, 6);
    builder.blendOrder(index, blendOrder);
}

void DrawList::uploadIndices(filament::Engine& engine, filament::IndexBuffer* buffer, const uint32_t* indices,
                             size_t count, bool copy) {
    const size_t bytes = count * sizeof(uint32_t);
    if (copy) {
        void* block = UploadPool::acquire(bytes);
        std::memcpy(block, indices, bytes);
        buffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(block, bytes, &UploadPool::release));
    } else {
        // Without a copy and without a callback, the caller must keep the indices unchanged and
        // alive until Filament has read them.
        buffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(indices, bytes));
    }
}

void DrawList::buildRenderable(const utils::Entity& entity, const BuildOptions& options) {
    // The callback receives this list and can still add to it, so it has to run before the ranges
    // are merged and counted.
    if (drawCallback) {
        drawCallback(context, state->screen, this);
    }
    filament::RenderableManager& rm = *context->getRenderableManager();
    size_t total = 0;
    const bool depthClear = options.depthClear && depthClearBundle(context).material;
    for (Batch& batch : state->batches) {
        for (Buffer& buffer : batch.buffers) {
            // Merging can change the number of ranges, so it must come before the count.
            state->mergeRanges(buffer);
            total += countRanges(buffer);
        }
        total += depthClear ? 1 : 0;
    }
    // With nothing to draw, an existing component is removed; otherwise the entity would go on
    // showing the previous build.
    if (total == 0) {
        if (rm.hasComponent(entity)) {
            rm.destroy(entity);
        }
        return;
    }
    filament::RenderableManager::Builder builder(total);
    // Filament limits the priority to 7 in the same way, so a request of 9 is recorded as the 7
    // that takes effect.
    state->builtPriority = options.priority > 7 ? 7 : options.priority;
    builder.priority(options.priority).culling(options.culling != 0).receiveShadows(false).castShadows(false);
    if (options.bounds) {
        // Six doubles: the box centre, then its half extents.
        const double* b = options.bounds;
        builder.boundingBox({{float(b[0]), float(b[1]), float(b[2])}, {float(b[3]), float(b[4]), float(b[5])}});
    } else if (options.culling) {
        // Filament refuses an empty box while culling.
        builder.boundingBox({{0.0f, 0.0f, 0.0f}, {1e-3f, 1e-3f, 1e-3f}});
    }
    // Copies are shared within one build only; the next bake makes its own.
    state->duplicates.clear();
    BuildContext ctx{context, state, &builder, options.bakeTarget};
    auto buffers = [&](int b, int kind) {
        addBufferPrimitives(ctx, state->batches[b].buffers[kind], *state->batchRenderables[b].bundles[kind], kind);
    };
    // Slots are handed out in drawing order: images of every batch first, then batch by batch the
    // geometry and text, and overlay images last. If the images took slots 0 to 2, batch 0 starts
    // at slot 3, with its depth clear when that is on.
    for (int b = 0; b < BATCH_COUNT; ++b) {
        buffers(b, IMAGES);
    }
    for (int b = 0; b < BATCH_COUNT; ++b) {
        if (depthClear) {
            addDepthClear(context, ctx.counter, uint16_t(ctx.counter), builder);
            ++ctx.counter;
        }
        buffers(b, TRIANGLES);
        buffers(b, LINES);
        buffers(b, POINTS);
        buffers(b, TEXT);
    }
    for (int b = 0; b < BATCH_COUNT; ++b) {
        buffers(b, OVERLAY_IMAGES);
    }
    if (rm.hasComponent(entity)) {
        rm.destroy(entity);
    }
    builder.build(*context->getEngine(), entity);
}

void DrawList::detachBuffers() {
    for (BatchRenderables& renderables : state->batchRenderables) {
        for (auto& bundle : renderables.bundles) {
            // The pointers are cleared before reset, so reset finds no buffers here and those
            // listed in a bake target are left alone.
            bundle->vertexBuffer = nullptr;
            bundle->indexBuffer = nullptr;
            bundle->reset();
        }
    }
}

// Chains the vertex count and vertex bytes of each buffer that is not empty onto the seed.
// Indices, draw ranges and materials do not take part.
uint32_t DrawList::contentChecksum(uint32_t seed) {
    uint32_t s = seed;
    for (const Batch& batch : state->batches) {
        for (const Buffer& buffer : batch.buffers) {
            const uint64_t n = buffer.vertices.count;
            if (n == 0) {
                continue;
            }
            s = crc32(s, &n, sizeof(n));
            const uint64_t bytes = n * buffer.vertexSize;
            const uint8_t* data = buffer.vertices.data;
            if (bytes < 65536) {
                s = crc32(s, data, bytes);
            } else {
                // Large buffers contribute only their last and first 32768 bytes. At exactly 65536
                // bytes the two parts cover everything; 5000 line vertices take 180000 bytes, of
                // which the middle 114464 are not read.
                s = crc32(s, data + bytes - 32768, 32768);
                s = crc32(s, data, 32768);
            }
        }
    }
    return s;
}

} // namespace Tulm
