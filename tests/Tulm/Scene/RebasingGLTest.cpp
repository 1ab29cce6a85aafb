// A node 500 km from the origin, seen from a camera a few centimetres away: Filament keeps single-precision
// transforms, so without re-basing the camera's position would be rounded to 3 cm steps and the node would jump by
// pixels as the camera glides. The scene re-bases the tree near the camera; the node's edge must land where the
// double-precision geometry puts it, frame after frame.
#include "SharedContext.h"
#include "Tulm/Core/Context.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace filament;
using namespace filament::math;

namespace {

// A quad from x = -1 to 0 and y = -1 to 1 on its own node entity: its right edge is the node's origin.
struct Quad : Tulm::Node {
    Quad(Tulm::Context* context, MaterialInstance* material) : Node(context) {
        Engine& engine = *context->getEngine();
        static const float positions[] = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0};
        static const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
        static const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        vb = VertexBuffer::Builder()
                 .vertexCount(4)
                 .bufferCount(2)
                 .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                 .attribute(VertexAttribute::UV0, 1, VertexBuffer::AttributeType::FLOAT2)
                 .build(engine);
        vb->setBufferAt(engine, 0, VertexBuffer::BufferDescriptor(positions, sizeof(positions)));
        vb->setBufferAt(engine, 1, VertexBuffer::BufferDescriptor(uvs, sizeof(uvs)));
        ib = IndexBuffer::Builder().indexCount(6).bufferType(IndexBuffer::IndexType::USHORT).build(engine);
        ib->setBuffer(engine, IndexBuffer::BufferDescriptor(indices, sizeof(indices)));
        RenderableManager::Builder(1)
            .boundingBox({{-0.5f, 0, 0}, {0.5f, 1, 0.01f}})
            .material(0, material)
            .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib)
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .build(engine, getEntity());
    }
    ~Quad() override {
        Engine& engine = *context->getEngine();
        engine.destroy(getEntity());
        engine.destroy(vb);
        engine.destroy(ib);
    }
    const utils::Entity* renderables() const override { return entityAddress(); }
    size_t renderableCount() const override { return 1; }

    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
};

} // namespace

TEST(Scene, ANodeFarFromTheOriginStaysStillNextToTheCamera) {
    constexpr uint32_t W = 64, H = 16;
    constexpr double fovDegrees = 20.0;
    constexpr double distance = 1.0;
    constexpr double far = 500000.0; // exact in single precision, so the edge itself is not rounded
    auto* context = new Tulm::Context(nullptr, 1);
    installSceneServices(*context);
    Engine* engine = context->getEngine();
    SwapChain* swapChain = engine->createSwapChain(W, H, SwapChain::CONFIG_READABLE);
    Renderer* renderer = engine->createRenderer();
    renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});

    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, W, H);
    screen->getView()->setPostProcessingEnabled(false);
    screen->getCamera()->getCamera()->setProjection(fovDegrees, double(W) / H, 0.05, 100.0,
                                                    filament::Camera::Fov::HORIZONTAL);
    Material* unlit = context->findMaterial("::unlit");
    ASSERT_NE(unlit, nullptr);
    MaterialInstance* red = unlit->createInstance();
    red->setParameter("baseColor", context->whiteTexture, TextureSampler());
    red->setParameter("tint", float4{1, 0, 0, 1});
    red->setParameter("opacity", 1.0f);
    auto* quad = new Quad(context, red);
    quad->setParent(screen->getScene()->getRoot());
    quad->setTransform(mat4::translation(double3{far, -20.0, 7.0}));

    // The camera glides along x in steps smaller than single precision resolves at this distance.
    const double halfWidth = distance * std::tan(fovDegrees * M_PI / 360.0);
    const double pixelsPerMetre = (W / 2.0) / halfWidth;
    const double steps[] = {0.0, 0.013, 0.027, 0.041, -0.011, -0.048, 0.006};
    double floatErrorPixels = 0.0;
    std::vector<uint8_t> pixels(W * H * 4);
    for (double dx : steps) {
        const double cameraX = far + dx;
        screen->getCamera()->setModelMatrix(mat4::translation(double3{cameraX, -20.0, 7.0 + distance}));
        floatErrorPixels = std::max(floatErrorPixels, std::abs(double(float(cameraX)) - cameraX) * pixelsPerMetre);
        screen->prepare();
        ASSERT_TRUE(readFrame(engine, renderer, swapChain, screen->getView(), W, H, pixels)) << "camera offset " << dx;
        // The edge sits at the node's origin; the quad covers everything left of it.
        const double expectedEdge = W / 2.0 - dx * pixelsPerMetre;
        int redColumns = 0;
        const uint8_t* row = &pixels[(H / 2) * W * 4];
        for (uint32_t x = 0; x < W; ++x) {
            redColumns += row[x * 4] > 128 && row[x * 4 + 2] < 64;
        }
        EXPECT_NEAR(redColumns, expectedEdge, 1.0) << "camera offset " << dx;
    }
    EXPECT_GT(floatErrorPixels, 2.0) << "the camera steps are finer than floats at this distance";
    EXPECT_NE(screen->getScene()->getRoot()->getRenderOrigin(), double3(0.0)) << "the tree was re-based";

    context->destroy(quad);
    context->destroy(screen);
    engine->destroy(red);
    engine->destroy(renderer);
    engine->destroy(swapChain);
    delete context;
}
