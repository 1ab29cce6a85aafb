/*
 * Makes a screen's view draw into an offscreen colour and depth target of its viewport's size,
 * then shows that texture through a quad in a view of its own. Each frame needs prepare first,
 * which creates or resizes the target and attaches it, and then render, which draws the screen's
 * view and the quad. When built without its own view there is no quad: prepare draws the texture
 * at once and render does nothing.
 */
#include "Tulm/Scene/PostProcessor.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Scene/Screen.h"

#include "EmbeddedResources.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderTarget.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <math/vec2.h>
#include <math/vec4.h>
#include <utils/EntityManager.h>

namespace Tulm {

using namespace filament::math;

namespace {

struct QuadVertex {
    float4 position;
    float2 uv;
};
// The vertex attributes below use this size as their stride and put uv at byte 16, so padding or a
// new field would shift what the GPU reads.
static_assert(sizeof(QuadVertex) == 24, "the quad's stride is 24 bytes");

const QuadVertex kQuad[4] = {
    {{-1, -1, 0, 1}, {0, 0}}, {{1, -1, 0, 1}, {1, 0}}, {{-1, 1, 0, 1}, {0, 1}}, {{1, 1, 0, 1}, {1, 1}}};
// Two triangles sharing the diagonal between corners 1 and 2, both wound counter-clockwise.
const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

// Without its own view the members for the quad stay unset, and later methods test for that to
// choose their path.
PostProcessor::PostProcessor(Context* context, bool ownView) : context(context) {
    if (!ownView) {
        return;
    }
    filament::Engine& engine = *context->getEngine();
    utils::EntityManager& entities = *context->getEntityManager();
    quad = entities.create();
    scene = engine.createScene();
    view = engine.createView();
    camera = engine.createCamera(entities.create());
    // The ortho extents match the quad's corners at -1 and 1, so the quad fills the viewport.
    camera->setProjection(filament::Camera::Projection::ORTHO, -1, 1, -1, 1, 1, 100);
    camera->lookAt({0, 0, 1}, {0, 0, 0}, {0, 1, 0});
    view->setScene(scene);
    view->setCamera(camera);
    // With post-processing on, Filament would tone map the texture once more while copying it.
    view->setPostProcessingEnabled(false);

    vertexBuffer = filament::VertexBuffer::Builder()
                       .bufferCount(1)
                       .vertexCount(4)
                       .attribute(filament::VertexAttribute::POSITION, 0,
                                  filament::VertexBuffer::AttributeType::FLOAT4, 0, sizeof(QuadVertex))
                       .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2,
                                  16, sizeof(QuadVertex))
                       .build(engine);
    // The descriptor only points at the data and the upload happens later, so the array has to
    // outlive this call; static storage ensures that.
    vertexBuffer->setBufferAt(engine, 0, filament::VertexBuffer::BufferDescriptor(kQuad, sizeof(kQuad)));
    indexBuffer = filament::IndexBuffer::Builder()
                      .indexCount(6)
                      .bufferType(filament::IndexBuffer::IndexType::USHORT)
                      .build(engine);
    indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(kIndices, sizeof(kIndices)));
    // If the material cannot be loaded, the quad gets no renderable and never enters the scene.
    // That is why prepare checks for the component before using it.
    filament::MaterialInstance* instance = material();
    if (!instance) {
        return;
    }
    // Culling is off, so the bounding box does not decide whether the quad is drawn.
    filament::RenderableManager::Builder(1)
        .boundingBox({{0, 0, 0}, {1, 1, 1}})
        .material(0, instance)
        .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertexBuffer, indexBuffer, 0, 6)
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .build(engine, quad);
    scene->addEntity(quad);
}

// Order matters: the screen's view lets go of the target before it is destroyed, and the quad's
// renderable goes before the buffers and the material it refers to. The context, its engine and
// its entity manager must still be alive.
PostProcessor::~PostProcessor() {
    setScreen(nullptr);
    filament::Engine& engine = *context->getEngine();
    if (!quad.isNull()) {
        engine.destroy(quad);
        context->getEntityManager()->destroy(quad);
    }
    if (vertexBuffer) {
        engine.destroy(vertexBuffer);
    }
    if (indexBuffer) {
        engine.destroy(indexBuffer);
    }
    releaseTarget();
    if (baseColor) {
        engine.destroy(baseColor);
    }
    if (view) {
        engine.destroy(view);
    }
    if (scene) {
        engine.destroy(scene);
    }
    if (camera) {
        // The entity was not stored at creation, so it has to be read from the camera before its
        // component is destroyed.
        const utils::Entity e = camera->getEntity();
        engine.destroyCameraComponent(e);
        context->getEntityManager()->destroy(e);
    }
}

// Gives the previous screen's view back its default target. The textures are kept, and prepare
// reuses them if the new screen's viewport has the same size.
void PostProcessor::setScreen(Screen* s) {
    if (screen && screen->getView()) {
        screen->getView()->setRenderTarget(nullptr);
    }
    screen = s;
    dirty |= 1;
}

// Loads the material on first use and returns its default instance, or null on failure. A failure
// is not remembered, so the next call tries again.
filament::MaterialInstance* PostProcessor::material() {
    if (!baseColor) {
        auto bytes = EmbeddedResources::find("materials/post_base_color.filamat");
        if (bytes.empty()) {
            Logger::warn("PostProcessor::material() -> missing material package : {}",
                         "materials/post_base_color.filamat");
            return nullptr;
        }
        baseColor = filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context->getEngine());
        if (!baseColor) {
            return nullptr;
        }
        // Gives the sampler a valid texture until prepare binds the real one.
        baseColor->getDefaultInstance()->setParameter("baseColor", context->blackTexture, filament::TextureSampler());
    }
    return baseColor->getDefaultInstance();
}

// Destroys the target before the textures attached to it. The pointers are reset because prepare
// takes null to mean that a new one must be built, and a second call then does nothing.
void PostProcessor::releaseTarget() {
    filament::Engine& engine = *context->getEngine();
    if (target) {
        // Only our own target is detached; one that something else has set on the view stays.
        if (screen && screen->getView() && screen->getView()->getRenderTarget() == target) {
            screen->getView()->setRenderTarget(nullptr);
        }
        engine.destroy(target);
        target = nullptr;
    }
    if (texture) {
        engine.destroy(texture);
        texture = nullptr;
    }
    if (depth) {
        engine.destroy(depth);
        depth = nullptr;
    }
}

// Brings the target in line with the screen's current state and can be called every frame:
// textures are rebuilt only on a size change, and the view is touched only when its target
// differs.
void PostProcessor::prepare() {
    if (!screen) {
        return;
    }
    filament::View* screenView = screen->getView();
    if (dirty & 1) {
        // Clears bit 0 alone and leaves the other bits as they are.
        dirty &= uint8_t(~1);
        if (!enabled) {
            screenView->setRenderTarget(nullptr);
        }
    }
    if (!enabled) {
        // Disabled after the screen was set: the view must not keep drawing into a texture nobody shows.
        if (target && screenView->getRenderTarget() == target) {
            screenView->setRenderTarget(nullptr);
        }
        return;
    }
    filament::Engine& engine = *context->getEngine();
    const filament::Viewport& vp = screenView->getViewport();
    const uint32_t w = vp.width, h = vp.height;
    // A collapsed view has nothing to show: the last target stays until the view has a size again.
    if (w == 0 || h == 0) {
        return;
    }
    bool recreated = false;
    // Any difference in size rebuilds both textures: going from 800x600 to 800x601 is enough.
    if (!texture || texture->getWidth(0) != w || texture->getHeight(0) != h) {
        releaseTarget();
        using Usage = filament::Texture::Usage;
        auto make = [&](filament::Texture::InternalFormat format, Usage usage) {
            return filament::Texture::Builder()
                .width(w)
                .height(h)
                .levels(1)
                .sampler(filament::Texture::Sampler::SAMPLER_2D)
                .format(format)
                .usage(usage)
                .build(engine);
        };
        texture = make(filament::Texture::InternalFormat::RGBA8, Usage::COLOR_ATTACHMENT | Usage::SAMPLEABLE);
        // The screen's view draws 3D content into the target: it needs depth testing there too.
        depth = make(filament::Texture::InternalFormat::DEPTH24, Usage::DEPTH_ATTACHMENT);
        recreated = true;
        ++made;
    }
    // The material instance still refers to the destroyed texture at this point, so the new one
    // must be bound before the quad is drawn again.
    if (recreated && view) {
        filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR,
                                         filament::TextureSampler::MagFilter::LINEAR);
        if (filament::MaterialInstance* instance = material()) {
            instance->setParameter("baseColor", texture, sampler);
            filament::RenderableManager& renderables = engine.getRenderableManager();
            if (renderables.hasComponent(quad)) {
                renderables.setMaterialInstanceAt(renderables.getInstance(quad), 0, instance);
            }
        }
    }
    // Null on first use and after releaseTarget, so the target is rebuilt together with its
    // textures.
    if (!target) {
        target = filament::RenderTarget::Builder()
                     .texture(filament::RenderTarget::AttachmentPoint::COLOR, texture)
                     .texture(filament::RenderTarget::AttachmentPoint::DEPTH, depth)
                     .build(engine);
    }
    // Also attaches an existing target to a newly set screen whose size happens to match.
    if (screenView->getRenderTarget() != target) {
        screenView->setRenderTarget(target);
    }
    if (view) {
        // Drawn where the screen is in the window.
        view->setViewport(vp);
    } else {
        renderScreenView(true);
    }
}

void PostProcessor::renderScreenView(bool standalone) {
    filament::Renderer* renderer = context->getRenderer();
    if (!renderer || !target) {
        return;
    }
    filament::View* screenView = screen->getView();
    // Copied by value: a reference would change with the setViewport call below and the old place
    // would be lost. A viewport at (100, 50) of 800x600 becomes (0, 0) of 800x600 and then returns
    // to (100, 50).
    const filament::Viewport vp = screenView->getViewport();
    // The target is the viewport's size: the view draws into it from its corner, then gets its place back
    // (the renderer takes the viewport when it is asked to render, not later).
    screenView->setViewport({0, 0, vp.width, vp.height});
    // Filament takes standalone views outside a frame and ordinary ones between beginFrame and
    // endFrame, so the callers of prepare and render must keep to that.
    if (standalone) {
        renderer->renderStandaloneView(screenView);
    } else {
        renderer->render(screenView);
    }
    screenView->setViewport(vp);
}

// Does nothing until prepare has built a target.
void PostProcessor::render() {
    if (!screen || !enabled || !view || !target) {
        return;
    }
    filament::Renderer* renderer = context->getRenderer();
    if (!renderer) {
        return;
    }
    // The screen's view goes first, because the quad samples the texture it fills.
    renderScreenView(false);
    renderer->render(view);
}

} // namespace Tulm
