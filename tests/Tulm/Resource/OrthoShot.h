#pragma once

// One frame of a set of renderables through an orthographic camera looking down -z, read back as RGBA rows (the
// top row first). For the resource tests that check what a model draws.

#include <backend/PixelBufferDescriptor.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/Entity.h>
#include <utils/EntityManager.h>

#include <cstdint>
#include <vector>

// Draws `count` entities into a w x h view whose camera sees [-r, r] around `centre` from +z, on `clear`. Empty
// when no frame could be begun.
inline std::vector<uint8_t> orthoShot(filament::Engine* engine, const utils::Entity* entities, size_t count,
                                      uint32_t w, uint32_t h, const filament::math::double3& centre, double r,
                                      const filament::math::float4& clear) {
    using namespace filament;
    SwapChain* swapChain = engine->createSwapChain(w, h, SwapChain::CONFIG_READABLE);
    Renderer* renderer = engine->createRenderer();
    renderer->setClearOptions({.clearColor = clear, .clear = true});
    Scene* scene = engine->createScene();
    for (size_t i = 0; i < count; ++i) {
        scene->addEntity(entities[i]);
    }
    const utils::Entity eye = utils::EntityManager::get().create();
    Camera* camera = engine->createCamera(eye);
    camera->setProjection(Camera::Projection::ORTHO, -r, r, -r, r, 0.01 * r, 10 * r);
    camera->lookAt(centre + math::double3(0, 0, 4 * r), centre, {0, 1, 0});
    View* view = engine->createView();
    view->setScene(scene);
    view->setCamera(camera);
    view->setViewport({0, 0, w, h});
    view->setPostProcessingEnabled(false);

    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    bool rendered = false;
    for (int attempt = 0; attempt < 20 && !rendered; ++attempt) {
        if (renderer->beginFrame(swapChain)) {
            renderer->render(view);
            renderer->readPixels(0, 0, w, h,
                                 backend::PixelBufferDescriptor(pixels.data(), pixels.size(),
                                                                backend::PixelDataFormat::RGBA,
                                                                backend::PixelDataType::UBYTE));
            renderer->endFrame();
            rendered = true;
        } else {
            engine->flushAndWait();
        }
    }
    engine->flushAndWait();
    engine->destroy(view);
    engine->destroy(scene);
    engine->destroyCameraComponent(eye);
    utils::EntityManager::get().destroy(eye);
    engine->destroy(renderer);
    engine->destroy(swapChain);
    return rendered ? pixels : std::vector<uint8_t>();
}
