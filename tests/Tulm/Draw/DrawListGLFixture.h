#pragma once

// The draw lists' OpenGL fixture (llvmpipe under Xvfb): one context for the suite, and per test a draw list, a
// small off-screen swap chain with its renderer, and a view with an orthographic camera looking down -z.
#include "SharedContext.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/OrthoRender.h"

#include <filament/Camera.h>
#include <filament/Engine.h>

#include <gtest/gtest.h>

#include <memory>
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
        shot = std::make_unique<OrthoRender>(engine, W, H);
        shot->look({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, -1, 1, -1, 1, 0.1, 10);
        swapChain = shot->swapChain;
        renderer = shot->renderer;
        scene = shot->scene;
        camera = shot->camera;
        view = shot->view;
    }

    void TearDown() override {
        if (!engine) {
            return;
        }
        context->destroy(list);
        shot.reset();
    }

    // Builds the list's renderable and renders it once; pixels come back bottom row first.
    std::vector<uint8_t> render(bool depthClear = true) {
        DrawList::BuildOptions options;
        options.depthClear = depthClear && list->depthCulling();
        list->buildRenderable(list->getEntity(), options);
        scene->remove(list->getEntity());
        scene->addEntity(list->getEntity());
        return renderView(view);
    }

    // Renders `target` (a W x H view) once and ends the list's frame; rows bottom first.
    std::vector<uint8_t> renderView(filament::View* target) {
        std::vector<uint8_t> pixels = shot->render(target);
        list->endFrame();
        return pixels;
    }
    static const uint8_t* at(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
        return &pixels[(y * W + x) * 4];
    }

    static inline Tulm::Context* context = nullptr;
    filament::Engine* engine = nullptr;
    DrawList* list = nullptr;
    std::unique_ptr<OrthoRender> shot;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    filament::Scene* scene = nullptr;
    filament::Camera* camera = nullptr;
    filament::View* view = nullptr;
};
