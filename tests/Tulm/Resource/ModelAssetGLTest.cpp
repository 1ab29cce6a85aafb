// An instance of a model whose two renderables share one index buffer: each must draw its own part of it, with
// its own duplicated material instance. Drawn, the left half of the view comes out red and the right half green;
// a renderable that drew the whole buffer would paint both halves in one colour, and a duplicate that lost its
// recorded tint would paint white.
#include "ModelFixture.h"
#include "SharedContext.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/TransformManager.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <gtest/gtest.h>

#include <vector>

using namespace filament;

TEST(ModelAsset, EachInstanceRenderableDrawsItsOwnIndexRange) {
    constexpr uint32_t W = 32, H = 16;
    auto* context = new Tulm::Context(nullptr, 1);
    Engine* engine = context->getEngine();
    ASSERT_NE(engine, nullptr) << "no OpenGL display";
    installResourceServices(*context);
    {
        Tulm::ModelAsset asset(context);
        fixture::fill(asset, context);
        // Both quads at the root, side by side.
        TransformManager& tm = engine->getTransformManager();
        for (utils::Entity e : {asset.entities[0], asset.entities[1]}) {
            tm.setTransform(tm.getInstance(e), math::mat4f());
        }
        Tulm::ModelAssetInstance* instance = asset.createInstance(0);
        ASSERT_EQ(instance->renderables.size(), 2u);

        SwapChain* swapChain = engine->createSwapChain(W, H, SwapChain::CONFIG_READABLE);
        Renderer* renderer = engine->createRenderer();
        renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});
        Scene* scene = engine->createScene();
        for (utils::Entity e : instance->renderables) {
            scene->addEntity(e);
        }
        const utils::Entity eye = utils::EntityManager::get().create();
        Camera* camera = engine->createCamera(eye);
        camera->setProjection(Camera::Projection::ORTHO, -1, 1, -1, 1, 0.1, 10);
        camera->lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
        View* view = engine->createView();
        view->setScene(scene);
        view->setCamera(camera);
        view->setViewport({0, 0, W, H});
        view->setPostProcessingEnabled(false);

        std::vector<uint8_t> pixels(W * H * 4);
        bool rendered = false;
        for (int attempt = 0; attempt < 20 && !rendered; ++attempt) {
            if (renderer->beginFrame(swapChain)) {
                renderer->render(view);
                renderer->readPixels(0, 0, W, H,
                                     backend::PixelBufferDescriptor(pixels.data(), pixels.size(),
                                                                    backend::PixelDataFormat::RGBA,
                                                                    backend::PixelDataType::UBYTE));
                renderer->endFrame();
                rendered = true;
            } else {
                engine->flushAndWait();
            }
        }
        ASSERT_TRUE(rendered);
        engine->flushAndWait();
        const uint8_t* row = &pixels[(H / 2) * W * 4];
        for (uint32_t x : {2u, W / 2 - 3, W / 2 + 3, W - 2}) {
            const uint8_t* p = row + x * 4;
            const bool left = x < W / 2;
            EXPECT_EQ(p[0] > 200, left) << "red at column " << x;
            EXPECT_EQ(p[1] > 200, !left) << "green at column " << x;
            EXPECT_LT(p[2], 50) << "column " << x;
        }

        engine->destroy(view);
        engine->destroy(scene);
        engine->destroyCameraComponent(eye);
        utils::EntityManager::get().destroy(eye);
        engine->destroy(renderer);
        engine->destroy(swapChain);
    }
    delete context;
}
