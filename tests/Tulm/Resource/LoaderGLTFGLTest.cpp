// Real glTF samples of assimp-testmodels drawn through OpenGL: each model and an instance of it cover pixels of
// the view where the model's box says they should.
#include "GltfSamples.h"
#include "OrthoShot.h"
#include "SharedContext.h"

#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace filament;

namespace {

constexpr uint32_t W = 64, H = 64;

// Draws the entities with an orthographic camera looking down -z at the box; answers the share of pixels that
// differ from the grey clear colour (lit materials without lights come out black, unlit ones in their colours).
double coverage(Engine* engine, const utils::Entity* renderables, size_t count, const Tulm::Node::Bounds& box) {
    const double r = std::max({box.halfExtent[0], box.halfExtent[1], box.halfExtent[2], 1e-3}) * 1.2;
    const std::vector<uint8_t> pixels = orthoShot(engine, renderables, count, W, H,
                                                  {box.center[0], box.center[1], box.center[2]}, r,
                                                  {0.5f, 0.5f, 0.5f, 1.0f});
    if (pixels.empty()) {
        return 0.0;
    }
    const uint8_t grey = pixels[0];
    size_t covered = 0;
    for (size_t i = 0; i < W * H; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(pixels[i * 4 + size_t(c)]) - int(grey)) > 20) {
                ++covered;
                break;
            }
        }
    }
    return double(covered) / double(W * H);
}

TEST(LoaderGLTF, SampleModelsAndTheirInstancesDraw) {
    if (gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb").empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    auto* context = new Tulm::Context(nullptr, 1);
    Engine* engine = context->getEngine();
    ASSERT_NE(engine, nullptr) << "no OpenGL display";
    installResourceServices(*context);
    {
        Tulm::LoaderGLTF loader(context);
        // Unlit where the file has materials, so that they show in their colours without lights.
        Tulm::ResourceLoader::Options unlit{32, 33};
        for (const char* name : {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
                                 "glTF2/BoxTextured-glTF/BoxTextured.gltf", "glTF2/draco/2CylinderEngine.gltf",
                                 "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
                                 "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
                                 "glTF2/simple_skin/simple_skin.gltf", "glTF2/BoxTexcoords-glTF/boxTexcoords.gltf"}) {
            SCOPED_TRACE(name);
            std::unique_ptr<Tulm::Resource> r(loader.load(gltfSample(name), &unlit));
            ASSERT_NE(r, nullptr);
            Tulm::Node::Bounds box;
            ASSERT_TRUE(r->boundingBox(&box));
            EXPECT_GT(coverage(engine, r->renderables(), r->renderableCount(), box), 0.05);
            Tulm::Resource* instance = nullptr;
            ASSERT_EQ(r->createInstances(&instance, 1), 1u);
            EXPECT_GT(coverage(engine, instance->renderables(), instance->renderableCount(), box), 0.05)
                << "the instance's own renderables and material instances";
            delete instance;
        }
        // Morph weights do not move the model (its geometry does not morph with these materials).
        {
            std::unique_ptr<Tulm::Resource> cube(loader.load(
                gltfSample("glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf"), &unlit));
            ASSERT_NE(cube, nullptr);
            Tulm::Node::Bounds box;
            cube->boundingBox(&box);
            box.halfExtent[0] = box.halfExtent[1] = box.halfExtent[2] = 4.0 * box.halfExtent[0];
            const double rest = coverage(engine, cube->renderables(), cube->renderableCount(), box);
            RenderableManager& rm = engine->getRenderableManager();
            rm.setMorphWeights(rm.getInstance(cube->renderables()[0]), math::float4(1, 1, 0, 0));
            const double morphed = coverage(engine, cube->renderables(), cube->renderableCount(), box);
            EXPECT_GT(rest, 0.02);
            EXPECT_EQ(morphed, rest);
        }
        // Lit and blended as the loader makes it by default: dark without lights, but drawn.
        std::unique_ptr<Tulm::Resource> lit(loader.load(gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"),
                                                        nullptr));
        ASSERT_NE(lit, nullptr);
        Tulm::Node::Bounds box;
        lit->boundingBox(&box);
        EXPECT_GT(coverage(engine, lit->renderables(), lit->renderableCount(), box), 0.05);
    }
    delete context;
}

} // namespace
