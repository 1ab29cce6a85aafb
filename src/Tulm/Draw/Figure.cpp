/*
 * Builds a node that draws a single quad, either textured or filled with one colour. Both create()
 * forms follow the same path: make the material instance, place the corners and the box, encode
 * the quad into a temporary draw-list buffer, and let build() upload it and attach a renderable to
 * the node's entity. The order matters, because build() takes the box from placeCorners() and the
 * instance from the encoded range. Without a material no range is left in the buffer, and the
 * figure is returned as a node that draws nothing.
 */
#include "Tulm/Draw/Figure.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/detail/BuiltInMaterial.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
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
#include <vector>

namespace Tulm {

using namespace filament::math;

namespace {

// A copy the renderer frees once it has taken it.
void* uploadCopy(const void* data, size_t size) {
    // Uploads are taken over asynchronously, while the encoded buffer is a local of create() and
    // is gone soon after. The copy outlives it, and malloc here pairs with the free in freeCopy().
    void* copy = std::malloc(size);
    std::memcpy(copy, data, size);
    return copy;
}

void freeCopy(void* buffer, size_t, void*) {
    std::free(buffer);
}

const uint32_t kIndices[6] = {0, 1, 2, 2, 1, 3};

// The vertex layout of a figure buffer: the image layout (position, UV0, colour) or the triangle one.
filament::VertexBuffer* makeVertexBuffer(filament::Engine& engine, uint32_t stride, uint64_t count) {
    using Attribute = filament::VertexAttribute;
    using Type = filament::VertexBuffer::AttributeType;
    filament::VertexBuffer::Builder b;
    b.bufferCount(1).vertexCount(uint32_t(count));
    b.attribute(Attribute::POSITION, 0, Type::FLOAT3, 0, uint8_t(stride));
    // The stride alone decides the layout. Offsets follow from the packed fields: three position
    // floats take 12 bytes, two texture floats bring the colour to 20; without them the colour
    // sits at 12.
    if (stride == sizeof(DrawList::ImageVertex)) {
        b.attribute(Attribute::UV0, 0, Type::FLOAT2, 12, uint8_t(stride));
        b.attribute(Attribute::COLOR, 0, Type::UBYTE4, 20, uint8_t(stride));
    } else {
        b.attribute(Attribute::COLOR, 0, Type::UBYTE4, 12, uint8_t(stride));
    }
    // Colour bytes reach the shader as 0 to 1, so 255 reads as 1.0.
    b.normalized(Attribute::COLOR);
    return b.build(engine);
}

void canvasDefaults(filament::Material* material) {
    filament::MaterialInstance* defaults = material->getDefaultInstance();
    defaults->setParameter("spaceDomain", int32_t(DrawList::MODEL));
    defaults->setParameter("color", float4(1.0f));
    defaults->setParameter("opacity", 1.0f);
}

} // namespace

Figure::Figure(Context* context) : Node(context), bundle(context), entity(getEntity()) {
    // Set in the body because entity is declared after bundle and so is initialised later than it.
    bundle.entity = entity;
    // The node keeps its entity.
    bundle.mask &= ~RenderableBundle::ENTITIES;
}

Figure::~Figure() {
    // The renderable goes before what it draws with.
    filament::RenderableManager& rm = bundle.engine->getRenderableManager();
    if (rm.hasComponent(entity)) {
        rm.destroy(entity);
    }
    bundle.release(bundle.mask);
}

// Bit 0 of k picks the side along u and bit 1 the side along v. With c at the origin, u = (2, 0,
// 0) and v = (0, 1, 0), the corners are (-2, -1), (2, -1), (-2, 1) and (2, 1), and the half
// extents come out as (2, 1, 0).
void Figure::placeCorners(const float3& c, const float3& u, const float3& v, const float4* rect) {
    float3 lo{0.0f}, hi{0.0f};
    for (int k = 0; k < 4; ++k) {
        Corner& corner = cornerRecord[k];
        corner.position = c + ((k & 2) ? v : -v) + ((k & 1) ? u : -u);
        // The rectangle is ordered (uA, uB, vA, vB), unlike the (u0, v0, u1, v1) of
        // DrawList::addImage().
        corner.uv = rect ? float2((k & 1) ? rect->y : rect->x, (k & 2) ? rect->w : rect->z) : float2(0.0f);
        // Corner 0 replaces the zero start values, so the box does not stretch to the origin for a
        // quad that lies away from it.
        lo = k ? min(lo, corner.position) : corner.position;
        hi = k ? max(hi, corner.position) : corner.position;
    }
    const float3 center = (lo + hi) * 0.5f;
    const float3 half = (hi - lo) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        bounds.center[i] = center[i];
        bounds.halfExtent[i] = half[i];
    }
}

Figure* Figure::create(Context* context, filament::Texture* texture, const float3& c, const float3& u,
                       const float3& v, const float4& rect) {
    auto* figure = new Figure(context);
    if (filament::Material* material =
            detail::builtInMaterial(context, "::unlit", "materials/unlit.filamat", "Figure::create()")) {
        filament::MaterialInstance* mi = MaterialParams::create(material, "figure");
        // Without face culling the quad shows from both sides, whichever way u and v turn.
        MaterialParams::setCullingMode(mi, filament::backend::CullingMode::NONE);
        // Stored before setTexture() runs, since that reads the instance from the bundle and
        // returns false without one.
        figure->bundle.materialInstance = mi;
        figure->setTexture(texture);
    }
    figure->placeCorners(c, u, v, &rect);

    DrawList::Buffer scratch(sizeof(DrawList::ImageVertex));
    auto* out = reinterpret_cast<DrawList::ImageVertex*>(scratch.growVertices(4));
    for (int k = 0; k < 4; ++k) {
        const Corner& corner = figure->cornerRecord[k];
        std::memcpy(out[k].position, &corner.position, sizeof(out[k].position));
        std::memcpy(out[k].uv, &corner.uv, sizeof(out[k].uv));
        // White in every vertex; the look is changed through the material parameters instead.
        out[k].color = 0xFFFFFFFFu;
    }
    std::memcpy(scratch.indices.grow(6), kIndices, sizeof(kIndices));
    // The range is added only with an instance. build() takes an empty range list as nothing to
    // draw.
    if (figure->bundle.materialInstance) {
        *scratch.ranges.grow(1) = {0, 6, 0, 3, DrawList::Buffer::TRIANGLES, figure->bundle.materialInstance};
    }
    figure->build(scratch);
    return figure;
}

Figure* Figure::create(Context* context, const float3& c, const float3& u, const float3& v, uint32_t rgba) {
    auto* figure = new Figure(context);
    filament::MaterialInstance* mi = nullptr;
    if (filament::Material* material = detail::builtInMaterial(context, "::canvas_triangle",
                                                               "materials/canvas_triangle.filamat",
                                                               "Figure::create()", canvasDefaults)) {
        mi = MaterialParams::create(material, "figure");
        MaterialParams::set(mi, "spaceDomain", int32_t(DrawList::MODEL));
        MaterialParams::set(mi, "color", float4(1.0f));
        MaterialParams::set(mi, "opacity", 1.0f);
        MaterialParams::setCullingMode(mi, filament::backend::CullingMode::NONE);
        figure->bundle.materialInstance = mi;
    }
    figure->placeCorners(c, u, v, nullptr);

    DrawList::Buffer scratch(sizeof(DrawList::TriangleVertex));
    float3 positions[4];
    for (int k = 0; k < 4; ++k) {
        // Copied out because the corner records interleave texture coordinates with the positions,
        // and the encoder takes a plain position array.
        positions[k] = figure->cornerRecord[k].position;
    }
    scratch.appendTriangles(positions, 4, kIndices, 6, mi, EncodedStyle::packColor(rgba));
    if (!mi) {
        // The encoder has been called even without a material, so its range is dropped here to
        // make build() skip the renderable.
        scratch.ranges.count = 0;
    }
    figure->build(scratch);
    return figure;
}

// Turns the encoded buffer into renderer buffers and one renderable. With no vertices, indices or
// ranges, a renderable already on the entity is removed and nothing is uploaded.
void Figure::build(DrawList::Buffer& scratch) {
    filament::Engine& engine = *bundle.engine;
    filament::RenderableManager& rm = engine.getRenderableManager();
    const uint64_t vertexCount = scratch.vertices.count;
    const uint64_t indexCount = scratch.indices.count;
    if (vertexCount == 0 || indexCount == 0 || scratch.ranges.count == 0) {
        if (rm.hasComponent(entity)) {
            rm.destroy(entity);
        }
        return;
    }

    // An existing buffer is kept while it is large enough. A new one is sized by the scratch
    // capacity rather than the count, while the upload covers just the vertices in use.
    if (!bundle.vertexBuffer || bundle.vertexBuffer->getVertexCount() < vertexCount) {
        bundle.release(RenderableBundle::VERTEX_BUFFER);
        bundle.vertexBuffer = makeVertexBuffer(engine, scratch.vertexSize, scratch.vertices.capacity);
    }
    const size_t vertexBytes = size_t(vertexCount) * scratch.vertexSize;
    bundle.vertexBuffer->setBufferAt(
        engine, 0,
        filament::VertexBuffer::BufferDescriptor(uploadCopy(scratch.vertexBytes(), vertexBytes), vertexBytes,
                                                 freeCopy));

    if (!bundle.indexBuffer || bundle.indexBuffer->getIndexCount() < indexCount) {
        bundle.release(RenderableBundle::INDEX_BUFFER);
        bundle.indexBuffer = filament::IndexBuffer::Builder()
                                 .indexCount(uint32_t(scratch.indices.capacity))
                                 .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                 .build(engine);
    }
    // The encoders write 32-bit indices; a figure's few vertices fit 16 bits.
    const size_t indexBytes = size_t(indexCount) * sizeof(uint16_t);
    auto* narrow = static_cast<uint16_t*>(std::malloc(indexBytes));
    for (uint64_t k = 0; k < indexCount; ++k) {
        // Narrowing is lossless for indices up to 65535; the quad's indices run from 0 to 3.
        narrow[k] = uint16_t(scratch.indices.data[k]);
    }
    bundle.indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(narrow, indexBytes, freeCopy));

    // One primitive per run of ranges with the same primitive type and material instance.
    struct Run {
        DrawList::DrawRange first;
        uint64_t maxIndex;
        uint64_t indexCount;
    };
    std::vector<Run> runs;
    for (uint64_t k = 0; k < scratch.ranges.count; ++k) {
        const DrawList::DrawRange& r = scratch.ranges.data[k];
        // Neighbouring ranges merge by extending the last run, which relies on their indices
        // following on from each other and their vertices ascending. Ranges with offset 0,
        // vertices 0 to 3 and offset 6, vertices 4 to 7, of 6 indices each, become one run of 12
        // indices over vertices 0 to 7.
        if (!runs.empty() && runs.back().first.primitiveType == r.primitiveType &&
            runs.back().first.instance == r.instance) {
            runs.back().maxIndex = r.maxIndex;
            runs.back().indexCount += r.indexCount;
        } else {
            runs.push_back({r, r.maxIndex, r.indexCount});
        }
    }

    const float3 center(float(bounds.center[0]), float(bounds.center[1]), float(bounds.center[2]));
    const float3 half(float(bounds.halfExtent[0]), float(bounds.halfExtent[1]), float(bounds.halfExtent[2]));
    // The renderer refuses an empty box even with culling off when a side is flat: a hair of thickness.
    filament::RenderableManager::Builder builder(runs.size());
    builder.boundingBox(filament::Box{center, max(half, float3(1e-4f))})
        .priority(4)
        .culling(false)
        .castShadows(false)
        .receiveShadows(false);
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        builder.geometry(i, filament::RenderableManager::PrimitiveType(uint8_t(run.first.primitiveType)),
                         bundle.vertexBuffer, bundle.indexBuffer, size_t(run.first.indexOffset),
                         size_t(run.first.minIndex), size_t(run.maxIndex), size_t(run.indexCount));
        builder.material(i, run.first.instance);
        // The blend order follows the run order, so that blended primitives of this renderable are
        // drawn in the order they were encoded.
        builder.blendOrder(i, uint16_t(i));
    }
    // The earlier renderable is removed first, so that the entity carries just the new one.
    if (rm.hasComponent(entity)) {
        rm.destroy(entity);
    }
    builder.build(engine, entity);
}

bool Figure::setTexture(const filament::Texture* texture) {
    filament::MaterialInstance* mi = bundle.materialInstance;
    if (!texture || !mi) {
        return false;
    }
    // The filter is linear without mipmaps, so a shrunken texture is read from its base level and
    // needs no mip chain.
    const filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR,
                                           filament::TextureSampler::MagFilter::LINEAR,
                                           filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
    return MaterialParams::set(mi, "baseColor", texture, sampler);
}

// The pointer refers to the figure's own member and is valid as long as the figure lives. A null
// entity gives a null pointer here and a count of 0 below, so the two agree.
const utils::Entity* Figure::renderables() const {
    return entity.isNull() ? nullptr : &entity;
}

size_t Figure::renderableCount() const {
    return entity.isNull() ? 0 : 1;
}

} // namespace Tulm
