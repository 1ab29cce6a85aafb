// An instance of a model whose two renderables share one index buffer: each must draw its own part of it, with
// its own duplicated material instance. Drawn, the left half of the view comes out red and the right half green;
// a renderable that drew the whole buffer would paint both halves in one colour, and a duplicate that lost its
// recorded tint would paint white.
#include "ModelFixture.h"
#include "SharedContext.h"
#include "Tulm/OrthoRender.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Scene.h>
#include <filament/TransformManager.h>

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

        OrthoRender target(engine, W, H);
        for (utils::Entity e : instance->renderables) {
            target.scene->addEntity(e);
        }
        target.camera->setProjection(Camera::Projection::ORTHO, -1, 1, -1, 1, 0.1, 10);
        target.camera->lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
        const std::vector<uint8_t> pixels = target.render();
        const uint8_t* row = &pixels[(H / 2) * W * 4];
        for (uint32_t x : {2u, W / 2 - 3, W / 2 + 3, W - 2}) {
            const uint8_t* p = row + x * 4;
            const bool left = x < W / 2;
            EXPECT_EQ(p[0] > 200, left) << "red at column " << x;
            EXPECT_EQ(p[1] > 200, !left) << "green at column " << x;
            EXPECT_LT(p[2], 50) << "column " << x;
        }
    }
    delete context;
}
