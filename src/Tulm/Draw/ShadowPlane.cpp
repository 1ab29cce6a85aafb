#include "Tulm/Draw/ShadowPlane.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"

#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr float E = ShadowPlane::HALF_EXTENT;
// Counter-clockwise seen from above (+y), in the order the context's quad indices expect.
const float3 kCorners[4] = {{-E, 0.0f, E}, {E, 0.0f, E}, {-E, 0.0f, -E}, {E, 0.0f, -E}};

filament::Material* shadowMaterial(Context* context) {
    if (filament::Material* m = context->findMaterial("::shadow_plane")) {
        return m;
    }
    auto bytes = EmbeddedResources::find("materials/shadow_plane.filamat");
    if (bytes.empty()) {
        Logger::warn("ShadowPlane::ShadowPlane() -> missing material package : {}", "materials/shadow_plane.filamat");
        return nullptr;
    }
    filament::Material* m =
        filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context->getEngine());
    if (m) {
        context->registerMaterial("::shadow_plane", m);
    }
    return m;
}

} // namespace

ShadowPlane::ShadowPlane(Context* context) : SceneElement(context, SHADOW_PLANE) {
    filament::Engine& engine = *context->getEngine();
    renderable = context->getEntityManager()->create();
    context->getTransformManager()->create(renderable);
    filament::Material* material = shadowMaterial(context);
    if (!material || !context->quadIndexBuffer) {
        return;
    }
    instance = material->createInstance();
    instance->setParameter("shadowStrength", 0.3f);
    vertices = filament::VertexBuffer::Builder()
                   .vertexCount(4)
                   .bufferCount(1)
                   .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT3)
                   .build(engine);
    // The corners are static: nothing to free after the upload.
    vertices->setBufferAt(engine, 0, filament::VertexBuffer::BufferDescriptor(kCorners, sizeof(kCorners)));
    filament::RenderableManager::Builder(1)
        .boundingBox({{0.0f, 0.0f, 0.0f}, {E, 0.01f, E}})
        .material(0, instance)
        .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertices, context->quadIndexBuffer, 0, 6)
        .culling(false)
        .castShadows(false)
        .receiveShadows(true)
        .build(engine, renderable);
    place();
}

ShadowPlane::~ShadowPlane() {
    filament::Engine& engine = *context->getEngine();
    engine.destroy(renderable);
    context->getTransformManager()->destroy(renderable);
    context->getEntityManager()->destroy(renderable);
    if (instance) {
        engine.destroy(instance);
    }
    if (vertices) {
        engine.destroy(vertices);
    }
}

void ShadowPlane::update() {
    if (changes & PLACEMENT_CHANGED) {
        place();
        changes &= uint8_t(~PLACEMENT_CHANGED);
    }
}

void ShadowPlane::place() {
    filament::TransformManager& transforms = *context->getTransformManager();
    mat4f m;
    if (orientation == Z_UP) {
        // The quad is modelled in the x-z plane: turn its normal from +y to +z.
        m = mat4f::translation(float3{0.0f, 0.0f, offset}) * mat4f::rotation(float(M_PI / 2.0), float3{1, 0, 0});
    } else {
        m = mat4f::translation(float3{0.0f, offset, 0.0f});
    }
    transforms.setTransform(transforms.getInstance(renderable), m);
}

} // namespace Tulm
