#pragma once

#include <backend/PixelBufferDescriptor.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// A small read-back view for tests that draw: a headless swap chain, a black clear, no post-processing and an
// orthographic camera. `render` draws the scene once and returns its pixels bottom row first, like view pixels.
class OrthoRender {
public:
    OrthoRender(filament::Engine* engine, uint32_t width, uint32_t height) : engine(engine), W(width), H(height) {
        swapChain = engine->createSwapChain(W, H, filament::SwapChain::CONFIG_READABLE);
        renderer = engine->createRenderer();
        renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});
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
              const filament::math::double3& up, double left, double right, double bottom, double top) {
        camera->setProjection(filament::Camera::Projection::ORTHO, left, right, bottom, top, 0.1, 100.0);
        camera->lookAt(filament::math::float3(from), filament::math::float3(target), filament::math::float3(up));
    }

    std::vector<uint8_t> render() {
        std::vector<uint8_t> top(W * H * 4);
        bool rendered = false;
        for (int attempt = 0; attempt < 20 && !rendered; ++attempt) {
            if (renderer->beginFrame(swapChain)) {
                renderer->render(view);
                renderer->readPixels(0, 0, W, H,
                                     filament::backend::PixelBufferDescriptor(
                                         top.data(), top.size(), filament::backend::PixelDataFormat::RGBA,
                                         filament::backend::PixelDataType::UBYTE));
                renderer->endFrame();
                rendered = true;
            } else {
                engine->flushAndWait();
            }
        }
        EXPECT_TRUE(rendered);
        engine->flushAndWait();
        // Rows arrive top first.
        std::vector<uint8_t> pixels(top.size());
        for (uint32_t y = 0; y < H; ++y) {
            std::copy_n(&top[(H - 1 - y) * W * 4], W * 4, &pixels[y * W * 4]);
        }
        return pixels;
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
