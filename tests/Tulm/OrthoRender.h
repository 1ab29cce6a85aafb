#pragma once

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
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// Renders `view` once into `swapChain` and reads its w x h RGBA pixels into `pixels`, top row first as they
// arrive. The renderer skips frames while the GPU is behind, so a refused frame lets it catch up and tries again.
// `inFrame`, when given, runs once the frame has begun, before the view renders. False when no frame could be
// begun.
inline bool readFrame(filament::Engine* engine, filament::Renderer* renderer, filament::SwapChain* swapChain,
                      filament::View* view, uint32_t w, uint32_t h, std::vector<uint8_t>& pixels,
                      const std::function<void()>& inFrame = {}) {
    pixels.assign(size_t(w) * h * 4, 0);
    bool rendered = false;
    for (int attempt = 0; attempt < 20 && !rendered; ++attempt) {
        if (renderer->beginFrame(swapChain)) {
            if (inFrame) {
                inFrame();
            }
            renderer->render(view);
            renderer->readPixels(0, 0, w, h,
                                 filament::backend::PixelBufferDescriptor(pixels.data(), pixels.size(),
                                                                          filament::backend::PixelDataFormat::RGBA,
                                                                          filament::backend::PixelDataType::UBYTE));
            renderer->endFrame();
            rendered = true;
        } else {
            engine->flushAndWait();
        }
    }
    engine->flushAndWait();
    return rendered;
}

// Turns rows read top first so that y counts up from the bottom like view pixels.
inline std::vector<uint8_t> bottomRowFirst(const std::vector<uint8_t>& top, uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels(top.size());
    for (uint32_t y = 0; y < h; ++y) {
        std::copy_n(&top[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &pixels[size_t(y) * w * 4]);
    }
    return pixels;
}

// A small read-back view for tests that draw: a headless swap chain, a clear (black unless told), no
// post-processing and an orthographic camera. `render` draws the scene once and returns its pixels bottom row
// first, like view pixels. A test whose camera lives elsewhere points `view` at it.
class OrthoRender {
public:
    OrthoRender(filament::Engine* engine, uint32_t width, uint32_t height,
                const filament::math::float4& clear = {0, 0, 0, 1})
        : engine(engine), W(width), H(height) {
        swapChain = engine->createSwapChain(W, H, filament::SwapChain::CONFIG_READABLE);
        renderer = engine->createRenderer();
        renderer->setClearOptions({.clearColor = clear, .clear = true});
        scene = engine->createScene();
        eye = utils::EntityManager::get().create();
        camera = engine->createCamera(eye);
        view = engine->createView();
        view->setScene(scene);
        view->setCamera(camera);
        view->setViewport({0, 0, W, H});
        view->setPostProcessingEnabled(false);
    }
    ~OrthoRender() {
        engine->destroy(view);
        engine->destroy(scene);
        engine->destroyCameraComponent(eye);
        utils::EntityManager::get().destroy(eye);
        engine->destroy(renderer);
        engine->destroy(swapChain);
        engine->flushAndWait();
    }
    OrthoRender(const OrthoRender&) = delete;
    OrthoRender& operator=(const OrthoRender&) = delete;

    // Looks from `eye` at `target` over the box (left, right, bottom, top) of the view plane.
    void look(const filament::math::double3& from, const filament::math::double3& target,
              const filament::math::double3& up, double left, double right, double bottom, double top,
              double near = 0.1, double far = 100.0) {
        camera->setProjection(filament::Camera::Projection::ORTHO, left, right, bottom, top, near, far);
        camera->lookAt(filament::math::float3(from), filament::math::float3(target), filament::math::float3(up));
    }

    // One frame of `target` (a W x H view; this one's own unless told), rows bottom first; `inFrame` as for
    // `readFrame`.
    std::vector<uint8_t> render(filament::View* target = nullptr, const std::function<void()>& inFrame = {}) {
        std::vector<uint8_t> top;
        EXPECT_TRUE(readFrame(engine, renderer, swapChain, target ? target : view, W, H, top, inFrame));
        return bottomRowFirst(top, W, H);
    }
    const uint8_t* at(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) const {
        return &pixels[(y * W + x) * 4];
    }

    filament::Engine* engine;
    const uint32_t W, H;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    filament::Scene* scene = nullptr;
    utils::Entity eye;
    filament::Camera* camera = nullptr;
    filament::View* view = nullptr;
};
