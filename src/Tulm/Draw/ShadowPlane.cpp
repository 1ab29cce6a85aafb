/*
 * Fits a shadow-receiving quad to the part of a level plane that a camera sees. `prepare` takes
 * the four world positions from `corners`, moves them into the renderer's frame, and uploads them
 * with a matching bounding box. Texture coordinates and tangents are written once in the
 * constructor, so later calls change only positions. The buffers and the renderable are made by
 * the first `prepare` that has both a screen and a material instance, and reused after that.
 */
#include "Tulm/Draw/ShadowPlane.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/detail/BuiltInMaterial.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <math/mat3.h>
#include <math/norm.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tulm {

using namespace filament::math;

namespace {

// The constructor sets no strength on the plane's own instance and relies on this default of the
// material.
filament::Material* shadowMaterial(Context* context) {
    return detail::builtInMaterial(context, "::shadow_plane", "materials/shadow_plane.filamat",
                                   "ShadowPlane::ShadowPlane()", [](filament::Material* m) {
                                       m->getDefaultInstance()->setParameter("shadowStrength",
                                                                             ShadowPlane::DEFAULT_STRENGTH);
                                   });
}

// Tangent +X, bitangent -Z, normal +Y, packed once for the process.
const short4& tangentFrame() {
    // The cross product of (1, 0, 0) and (0, 0, -1) is (0, 1, 0), so the frame is right-handed and
    // can be packed as a quaternion. Its four signed 16-bit values match the normalized SHORT4
    // attribute declared in `prepare`.
    static const short4 packed = [] {
        const quatf q = mat3f::packTangentFrame(mat3f{float3{1, 0, 0}, float3{0, 0, -1}, float3{0, 1, 0}});
        return packSnorm16(q.xyzw);
    }();
    return packed;
}

// Filament calls this once it has finished with an upload; it pairs with the `malloc` in
// `prepare`.
void freeCopy(void* buffer, size_t, void*) {
    std::free(buffer);
}

// The corners come row by row, not around the edge, so the triangles share the diagonal 1-2. Both
// wind the same way.
const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

ShadowPlane::ShadowPlane(Context* context) : SceneElement(context, SHADOW_PLANE), bundle(context) {
    bundle.secondEntity = context->getEntityManager()->create();
    // The transform stays at identity, because `prepare` writes vertices that are already in the
    // renderer's frame.
    context->getTransformManager()->create(bundle.secondEntity);
    // If there is no material, no instance is made; `setShadowStrength` and `prepare` check for
    // that and do nothing.
    if (filament::Material* material = shadowMaterial(context)) {
        bundle.materialInstance = material->createInstance();
    }
    const float2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        vertexData[i].uv = uvs[i];
        std::memcpy(vertexData[i].tangents, &tangentFrame(), sizeof(vertexData[i].tangents));
    }
}

ShadowPlane* ShadowPlane::create(Context* context) {
    return new ShadowPlane(context);
}

ShadowPlane* ShadowPlane::create(Context* context, Camera*) {
    return new ShadowPlane(context);
}

ShadowPlane::~ShadowPlane() {
    bundle.release(bundle.mask);
}

void ShadowPlane::setShadowStrength(float strength) {
    if (bundle.materialInstance) {
        bundle.materialInstance->setParameter("shadowStrength", strength);
    }
}

void ShadowPlane::update() {
    // Only the placement bit is cleared; other bits in `changes` survive.
    changes &= uint8_t(~PLACEMENT_CHANGED);
}

// Each corner ray runs from the near to the far clip plane and is cut at `height`. With a near
// point (0, 10, 0), a far point (100, -90, 0), Y up and height 0, s is -100 and t is 0.1, which
// gives (10, 0, 0).
std::array<double3, 4> ShadowPlane::corners(const mat4& W, float height, bool zUp) {
    const int k = zUp ? 2 : 1;
    const double h = height;
    const double2 ndc[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    std::array<double3, 4> out;
    for (int i = 0; i < 4; ++i) {
        const double4 n4 = W * double4(ndc[i].x, ndc[i].y, -1.0, 1.0);
        const double4 f4 = W * double4(ndc[i].x, ndc[i].y, 1.0, 1.0);
        // The unprojected points are homogeneous; dividing by w makes them world positions.
        const double3 n = n4.xyz / n4.w;
        const double3 f = f4.xyz / f4.w;
        const double s = f[k] - n[k];
        // s is the height the ray gains from near to far. When it is almost zero the ray runs
        // level, and dividing by it would throw the corner far away.
        if (std::abs(s) >= 1e-4) {
            const double t = (h - n[k]) / s;
            // Outside 0 to 1 the plane isn't between near and far. A near height of 5 and a far
            // height of 105 with `height` 0 give t = -0.05, so the near point is used instead.
            if (t >= 0.0 && t <= 1.0) {
                out[i] = n + (f - n) * t;
            } else {
                out[i] = n;
                out[i][k] = 0.0;
            }
        } else if (i > 0) {
            // Two equal corners flatten a triangle of the quad but keep its coordinates finite.
            out[i] = out[i - 1];
        } else {
            // No previous corner: the near point dropped onto the plane.
            out[i] = n;
            out[i][k] = h;
        }
    }
    return out;
}

void ShadowPlane::prepare(SceneVisitor& visitor) {
    Screen* screen = visitor.screen();
    if (!screen || !bundle.materialInstance) {
        return;
    }
    filament::Engine& engine = *context->getEngine();
    // The origin is subtracted in double precision before the conversion to float, so a plane far
    // from the world's origin keeps its fine detail.
    const double3 origin = screen->getCamera()->getRenderOrigin();
    const auto world = corners(visitor.snapshot().matrices.worldFromClip, offset, orientation == Z_UP);
    float3 lo{FLT_MAX}, hi{-FLT_MAX};
    for (int i = 0; i < 4; ++i) {
        // Relative to the render origin, the frame the renderer's camera is placed in.
        const double3 p = world[i] - origin;
        float3 v;
        for (int c = 0; c < 3; ++c) {
            // A double beyond the float range has no defined conversion, so it is limited first.
            v[c] = float(std::clamp(p[c], -double(FLT_MAX), double(FLT_MAX)));
        }
        vertexData[i].position = v;
        lo = min(lo, v);
        hi = max(hi, v);
    }
    // The renderer refuses an empty box for a shadow receiver.
    const float3 half = max((hi - lo) * 0.5f, float3(1e-3f));
    // `Box` takes a centre and half sizes: x from -4 to 6 becomes centre 1 and half size 5. The
    // plane's up axis has no extent, so its half size is the 0.001 minimum.
    const filament::Box box{(lo + hi) * 0.5f, half};

    if (!bundle.vertexBuffer) {
        using Attribute = filament::VertexAttribute;
        using Type = filament::VertexBuffer::AttributeType;
        // The offsets 0, 12 and 20 and the stride of 28 must follow the layout of `Vertex`.
        bundle.vertexBuffer = filament::VertexBuffer::Builder()
                                  .vertexCount(4)
                                  .bufferCount(1)
                                  .attribute(Attribute::POSITION, 0, Type::FLOAT3, 0, sizeof(Vertex))
                                  .attribute(Attribute::UV0, 0, Type::FLOAT2, 12, sizeof(Vertex))
                                  .attribute(Attribute::TANGENTS, 0, Type::SHORT4, 20, sizeof(Vertex))
                                  .normalized(Attribute::TANGENTS)
                                  .build(engine);
        bundle.indexBuffer = filament::IndexBuffer::Builder()
                                 .indexCount(6)
                                 .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                 .build(engine);
        // The indices are static and never change, so they are uploaded once without a copy.
        bundle.indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(kIndices, sizeof(kIndices)));
    }
    // A copy per upload: the driver may read it after the next frame has rewritten the vertices.
    void* copy = std::malloc(sizeof(vertexData));
    std::memcpy(copy, vertexData.data(), sizeof(vertexData));
    bundle.vertexBuffer->setBufferAt(engine, 0,
                                     filament::VertexBuffer::BufferDescriptor(copy, sizeof(vertexData), freeCopy));

    filament::RenderableManager& renderables = *context->getRenderableManager();
    const utils::Entity e = bundle.secondEntity;
    // The renderable needs the buffers and a box, so it can't be built in the constructor. Later
    // calls refill the same vertex buffer and need only move the box, which would otherwise be
    // culled by an old position.
    if (!renderables.hasComponent(e)) {
        filament::RenderableManager::Builder(1)
            .boundingBox(box)
            .material(0, bundle.materialInstance)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, bundle.vertexBuffer,
                      bundle.indexBuffer, 0, 6)
            .priority(5)
            .castShadows(false)
            .receiveShadows(true)
            .build(engine, e);
    } else {
        renderables.setAxisAlignedBoundingBox(renderables.getInstance(e), box);
    }
}

} // namespace Tulm
