// Assimp models drawn through OpenGL: every node of a multi-node OBJ, in the model and in its instances, draws
// its own part of the shared index buffer in its own material.
#include "AssimpFixtures.h"
#include "OrthoShot.h"
#include "SharedContext.h"

#include "Tulm/Resource/LoaderAssimp.h"

#include <filament/Engine.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;

struct Pixel {
    int r, g, b;
};

Pixel at(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * W + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

TEST(LoaderAssimp, EveryNodeOfAnInstanceDrawsItsOwnPart) {
    auto* context = new Tulm::Context(nullptr, 1);
    ASSERT_NE(context->getEngine(), nullptr) << "no OpenGL display";
    installResourceServices(*context);
    {
        fixture::ScratchFolder folder;
        folder.write("two.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
        // A red box on the left (x 0 to 2) and a green one on the right (x 3 to 5), each its own node.
        const std::string path =
            folder.write("two.obj", fixture::boxObj({{0, 0, 0}, {3, 0, 0}}, 2.0, "mtllib two.mtl\n", {"red", "green"}));
        Tulm::LoaderAssimp loader(context);
        const Tulm::ResourceLoader::Options unlit{32};
        std::unique_ptr<Tulm::Resource> model(loader.load(path, &unlit));
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->renderableCount(), 2u);
        Tulm::Node::Bounds box;
        ASSERT_TRUE(model->boundingBox(&box));

        Tulm::Resource* own = nullptr;
        ASSERT_EQ(model->createInstances(&own, 1), 1u);
        model->setOption("material.share");
        Tulm::Resource* shared = nullptr;
        ASSERT_EQ(model->createInstances(&shared, 1), 1u);
        std::unique_ptr<Tulm::Resource> a(own), b(shared);

        for (Tulm::Resource* r : {model.get(), a.get(), b.get()}) {
            SCOPED_TRACE(r == model.get() ? "model" : r == a.get() ? "instance" : "instance sharing materials");
            // The camera sees x from -0.5 to 5.5: the left box around column 16, the right one around 48.
            const std::vector<uint8_t> pixels =
                orthoShot(context->getEngine(), r->renderables(), r->renderableCount(), W, H,
                          {box.center[0], box.center[1], box.center[2]}, 3.0, {0, 0, 1, 1});
            ASSERT_FALSE(pixels.empty());
            const Pixel left = at(pixels, 16, 32), gap = at(pixels, 32, 32), right = at(pixels, 48, 32);
            EXPECT_GT(left.r, 200);
            EXPECT_LT(left.g, 40);
            EXPECT_LT(left.b, 40);
            EXPECT_LT(right.r, 40);
            EXPECT_GT(right.g, 200);
            EXPECT_LT(right.b, 40);
            EXPECT_GT(gap.b, 200) << "nothing between the boxes";
        }

        // Lit as loaded by default: dark without lights, but drawn over the clear colour.
        std::unique_ptr<Tulm::Resource> lit(loader.load(path, nullptr));
        ASSERT_NE(lit, nullptr);
        const std::vector<uint8_t> pixels =
            orthoShot(context->getEngine(), lit->renderables(), lit->renderableCount(), W, H,
                      {box.center[0], box.center[1], box.center[2]}, 3.0, {0, 0, 1, 1});
        ASSERT_FALSE(pixels.empty());
        EXPECT_LT(at(pixels, 16, 32).b, 100);
        EXPECT_GT(at(pixels, 32, 32).b, 200);
    }
    delete context;
}

} // namespace
