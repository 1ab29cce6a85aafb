#pragma once

// The draw lists' OpenGL fixture (llvmpipe under Xvfb): one context for the suite, and per test a draw list, a
// small off-screen swap chain with its renderer, and a view with an orthographic camera looking down -z.
#include "SharedContext.h"

#include "Tulm/Draw/DrawList.h"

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

#include <vector>

class DrawListGL : public ::testing::Test {
protected:
    static constexpr uint32_t W = 48, H = 48;
    using DrawList = Tulm::DrawList;

    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (!context->getEngine()) {
            return;
        }
        installDrawServices(*context);
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }

    void SetUp() override {
        engine = context->getEngine();
        if (!engine) {
            GTEST_SKIP() << "no OpenGL display";
        }
        list = DrawList::create(context);
        swapChain = engine->createSwapChain(W, H, filament::SwapChain::CONFIG_READABLE);
        renderer = engine->createRenderer();
        renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});
        scene = engine->createScene();
        eye = utils::EntityManager::get().create();
        camera = engine->createCamera(eye);
        camera->setProjection(filament::Camera::Projection::ORTHO, -1, 1, -1, 1, 0.1, 10);
        camera->lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
        view = engine->createView();
        view->setScene(scene);
        view->setCamera(camera);
        view->setViewport({0, 0, W, H});
        view->setPostProcessingEnabled(false);
    }

    void TearDown() override {
        if (!engine) {
            return;
        }
        context->destroy(list);
        engine->destroy(view);
        engine->destroy(scene);
        engine->destroyCameraComponent(eye);
        utils::EntityManager::get().destroy(eye);
        engine->destroy(renderer);
        engine->destroy(swapChain);
        engine->flushAndWait();
    }

    // Builds the list's renderable and renders it once; pixels come back bottom row first.
    std::vector<uint8_t> render(bool depthClear = true) {
        DrawList::BuildOptions options;
        options.depthClear = depthClear && list->depthCulling();
        list->buildRenderable(*list, options);
        scene->remove(*list);
        scene->addEntity(*list);
        return renderView(view);
    }

    // Renders `target` (a W x H view) once and ends the list's frame; rows bottom first.
    std::vector<uint8_t> renderView(filament::View* target) {
        std::vector<uint8_t> top(W * H * 4);
        bool rendered = false;
        for (int attempt = 0; attempt < 20 && !rendered; ++attempt) {
            if (renderer->beginFrame(swapChain)) {
                renderer->render(target);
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
        list->endFrame();
        // Rows arrive top first: turn them so that y counts up from the bottom like view pixels.
        std::vector<uint8_t> pixels(top.size());
        for (uint32_t y = 0; y < H; ++y) {
            std::copy_n(&top[(H - 1 - y) * W * 4], W * 4, &pixels[y * W * 4]);
        }
        return pixels;
    }
    static const uint8_t* at(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
        return &pixels[(y * W + x) * 4];
    }

    static inline Tulm::Context* context = nullptr;
    filament::Engine* engine = nullptr;
    DrawList* list = nullptr;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    filament::Scene* scene = nullptr;
    utils::Entity eye;
    filament::Camera* camera = nullptr;
    filament::View* view = nullptr;
};
