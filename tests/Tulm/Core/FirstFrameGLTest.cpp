// A real OpenGL frame on llvmpipe: the clear colour and a triangle drawn with our unlit material, read back.
#include "EmbeddedResources.h"
#include "Tulm/Core/GraphicsEnvironment.h"
#include "Tulm/OrthoRender.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace filament;

namespace {

// Channels are ints widened from the bytes read back, so a difference such as 0 against 255 is
// plain signed arithmetic.
struct Rgba {
    int r, g, b, a;
};

// Only the three colour channels are compared; alpha is carried along but decides nothing. EXPECT
// rather than ASSERT lets one bad pixel report all its wrong channels, and `where` tells which
// pixel it was.
void expectNear(const Rgba& got, const Rgba& want, int tolerance, const char* where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

} // namespace

TEST(GraphicsEnvironment, ClearColourAndTriangleReadBack) {
    // Has to come before Engine::create, which brings up the OpenGL context.
    Tulm::prepareGraphicsEnvironment();
    Engine* engine = Engine::create(Engine::Backend::OPENGL);
    ASSERT_NE(engine, nullptr);
    constexpr uint32_t W = 64, H = 64;
    // A swap chain made from a size instead of a window is headless. CONFIG_READABLE is what
    // permits reading its pixels back.
    SwapChain* swapChain = engine->createSwapChain(W, H, SwapChain::CONFIG_READABLE);
    Renderer* renderer = engine->createRenderer();
    Scene* scene = engine->createScene();
    View* view = engine->createView();
    utils::Entity cameraEntity = utils::EntityManager::get().create();
    Camera* camera = engine->createCamera(cameraEntity);
    // The camera stays at the origin, so world x and y from -1 to 1 span the view: world x lands
    // at pixel (x + 1) * 32. Near -1 and far 1 put the triangle's plane z = 0 in the middle of the
    // depth range.
    camera->setProjection(Camera::Projection::ORTHO, -1, 1, -1, 1, -1, 1);
    view->setCamera(camera);
    view->setScene(scene);
    view->setViewport({0, 0, W, H});
    // Without post-processing there is no tone mapping, so the colours written reach the read-back
    // as they are, up to rounding.
    view->setPostProcessingEnabled(false);
    // Opaque blue shares no channel with the red triangle, so a pixel shows clearly which of the
    // two it came from.
    renderer->setClearOptions({.clearColor = {0.0f, 0.0f, 1.0f, 1.0f}, .clear = true});

    auto package = Tulm::EmbeddedResources::find("materials/unlit.filamat");
    Material* material = Material::Builder().package(package.data(), package.size()).build(*engine);
    ASSERT_NE(material, nullptr);
    // Static because Filament does not copy the memory behind a buffer descriptor: the backend
    // reads it later, and a descriptor without a callback does not say when. The vertex, uv and
    // index arrays below are static for the same reason.
    static const uint8_t white[4] = {255, 255, 255, 255};
    Texture* texture =
        Texture::Builder().width(1).height(1).levels(1).format(Texture::InternalFormat::RGBA8).build(*engine);
    texture->setImage(*engine, 0,
                      Texture::PixelBufferDescriptor(white, 4, Texture::Format::RGBA, Texture::Type::UBYTE));
    MaterialInstance* instance = material->createInstance();
    // A single white texel gives the same value at every uv, so the red expected below comes from
    // the tint.
    instance->setParameter("baseColor", texture, TextureSampler());
    instance->setParameter("tint", math::float4{1, 0, 0, 1});
    instance->setParameter("opacity", 1.0f);

    // Counter-clockwise, covering the lower-left half of the view and its centre.
    static const float positions[] = {-1, -1, 0, 1.2f, -1, 0, -1, 1.2f, 0};
    static const float uvs[] = {0, 0, 1, 0, 0, 1};
    static const uint16_t indices[] = {0, 1, 2};
    VertexBuffer* vb = VertexBuffer::Builder()
                           .vertexCount(3)
                           .bufferCount(2)
                           .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                           .attribute(VertexAttribute::UV0, 1, VertexBuffer::AttributeType::FLOAT2)
                           .build(*engine);
    vb->setBufferAt(*engine, 0, VertexBuffer::BufferDescriptor(positions, sizeof(positions)));
    vb->setBufferAt(*engine, 1, VertexBuffer::BufferDescriptor(uvs, sizeof(uvs)));
    IndexBuffer* ib = IndexBuffer::Builder().indexCount(3).bufferType(IndexBuffer::IndexType::USHORT).build(*engine);
    ib->setBuffer(*engine, IndexBuffer::BufferDescriptor(indices, sizeof(indices)));
    utils::Entity triangle = utils::EntityManager::get().create();
    // The box is a centre and half extents, so it reaches from -1.2 to 1.2 in x and y and holds
    // all three corners. Frustum culling is off, so the box cannot hide the triangle.
    RenderableManager::Builder(1)
        .boundingBox({{0, 0, 0}, {1.2f, 1.2f, 0.1f}})
        .material(0, instance)
        .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib)
        .culling(false)
        .build(*engine, triangle);
    scene->addEntity(triangle);

    std::vector<uint8_t> pixels;
    // ASSERT stops here on failure, since the lookup below indexes the vector without a bounds
    // check and relies on W * H * 4 bytes.
    ASSERT_TRUE(readFrame(engine, renderer, swapChain, view, W, H, pixels));

    // Rows arrive top row first; (x, y) here has its origin at the bottom left, as the view's viewport does.
    auto at = [&](uint32_t x, uint32_t y) {
        // Flips the row, then steps four bytes a pixel: (16, 16) is row 47 from the top, byte (47
        // * 64 + 16) * 4 = 12096.
        const uint8_t* p = &pixels[((H - 1 - y) * W + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // The slanted edge is the line x + y = 0.2. Pixel (16, 16) has its centre near (-0.48, -0.48),
    // well below that line; (62, 62) in the next check is near (0.95, 0.95), well above it.
    expectNear(at(W / 4, H / 4), {255, 0, 0, 255}, 6, "inside the triangle");
    expectNear(at(W - 2, H - 2), {0, 0, 255, 255}, 6, "the clear colour in the far corner");

    // Users go before what they use: the renderable before its buffers and material instance, the
    // instance before its material. Destroying an entity in the engine frees only its components;
    // the id itself goes back through the EntityManager.
    scene->remove(triangle);
    engine->destroy(triangle);
    utils::EntityManager::get().destroy(triangle);
    engine->destroy(vb);
    engine->destroy(ib);
    engine->destroy(instance);
    engine->destroy(material);
    engine->destroy(texture);
    engine->destroy(view);
    engine->destroy(scene);
    engine->destroyCameraComponent(cameraEntity);
    utils::EntityManager::get().destroy(cameraEntity);
    engine->destroy(renderer);
    engine->destroy(swapChain);
    Engine::destroy(&engine);
}
