/*
 * Renders a material at reduced size into an off-screen texture, then copies that texture over a
 * window's viewport with a second quad. The constructor builds both quads and the showing view
 * once; `resize` makes the texture and ties it to the copying material, so it must succeed before
 * anything is drawn. `render` submits the small view and then the showing one, either called
 * directly or queued by `renderInNextFrame` for the next frame start. The shared `pending` flag
 * joins the two paths and tells the queued callback whether the quad still exists.
 */
#include "Tulm/Draw/DownscaledQuad.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Draw/Offscreen.h"
#include "Tulm/Draw/detail/BuiltInMaterial.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

namespace Tulm {

namespace {

// x, y, u, v of the unit square's corners; u is mirrored, as on the window-wide UI quad this stands in for.
constexpr float kDrawnCorners[] = {0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1};
// The same corners showing the target as it is: its bottom row at the bottom.
constexpr float kShownCorners[] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
// Both triangles run counter-clockwise with y up: (0,0), (1,0), (1,1), then (0,0), (1,1), (0,1).
constexpr uint16_t kQuadIndices[] = {0, 1, 2, 0, 2, 3};

filament::VertexBuffer* makeCorners(filament::Engine& engine, const float* corners) {
    filament::VertexBuffer* buffer =
        filament::VertexBuffer::Builder()
            .vertexCount(4)
            .bufferCount(1)
            .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT2, 0, 16)
            .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2, 8, 16)
            .build(engine);
    // The renderer reads these bytes later and no release callback is given, so `corners` must
    // outlive the upload; the constant tables do, a stack array would not. Each table holds 16
    // floats, four corners of 16 bytes, so one sizeof serves both.
    buffer->setBufferAt(engine, 0, {corners, sizeof(kDrawnCorners)});
    return buffer;
}

void buildQuad(filament::Engine& engine, utils::Entity entity, filament::VertexBuffer* vertices,
               filament::IndexBuffer* indices, filament::MaterialInstance* material) {
    filament::RenderableManager::Builder(1)
        .boundingBox({{0, 0, -1}, {1, 1, 1}})
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertices, indices, 0, 6)
        .material(0, material)
        .build(engine, entity);
}

} // namespace

DownscaledQuad* DownscaledQuad::create(Context* context, filament::MaterialInstance* material,
                                       DownscaledQuad** ownerSlot) {
    return context && context->getEngine() ? new DownscaledQuad(context, material, ownerSlot) : nullptr;
}

DownscaledQuad::DownscaledQuad(Context* context, filament::MaterialInstance* material, DownscaledQuad** ownerSlot)
    : Base(context, BASE), material(material), ownerSlot(ownerSlot) {
    filament::Engine& engine = *context->getEngine();
    utils::EntityManager& entities = *context->getEntityManager();
    entity = entities.create();
    shownEntity = entities.create();
    vertices = makeCorners(engine, kDrawnCorners);
    shownVertices = makeCorners(engine, kShownCorners);
    indices = filament::IndexBuffer::Builder()
                  .indexCount(6)
                  .bufferType(filament::IndexBuffer::IndexType::USHORT)
                  .build(engine);
    indices->setBuffer(engine, {kQuadIndices, sizeof(kQuadIndices)});
    // Without a material, or without the blit material below, that quad stays unbuilt and `resize`
    // returns false, so no target is made and `render` draws nothing. The view, scene and camera
    // are made regardless, which lets the destructor take them down unchecked.
    if (material) {
        buildQuad(engine, entity, vertices, indices, material);
    }
    if (filament::Material* picture = detail::builtInMaterial(context, BlitMaterialName, "materials/picture_blit.filamat",
                                                              "DownscaledQuad::DownscaledQuad()")) {
        // Only this instance belongs to the quad; the destructor destroys it and leaves the
        // material alone.
        blit = picture->createInstance();
        buildQuad(engine, shownEntity, shownVertices, indices, blit);
    }
    shown = engine.createView();
    // The picture is already encoded when it reaches this view; post-processing here would encode
    // it a second time.
    shown->setPostProcessingEnabled(false);
    shown->setShadowingEnabled(false);
    // Drawn over, not cleared: after an opaque view here, a post-processed view with a smaller viewport drawn
    // over it in the same frame did not show.
    shown->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    shownScene = engine.createScene();
    shownScene->addEntity(shownEntity);
    shownCamera = engine.createCamera(entities.create());
    // The projection spans 0..1 on both axes, so the unit quad fills the viewport whatever its
    // size in pixels.
    shownCamera->setProjection(filament::Camera::Projection::ORTHO, 0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    shown->setScene(shownScene);
    shown->setCamera(shownCamera);
}

DownscaledQuad::~DownscaledQuad() {
    // Cleared only while it still points here, so a slot that has since been given another quad
    // keeps it.
    if (ownerSlot && *ownerSlot == this) {
        *ownerSlot = nullptr;
    }
    // The off-screen view draws `entity`, so it goes before that renderable and its buffers.
    target.reset();
    filament::Engine& engine = *context->getEngine();
    utils::EntityManager& entities = *context->getEntityManager();
    shown->setScene(nullptr);
    shown->setCamera(nullptr);
    engine.destroy(shown);
    engine.destroy(shownScene);
    // The entity is read first: destroying the camera component leaves `shownCamera` dangling.
    const utils::Entity eye = shownCamera->getEntity();
    engine.destroyCameraComponent(eye);
    entities.destroy(eye);
    // The renderables go before the blit instance and the buffers they refer to. `material` is the
    // caller's and is not destroyed here.
    for (utils::Entity e : {entity, shownEntity}) {
        engine.getRenderableManager().destroy(e);
        entities.destroy(e);
    }
    if (blit) {
        engine.destroy(blit);
    }
    engine.destroy(vertices);
    engine.destroy(shownVertices);
    engine.destroy(indices);
}

// For example, resize(480, 270, 0, 0, 1920, 1080) shades 129,600 pixels instead of 2,073,600, a
// sixteenth, and stretches them over the window. A false return changes nothing: an earlier target
// and viewport stay as they were.
bool DownscaledQuad::resize(uint32_t width, uint32_t height, int32_t left, int32_t bottom, uint32_t shownWidth,
                            uint32_t shownHeight) {
    if (!material || !blit || width == 0 || height == 0 || shownWidth == 0 || shownHeight == 0) {
        return false;
    }
    // Set before the size check, so moving or stretching the shown area alone takes effect without
    // remaking the target.
    shown->setViewport({left, bottom, shownWidth, shownHeight});
    if (target && width == targetWidth && height == targetHeight) {
        return true;
    }
    target.reset();
    filament::Engine& engine = *context->getEngine();
    filament::Texture* color =
        filament::Texture::Builder()
            .width(width)
            .height(height)
            .levels(1)
            .sampler(filament::Texture::Sampler::SAMPLER_2D)
            .format(filament::Texture::InternalFormat::RGBA8)
            .usage(filament::Texture::Usage::COLOR_ATTACHMENT | filament::Texture::Usage::SAMPLEABLE)
            .build(engine);
    target.reset(Offscreen::create(context, &entity, 1, color, 0.0f, 0.0f, 0.0f, 1.0f));
    targetWidth = width;
    targetHeight = height;
    // The small picture is encoded as the window's post-processed views encode theirs, where it costs a small
    // part of the window: the full-size copy is then a plain one. Translucent as the UI's view is, it takes the
    // UI's colour grading program: the first frame compiles one the fewer. The quad covers the target all the same.
    filament::View* drawn = target->getView();
    drawn->setPostProcessingEnabled(true);
    drawn->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    drawn->setAntiAliasing(filament::View::AntiAliasing::NONE);
    drawn->setDithering(filament::View::Dithering::NONE);
    if (context->defaultColorGrading) {
        drawn->setColorGrading(context->defaultColorGrading);
    }
    // Matches the unit quad to the whole target, as the showing camera does for the viewport.
    drawn->getCamera().setProjection(filament::Camera::Projection::ORTHO, 0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    // Each new target has a new texture, so the blit must be pointed at it again or it would keep
    // sampling the old one. Linear filtering smooths the enlargement, and clamping keeps the
    // borders from blending with the opposite edge.
    blit->setParameter("picture", color,
                       filament::TextureSampler(filament::TextureSampler::MinFilter::LINEAR,
                                                filament::TextureSampler::MagFilter::LINEAR,
                                                filament::TextureSampler::WrapMode::CLAMP_TO_EDGE));
    return true;
}

// Clears `pending` first, so a direct call also cancels a queued one: the callback finds the flag
// false and returns, and the picture is drawn once.
void DownscaledQuad::render(filament::Renderer& renderer) {
    *pending = false;
    if (target) {
        // The target comes first because the showing view samples its texture.
        renderer.render(target->getView());
        renderer.render(shown);
    }
}

// Without a target the request is dropped, not kept for later; the caller asks again after a
// successful `resize`.
void DownscaledQuad::renderInNextFrame() {
    if (*pending || !target) {
        return;
    }
    *pending = true;
    // Held weakly, since the callback also captures a raw `this`: a shared copy would keep the
    // flag alive after the quad and hide that it is gone.
    std::weak_ptr<bool> alive = pending;
    context->renderStartSignal.connect(Runnable::create(
        [this, alive] {
            // Must come before any use of a member. Once locked, the flag also stays valid for the
            // rest of the callback.
            const std::shared_ptr<bool> flag = alive.lock();
            if (!flag || !*flag) {
                return;
            }
            // The context's renderer is the window's whose frame has just begun.
            if (filament::Renderer* renderer = context->getRenderer()) {
                render(*renderer);
            }
            *flag = false;
        },
        Runnable::ONCE));
}

filament::Texture* DownscaledQuad::texture() const {
    return target ? target->getColorTexture() : nullptr;
}

} // namespace Tulm
