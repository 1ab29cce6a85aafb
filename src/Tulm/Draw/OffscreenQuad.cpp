/*
 * Draws one material over a unit-square quad into an off-screen target with a renderer of its own.
 * The constructor builds the quad, `resize` creates the target and frames the square with its
 * camera, and `render` draws it. `render` does nothing until a `resize` has succeeded.
 */
#include "Tulm/Draw/OffscreenQuad.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Offscreen.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <utils/EntityManager.h>

namespace Tulm {

namespace {

// x, y, u, v of the unit square's corners; u is mirrored, as on the window-wide UI quad this stands in for.
constexpr float kOffscreenQuadCorners[] = {0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1};
// Two triangles sharing the diagonal from corner 0 at (0, 0) to corner 2 at (1, 1).
constexpr uint16_t kOffscreenQuadIndices[] = {0, 1, 2, 0, 2, 3};

} // namespace

OffscreenQuad::OffscreenQuad(Context& context, filament::MaterialInstance* material, OffscreenQuad** ownerSlot)
    : Base(&context, BASE), material(material), ownerSlot(ownerSlot) {
    filament::Engine& engine = *context.getEngine();
    entity = context.getEntityManager()->create();
    vertices = filament::VertexBuffer::Builder()
                   .vertexCount(4)
                   .bufferCount(1)
                   .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT2,
                              0, 16)
                   .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2, 8, 16)
                   .build(engine);
    // The descriptor carries no release callback: the corner array is static, so the driver may
    // read it at any later time.
    vertices->setBufferAt(engine, 0, {kOffscreenQuadCorners, sizeof(kOffscreenQuadCorners)});
    indices = filament::IndexBuffer::Builder()
                  .indexCount(6)
                  .bufferType(filament::IndexBuffer::IndexType::USHORT)
                  .build(engine);
    indices->setBuffer(engine, {kOffscreenQuadIndices, sizeof(kOffscreenQuadIndices)});
    // Without a material the entity gets no renderable, and `resize` refuses to make a target for
    // it.
    if (material) {
        filament::RenderableManager::Builder(1)
            .boundingBox({{0, 0, -1}, {1, 1, 1}})
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertices, indices, 0, 6)
            .material(0, material)
            .build(engine, entity);
    }
}

OffscreenQuad::~OffscreenQuad() {
    // The slot is cleared only while it still names this quad; an owner that has stored another
    // one keeps it.
    if (ownerSlot && *ownerSlot == this) {
        *ownerSlot = nullptr;
    }
    // The target was created around the entity, so it goes before the entity and the buffers.
    target.reset();
    filament::Engine& engine = *context->getEngine();
    if (renderer) {
        engine.destroy(renderer);
    }
    if (swapChain) {
        engine.destroy(swapChain);
    }
    // The renderable refers to both buffers and is destroyed ahead of them. The material instance
    // came from the caller and is left alone.
    engine.getRenderableManager().destroy(entity);
    engine.destroy(vertices);
    engine.destroy(indices);
    context->getEntityManager()->destroy(entity);
}

bool OffscreenQuad::resize(uint32_t width, uint32_t height) {
    // A refused size leaves an existing target and its recorded size as they were.
    if (!material || width == 0 || height == 0) {
        return false;
    }
    if (target && width == targetWidth && height == targetHeight) {
        return true;
    }
    // Frees the old target first; otherwise the argument of the next `reset` would create the new
    // one while both existed.
    target.reset();
    target.reset(Offscreen::create(context, &entity, 1, width, height, true, 0.0f, 0.0f, 0.0f, 1.0f));
    targetWidth = width;
    targetHeight = height;
    filament::Camera* camera = &target->getView()->getCamera();
    // The 0 to 1 bounds fit the quad exactly to the target at any pixel size, and the depth range
    // of -1 to 1 holds its z of 0.
    camera->setProjection(filament::Camera::Projection::ORTHO, 0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    return true;
}

void OffscreenQuad::render() {
    if (!target) {
        return;
    }
    filament::Engine& engine = *context->getEngine();
    if (!renderer) {
        // Made at the first draw that has a target and kept across size changes.
        renderer = engine.createRenderer();
        swapChain = engine.createSwapChain(1, 1, 0);
        // A new renderer left the target black at its first frame: an empty frame goes first.
        if (swapChain && renderer->beginFrame(swapChain)) {
            renderer->endFrame();
        }
    }
    // A frame the renderer drops for pacing (the software renderer is behind) leaves the last picture.
    if (swapChain && renderer->beginFrame(swapChain)) {
        renderer->render(target->getView());
        renderer->endFrame();
    }
}

filament::Texture* OffscreenQuad::texture() const {
    // Null until a `resize` has succeeded. A size change replaces the target, so fetch the texture
    // again after it.
    return target ? target->getColorTexture() : nullptr;
}

} // namespace Tulm
