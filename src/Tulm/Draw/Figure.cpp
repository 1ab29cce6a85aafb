#include "Tulm/Draw/Figure.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/detail/BuiltInMaterial.h"
#include "Tulm/Resource/MaterialParams.h"

#include <backend/DriverEnums.h>
#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>

#include <cstdlib>
#include <cstring>

namespace Tulm {

using namespace filament::math;

namespace {

// A copy the renderer frees once it has taken it.
void* uploadCopy(const void* data, size_t size) {
    void* copy = std::malloc(size);
    std::memcpy(copy, data, size);
    return copy;
}

void freeCopy(void* buffer, size_t, void*) {
    std::free(buffer);
}

const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

Figure::Figure(Context* context) : Node(context), bundle(context), entity(getEntity()) {
    bundle.entity = entity;
    // The node keeps its entity.
    bundle.mask &= ~RenderableBundle::ENTITIES;
}

Figure::~Figure() {
    // The renderable goes before what it draws with.
    bundle.engine->getRenderableManager().destroy(entity);
    bundle.release(bundle.mask);
}

Figure* Figure::create(Context* context, filament::Texture* texture, const float3& c, const float3& u,
                       const float3& v, const float4& rect) {
    auto* figure = new Figure(context);
    filament::Engine& engine = *context->getEngine();
    if (filament::Material* material = detail::builtInMaterial(context, "::unlit", "materials/unlit.filamat",
                                                                    "Figure::create()")) {
        filament::MaterialInstance* mi = MaterialParams::create(material, "figure");
        MaterialParams::setCullingMode(mi, filament::backend::CullingMode::NONE);
        if (texture) {
            filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR,
                                             filament::TextureSampler::MagFilter::LINEAR,
                                             filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
            MaterialParams::set(mi, "baseColor", texture, sampler);
        }
        figure->bundle.materialInstance = mi;
    }

    float3 lo{0.0f}, hi{0.0f};
    for (int k = 0; k < 4; ++k) {
        Vertex& vertex = figure->corners[k];
        vertex.position = c + ((k & 2) ? v : -v) + ((k & 1) ? u : -u);
        vertex.uv = {(k & 1) ? rect.y : rect.x, (k & 2) ? rect.w : rect.z};
        vertex.color = 0xFFFFFFFFu;
        lo = k ? min(lo, vertex.position) : vertex.position;
        hi = k ? max(hi, vertex.position) : vertex.position;
    }
    const float3 center = (lo + hi) * 0.5f;
    const float3 half = (hi - lo) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        figure->bounds.center[i] = center[i];
        figure->bounds.halfExtent[i] = half[i];
    }

    RenderableBundle& b = figure->bundle;
    using Attribute = filament::VertexAttribute;
    using Type = filament::VertexBuffer::AttributeType;
    b.vertexBuffer = filament::VertexBuffer::Builder()
                         .bufferCount(1)
                         .vertexCount(4)
                         .attribute(Attribute::POSITION, 0, Type::FLOAT3, 0, sizeof(Vertex))
                         .attribute(Attribute::UV0, 0, Type::FLOAT2, 12, sizeof(Vertex))
                         .attribute(Attribute::COLOR, 0, Type::UBYTE4, 20, sizeof(Vertex))
                         .normalized(Attribute::COLOR)
                         .build(engine);
    b.vertexBuffer->setBufferAt(engine, 0,
                                filament::VertexBuffer::BufferDescriptor(
                                    uploadCopy(figure->corners, sizeof(figure->corners)), sizeof(figure->corners),
                                    freeCopy));
    b.indexBuffer = filament::IndexBuffer::Builder()
                        .indexCount(6)
                        .bufferType(filament::IndexBuffer::IndexType::USHORT)
                        .build(engine);
    b.indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(uploadCopy(kIndices, sizeof(kIndices)),
                                                                              sizeof(kIndices), freeCopy));
    if (!b.materialInstance) {
        return figure;
    }
    // The renderer refuses an empty box even with culling off when a side is flat: a hair of thickness.
    const filament::Box box{center, max(half, float3(1e-4f))};
    filament::RenderableManager::Builder(1)
        .boundingBox(box)
        .material(0, b.materialInstance)
        .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, b.vertexBuffer, b.indexBuffer, 0, 6)
        .blendOrder(0, 0)
        .priority(4)
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .build(engine, figure->entity);
    return figure;
}

const utils::Entity* Figure::renderables() const {
    return entity.isNull() ? nullptr : &entity;
}

size_t Figure::renderableCount() const {
    return entity.isNull() ? 0 : 1;
}

} // namespace Tulm
