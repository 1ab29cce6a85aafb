/*
 * Draws a view into textures and hands the pixels back later through callbacks. `create` builds
 * the view, scene and camera itself, while `fromView` wraps a view that exists; both record in
 * `flags` what the destructor has to destroy. A typical round is `render` or `renderInFrame`, then
 * `readPixels`, whose result arrives in `onPixels` once the GPU has delivered it. Requests still
 * under way hold only a weak reference to the object, so it may be deleted while they are pending.
 */
#include "Tulm/Draw/Offscreen.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Resource/TextureFunctions.h"
#include "Tulm/Scene/Camera.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/Texture.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

namespace Tulm {

namespace {

// Travels through the renderer as a raw user pointer. It shares ownership of the provider, because
// the GPU copy still writes into that memory when the Offscreen is already gone.
struct PixelRequest {
    std::weak_ptr<Offscreen*> owner;
    std::shared_ptr<Offscreen::BufferProvider> provider;
    int index;
    int width;
    int height;
};

} // namespace

// All the buffers are allocated up front: for a 640 by 360 view that is four times 921,600 bytes.
Offscreen::BufferProvider::BufferProvider(size_t size) {
    for (Buffer& b : buffers) {
        b.pixels = std::make_unique<uint8_t[]>(size);
        b.size = size;
    }
}

// Takes the first free buffer. The size test comes after the `inUse` test because remaking a busy
// buffer would free memory a read-back is writing to. With four read-backs in flight a fifth call
// gets -1.
int Offscreen::BufferProvider::acquire(size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < BUFFER_COUNT; ++i) {
        Buffer& b = buffers[i];
        if (b.inUse) {
            continue;
        }
        // A view that changed size since the buffers were made: a free buffer is remade to fit.
        if (b.size != size) {
            b.pixels = std::make_unique<uint8_t[]>(size);
            b.size = size;
        }
        b.inUse = true;
        return int(i);
    }
    return -1;
}

void Offscreen::BufferProvider::release(int index) {
    std::lock_guard<std::mutex> lock(mutex);
    buffers[size_t(index)].inUse = false;
}

Offscreen::Offscreen(Context* context) : context(context), self(std::make_shared<Offscreen*>(this)) {}

Offscreen* Offscreen::create(Context* context, const utils::Entity* entities, size_t count, uint32_t width,
                             uint32_t height, bool srgb, float r, float g, float b, float a) {
    return create(context, entities, count, createColorTarget(context->getEngine(), width, height, srgb), r, g, b, a);
}

Offscreen* Offscreen::create(Context* context, const utils::Entity* entities, size_t count, filament::Texture* color,
                             float r, float g, float b, float a) {
    filament::Engine& engine = *context->getEngine();
    const uint32_t width = uint32_t(color->getWidth(0));
    const uint32_t height = uint32_t(color->getHeight(0));
    auto* o = new Offscreen(context);
    o->view = engine.createView();
    // Without post-processing there is no tone mapping, so the colours reach the texture as the
    // materials and the sky give them.
    o->view->setPostProcessingEnabled(false);
    o->scene = engine.createScene();
    o->cameraComponent = engine.createCamera(context->getEntityManager()->create());
    o->view->setScene(o->scene);
    o->view->setCamera(o->cameraComponent);
    o->view->setViewport({0, 0, width, height});
    o->scene->setSkybox(filament::Skybox::Builder().color({r, g, b, a}).build(engine));
    // With no entities the scene shows just the sky colour.
    if (entities && count) {
        o->scene->addEntities(entities, count);
    }
    o->camera = std::make_unique<Camera>(o->cameraComponent);
    o->color = color;
    o->depth = createDepthTarget(&engine, width, height);
    o->target = filament::RenderTarget::Builder()
                    .texture(filament::RenderTarget::AttachmentPoint::COLOR, o->color)
                    .texture(filament::RenderTarget::AttachmentPoint::DEPTH, o->depth)
                    .build(engine);
    o->view->setRenderTarget(o->target);
    o->flags = OWNS_VIEW | OWNS_SCENE | OWNS_CAMERA | OWNS_COLOR | OWNS_TARGET;
    return o;
}

// The view must already have a camera, since its address is taken here. Scene, camera and view get
// no ownership bit, so the destructor leaves them alone.
Offscreen* Offscreen::fromView(Context* context, filament::View* view, filament::Texture* color, bool srgb) {
    if (!view) {
        return nullptr;
    }
    filament::Engine& engine = *context->getEngine();
    auto* o = new Offscreen(context);
    o->view = view;
    o->scene = view->getScene();
    o->cameraComponent = &view->getCamera();
    o->camera = std::make_unique<Camera>(o->cameraComponent);
    filament::RenderTarget* existing = view->getRenderTarget();
    // A target without a colour texture offers nothing to read, so it is dropped, and with no
    // `color` given the last branch below builds a complete one.
    if (existing && !existing->getTexture(filament::RenderTarget::AttachmentPoint::COLOR)) {
        engine.destroy(existing);
        view->setRenderTarget(nullptr);
        existing = nullptr;
    }
    auto build = [&](filament::Texture* c, filament::Texture* d) {
        return filament::RenderTarget::Builder()
            .texture(filament::RenderTarget::AttachmentPoint::COLOR, c)
            .texture(filament::RenderTarget::AttachmentPoint::DEPTH, d)
            .build(engine);
    };
    // A given texture wins over the view's own target. It stays the caller's here, as OWNS_COLOR
    // is not set, unlike in `create`, which takes its texture over.
    if (color) {
        o->color = color;
        o->depth = createDepthTarget(&engine, uint32_t(color->getWidth(0)), uint32_t(color->getHeight(0)));
        o->target = build(o->color, o->depth);
        o->flags = OWNS_TARGET;
    } else if (existing) {
        o->target = existing;
        o->color = existing->getTexture(filament::RenderTarget::AttachmentPoint::COLOR);
        // Only the depth texture is ever destroyed by the target's destructor: this one is not its own.
        o->depth = nullptr;
        o->flags = 0;
    } else {
        const filament::Viewport& vp = view->getViewport();
        o->color = createColorTarget(&engine, vp.width, vp.height, srgb);
        o->depth = createDepthTarget(&engine, vp.width, vp.height);
        o->target = build(o->color, o->depth);
        o->flags = OWNS_COLOR | OWNS_TARGET;
    }
    view->setRenderTarget(o->target);
    return o;
}

Offscreen::~Offscreen() {
    filament::Engine& engine = *context->getEngine();
    // The view must let go of the target before the target is destroyed, and the target goes
    // before the textures attached to it. A target that was adopted from the view stays in place.
    if ((flags & OWNS_VIEW) || (flags & OWNS_TARGET)) {
        view->setRenderTarget(nullptr);
    }
    if (flags & OWNS_TARGET) {
        engine.destroy(target);
    }
    if (flags & OWNS_COLOR) {
        engine.destroy(color);
    }
    if (flags & OWNS_CAMERA) {
        // The entity is read first, because it cannot be asked of a destroyed component. The
        // component and its entity are two separate things to destroy.
        const utils::Entity e = cameraComponent->getEntity();
        engine.destroyCameraComponent(e);
        context->getEntityManager()->destroy(e);
    }
    if (flags & OWNS_SCENE) {
        if (filament::Skybox* sky = scene->getSkybox()) {
            engine.destroy(sky);
        }
        engine.destroy(scene);
    }
    if (flags & OWNS_VIEW) {
        view->setScene(nullptr);
        view->setCamera(nullptr);
        engine.destroy(view);
    }
    if (depth) {
        engine.destroy(depth);
    }
    camera.reset();
    done = nullptr;
    pixels = nullptr;
}

void Offscreen::render() {
    draw(true);
}

void Offscreen::renderInFrame() {
    draw(false);
}

void Offscreen::draw(bool standalone) {
    filament::Renderer* renderer = context->getRenderer();
    // A standalone view has to be drawn outside a begun frame, and the plain `render` call inside
    // one. While a done request is pending the drawing is skipped, and the `requestDone` below
    // returns at once.
    if (!(flags & DONE_PENDING) && renderer) {
        if (standalone) {
            renderer->renderStandaloneView(view);
        } else {
            renderer->render(view);
        }
    }
    if (flags & READ_AFTER_RENDER) {
        requestDone();
    }
}

void Offscreen::requestDone() {
    if (flags & DONE_PENDING) {
        return;
    }
    flags |= DONE_PENDING;
    // The signal may fire after this object is deleted, so the callback captures the weak
    // reference instead of `this`.
    std::weak_ptr<Offscreen*> owner = self;
    context->postRenderSignal.connect(Runnable::create(
        [owner]() {
            if (auto alive = owner.lock()) {
                if ((*alive)->done) {
                    (*alive)->done();
                }
            }
        },
        Runnable::ONCE));
}

void Offscreen::readPixels(PixelCallback callback, bool flush) {
    filament::Renderer* renderer = context->getRenderer();
    if (!renderer) {
        return;
    }
    const filament::Viewport& vp = view->getViewport();
    // Four bytes per pixel, one for each RGBA channel; 640 by 360 needs 921,600 bytes. An empty
    // viewport ends the call without the callback.
    const size_t size = size_t(vp.width) * vp.height * 4;
    if (size == 0) {
        return;
    }
    if (!provider) {
        provider = std::make_shared<BufferProvider>(size);
    }
    const int index = provider->acquire(size);
    if (index < 0) {
        Logger::warn("Offscreen::readPixels() -> there is no buffer available, skip. "
                     "m_BufferProvider->bufferCount() = {}, at frame {}",
                     provider->bufferCount(), context->frameCount);
        return;
    }
    // Stored only once a buffer is secured, so a skipped request leaves the earlier callback in
    // place. There is one callback for the object: read-backs still in flight report to the
    // newest.
    pixels = std::move(callback);
    auto* request = new PixelRequest{self, provider, index, int(vp.width), int(vp.height)};
    filament::backend::PixelBufferDescriptor buffer(
        provider->data(index), size, filament::backend::PixelDataFormat::RGBA,
        filament::backend::PixelDataType::UBYTE,
        [](void*, size_t, void* user) {
            std::unique_ptr<PixelRequest> r(static_cast<PixelRequest*>(user));
            if (auto alive = r->owner.lock()) {
                (*alive)->onPixels(r->index, r->width, r->height);
            } else {
                r->provider->release(r->index);
            }
        },
        request);
    renderer->readPixels(target, uint32_t(vp.left), uint32_t(vp.bottom), vp.width, vp.height, std::move(buffer));
    // Blocks until the GPU has finished the commands issued so far, trading speed for an earlier
    // result.
    if (flush) {
        context->getEngine()->flushAndWait();
    }
}

// The buffer is released after the callback returns and may then be overwritten, so a callback
// that needs the pixels longer must copy them. With no callback set the buffer is still released.
void Offscreen::onPixels(int index, int width, int height) {
    if (pixels) {
        pixels(width, height, 4, provider->data(index));
    }
    provider->release(index);
}

} // namespace Tulm
