// Off-screen targets and the post-processor drawing under Xvfb: a coloured quad read back, read-backs in flight,
// the done request, and a post-processed screen with its target following the viewport.
#include "SharedContext.h"

#include "Tulm/HeadlessWindow.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Draw/Grid.h"
#include "Tulm/Draw/Offscreen.h"
#include "Tulm/Draw/Skybox.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PostProcessor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderTarget.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace filament::math;

// Keeps each message as its own string, so a test can count the messages and search their text.
struct Capture : Tulm::Logger {
    void write(const char* line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The aliases below give three suites this one fixture. Its suite-level setup therefore runs once
// for each of them, and every suite gets a new context and window that its tests share. Inside the
// tests the alias names hide the Tulm classes, so those are written with Tulm::.
class Drawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        // Without an engine there is nothing to draw with. The context stays, so that SetUp() can
        // ask it and skip each test.
        if (!context->getEngine()) {
            return;
        }
        installDrawServices(*context);
        window.open(context, 64, 64);
        window.renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});
    }
    // The window was opened with this context, so it closes while the context still exists.
    // Clearing the pointer leaves nothing stale before the next suite sets it.
    static void TearDownTestSuite() {
        if (context->getEngine()) {
            window.close(context);
        }
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
    }

    // A green quad over the middle half of a view looking down -z.
    utils::Entity greenQuad() {
        // The caller must store the returned entity in `quad`, or TearDown() will not destroy the
        // renderable. The vertex buffer and the material instance go into members here.
        filament::Engine& engine = *context->getEngine();
        // Static because Filament reads the data later, on its own thread, after this function has
        // returned. Each vertex is three position floats and two UV floats, hence the stride of 20
        // bytes and the UV offset of 12.
        static const float corners[] = {-0.5f, -0.5f, 0, 0, 0, 0.5f, -0.5f, 0, 1, 0,
                                        -0.5f, 0.5f,  0, 0, 1, 0.5f, 0.5f,  0, 1, 1};
        vertices =
            filament::VertexBuffer::Builder()
                .bufferCount(1)
                .vertexCount(4)
                .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT3, 0, 20)
                .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2, 12, 20)
                .build(engine);
        vertices->setBufferAt(engine, 0, filament::VertexBuffer::BufferDescriptor(corners, sizeof(corners)));
        instance = context->findMaterial("::unlit")->createInstance();
        instance->setParameter("tint", float4(0, 1, 0, 1));
        const utils::Entity e = utils::EntityManager::get().create();
        // The index buffer belongs to the context and is only borrowed, so TearDown() leaves it
        // alone. Six indices make the quad's two triangles.
        filament::RenderableManager::Builder(1)
            .boundingBox({{0, 0, 0}, {1, 1, 1}})
            .material(0, instance)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertices, context->quadIndexBuffer, 0,
                      6)
            .culling(false)
            .receiveShadows(false)
            .castShadows(false)
            .build(engine, e);
        return e;
    }
    void TearDown() override {
        // GoogleTest calls TearDown() even when SetUp() has skipped the test, so the engine has to
        // be checked again.
        if (!context->getEngine()) {
            return;
        }
        filament::Engine& engine = *context->getEngine();
        // The renderable uses the instance and the vertex buffer, so it goes first. Tests that
        // never call greenQuad() leave all three empty.
        if (!quad.isNull()) {
            engine.destroy(quad);
        }
        if (instance) {
            engine.destroy(instance);
        }
        if (vertices) {
            engine.destroy(vertices);
        }
    }

    // One world unit is half the picture's width. The camera sits at z = 5 with a depth range of
    // 0.1 to 10, so geometry at z = 0 is well inside it.
    static void look(Tulm::Camera* camera) {
        camera->setCustomProjection(mat4::ortho(-1, 1, -1, 1, 0.1, 10), 0.1, 10);
        camera->setModelMatrix(mat4::lookAt(double3{0, 0, 5}, double3{0, 0, 0}, double3{0, 1, 0}));
    }

    static Tulm::Context* context;
    static inline HeadlessWindow window;
    utils::Entity quad;
    filament::VertexBuffer* vertices = nullptr;
    filament::MaterialInstance* instance = nullptr;
};

Tulm::Context* Drawing::context = nullptr;

using Offscreen = Drawing;
using PostProcessor = Drawing;
using Grid = Drawing;

TEST_F(Offscreen, AColouredQuadReadsBack) {
    quad = greenQuad();
    auto* target = Tulm::Offscreen::create(context, &quad, 1, 32, 32, false, 0, 0, 1, 1);
    look(target->getCamera());
    target->render();
    std::vector<uint8_t> pixels;
    int width = 0, channels = 0;
    // The callback writes to locals by reference, so it has to run before they go out of scope. It
    // copies the pixels because the read-back buffers are used again.
    target->readPixels(
        [&](int w, int h, int c, const uint8_t* p) {
            width = w;
            channels = c;
            pixels.assign(p, p + size_t(w) * h * c);
        },
        true);
    context->getEngine()->flushAndWait();
    ASSERT_EQ(width, 32);
    ASSERT_EQ(channels, 4);
    ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
    // Four bytes a pixel, 32 pixels a row: (16, 16) starts at byte (16 * 32 + 16) * 4 = 2112.
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * 32 + size_t(x)) * 4]; };
    const uint8_t* middle = at(16, 16);
    EXPECT_LT(middle[0], 8);
    EXPECT_GT(middle[1], 247);
    EXPECT_LT(middle[2], 8);
    // The quad covers pixels 8 to 23 on both axes, so (2, 2) lies outside it, whichever end the
    // rows start from.
    const uint8_t* corner = at(2, 2);
    EXPECT_LT(corner[1], 8) << "the sky shows the clear colour";
    EXPECT_GT(corner[2], 247);
    delete target;
}

TEST_F(Offscreen, AFifthReadBackInFlightIsSkipped) {
    auto* target = Tulm::Offscreen::create(context, nullptr, 0, 8, 8, true, 1, 0, 0, 1);
    target->render();
    auto* capture = new Capture;
    // Installed after render(), so that only messages from the read-backs are counted.
    Tulm::Logger::install(capture);
    int delivered = 0;
    // Nothing waits between the calls, so the first four hold all four buffers and the fifth finds
    // none.
    for (int i = 0; i < 5; ++i) {
        target->readPixels([&](int, int, int, const uint8_t*) { ++delivered; }, false);
    }
    ASSERT_EQ(capture->lines.size(), 1u);
    EXPECT_NE(capture->lines[0].find("Offscreen::readPixels() -> there is no buffer available, skip. "
                                     "m_BufferProvider->bufferCount() = 4, at frame"),
              std::string::npos)
        << capture->lines[0];
    Tulm::Logger::install(new Tulm::Logger);
    // Completes the four pending read-backs, which hand their buffers back. This must happen
    // before `delivered` goes out of scope.
    context->getEngine()->flushAndWait();
    EXPECT_EQ(delivered, 4) << "the last callback given serves every read-back in flight";
    // Every buffer is free again.
    target->readPixels([&](int, int, int, const uint8_t*) { ++delivered; }, true);
    // With `true` the callback has already run when readPixels() returns, so no flush is needed
    // here.
    EXPECT_EQ(delivered, 5);
    delete target;
}

TEST_F(Offscreen, ReadBackBuffersFollowTheViewport) {
    auto* target = Tulm::Offscreen::create(context, nullptr, 0, 8, 8, false, 0, 1, 0, 1);
    target->render();
    std::vector<int> widths;
    size_t bytes = 0;
    auto record = [&](int w, int h, int c, const uint8_t* p) {
        widths.push_back(w);
        bytes = size_t(w) * h * c;
        EXPECT_GT(p[1], 247) << "green";
    };
    // The buffers are made for the first read-back's size; a view that grows later gets buffers that fit it.
    target->getView()->setViewport(filament::Viewport(0, 0, 4, 4));
    target->render();
    target->readPixels(record, true);
    target->getView()->setViewport(filament::Viewport(0, 0, 8, 8));
    target->render();
    target->readPixels(record, true);
    target->getView()->setViewport(filament::Viewport(0, 0, 2, 2));
    target->render();
    target->readPixels(record, true);
    EXPECT_EQ(widths, (std::vector<int>{4, 8, 2}));
    EXPECT_EQ(bytes, 2u * 2u * 4u);
    delete target;
}

TEST_F(Offscreen, ADoneRequestFiresOnceAfterTheFrameAndHoldsRendering) {
    auto* target = Tulm::Offscreen::create(context, nullptr, 0, 8, 8, false, 0, 0, 0, 1);
    int done = 0;
    target->setDoneCallback([&done] { ++done; });
    target->flags |= Tulm::Offscreen::READ_AFTER_RENDER;
    // With READ_AFTER_RENDER set, render() itself raises the done request. The second render()
    // comes while that is pending and must not add another.
    target->render();
    EXPECT_TRUE(target->flags & Tulm::Offscreen::DONE_PENDING);
    target->render();
    std::vector<Tulm::Runnable*> scratch;
    // The first emit delivers the callback, and the second shows that it is not delivered again.
    context->postRenderSignal.emit(scratch, 0.0f);
    context->postRenderSignal.emit(scratch, 0.0f);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(target->flags & Tulm::Offscreen::DONE_PENDING) << "until its owner clears it";

    // A target destroyed before the frame ends is not called back.
    target->flags = uint8_t(target->flags & ~Tulm::Offscreen::DONE_PENDING);
    target->requestDone();
    delete target;
    context->postRenderSignal.emit(scratch, 0.0f);
    EXPECT_EQ(done, 1);
}

TEST_F(Offscreen, AroundAScreensViewIntoAGivenTexture) {
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, 16, 16);
    filament::Texture* color =
        filament::Texture::Builder()
            .width(16)
            .height(16)
            .levels(1)
            .format(filament::Texture::InternalFormat::RGBA8)
            .usage(filament::Texture::Usage::COLOR_ATTACHMENT | filament::Texture::Usage::SAMPLEABLE)
            .build(*context->getEngine());
    auto* target = Tulm::Offscreen::fromView(context, screen->getView(), color, false);
    // OWNS_TARGET alone: the view stays with the screen and the texture with this test, which is
    // why both are destroyed separately below.
    EXPECT_EQ(target->flags, Tulm::Offscreen::OWNS_TARGET);
    EXPECT_EQ(screen->getView()->getRenderTarget(), target->getRenderTarget());
    EXPECT_EQ(target->getColorTexture(), color);
    // Deleting the target also detaches it from the view, so the screen is not left pointing at a
    // destroyed render target.
    delete target;
    EXPECT_EQ(screen->getView()->getRenderTarget(), nullptr);
    context->getEngine()->destroy(color);
    context->destroy(screen);
}

// One frame of `screen` onto the swap chain, read back.
std::vector<uint8_t> frame(Tulm::Context* context, filament::Renderer* renderer, filament::SwapChain* chain,
                           Tulm::Screen* screen) {
    // Stays empty if no frame was drawn or no read-back arrived, so callers check the size before
    // they index into it.
    std::vector<uint8_t> pixels;
    // The request is made before the frame is drawn, so that render() can serve it.
    screen->requestReadback(
        [&](int, int, int, std::shared_ptr<uint8_t> p, uint64_t size) { pixels.assign(p.get(), p.get() + size); });
    screen->prepare();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // beginFrame() returns false when Filament wants the frame skipped. Waiting for the
        // backend lets it catch up before the next of at most 20 attempts.
        if (renderer->beginFrame(chain)) {
            screen->render();
            renderer->endFrame();
            break;
        }
        context->getEngine()->flushAndWait();
    }
    // The read-back callback writes to the local `pixels`, so it must have finished before the
    // return.
    context->getEngine()->flushAndWait();
    return pixels;
}

TEST_F(PostProcessor, APostProcessedScreenShowsItsPicture) {
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(8, 4, 24, 16);
    look(screen->getCamera());
    // Post-processing on: the view's output goes through Filament's colour pipeline (and Mesa's quirk).
    screen->setPostProcessing(true);
    auto* sky = Tulm::Skybox::create(context, 0.5f, 0.25f, 1.0f, 1.0f);
    screen->getScene()->setSkybox(sky);
    auto* post = new Tulm::PostProcessor(context, true);
    screen->setPostProcessor(post);

    // The sky fills the view, so every pixel should have its colour: 0.5, 0.25 and 1.0 become
    // about 128, 64 and 255.
    const std::vector<uint8_t> pixels = frame(context, window.renderer, window.swapChain, screen);
    ASSERT_EQ(pixels.size(), 24u * 16u * 4u);
    ASSERT_NE(post->targetTexture(), nullptr);
    EXPECT_EQ(post->targetTexture()->getWidth(0), 24u);
    EXPECT_EQ(screen->getView()->getRenderTarget(), post->renderTarget());
    const int expected[3] = {128, 64, 255};
    // The first pixel, the first one of row 8 (byte 768) and the last. All three offsets are
    // multiples of 4, so adding c picks the right channel.
    for (size_t i : {size_t(0), pixels.size() / 2, pixels.size() - 4}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pixels[i + size_t(c)], expected[c], 8) << "byte " << i << " channel " << c;
        }
    }

    // A new size recreates the target once; an empty viewport keeps it.
    EXPECT_EQ(post->targetsMade(), 1u);
    screen->setViewport(8, 4, 20, 12);
    screen->prepare();
    EXPECT_EQ(post->targetsMade(), 2u);
    EXPECT_EQ(post->targetTexture()->getWidth(0), 20u);
    EXPECT_EQ(screen->getView()->getRenderTarget(), post->renderTarget());
    // The same size again must not build another target.
    screen->prepare();
    EXPECT_EQ(post->targetsMade(), 2u);
    screen->setViewport(8, 4, 0, 12);
    screen->prepare();
    EXPECT_EQ(post->targetsMade(), 2u);
    EXPECT_EQ(post->targetTexture()->getWidth(0), 20u);
    EXPECT_NE(post->renderTarget(), nullptr);

    // Disabled, the view draws straight to the window again.
    screen->setViewport(8, 4, 24, 16);
    post->enabled = false;
    const std::vector<uint8_t> direct = frame(context, window.renderer, window.swapChain, screen);
    EXPECT_EQ(screen->getView()->getRenderTarget(), nullptr);
    ASSERT_EQ(direct.size(), pixels.size());
    // Adding 2 picks the blue channel of the pixel at the middle offset.
    EXPECT_NEAR(direct[direct.size() / 2 + 2], 255, 8);

    // The scene still refers to the sky, so the screen goes first.
    context->destroy(screen);
    context->destroy(sky);
}

TEST_F(Grid, DrawsLinesAcrossTheGround) {
    // Straight down from 10 units over cells of 1: lines every few pixels, fill in between.
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, 64, 64);
    screen->getCamera()->setCustomProjection(mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100), 0.1, 100);
    // The half unit puts the camera over the middle of a cell, not on a line.
    screen->getCamera()->setModelMatrix(mat4::lookAt(double3{0.5, 10, 0.5}, double3{0.5, 0, 0.5}, double3{0, 0, -1}));
    Tulm::Grid* grid = Tulm::Grid::create(context, 0, 1.0f);
    grid->setLineColor({1, 1, 1, 1});
    // With axis colours off the axis lines stay white like the rest, so the green channel finds
    // them all.
    grid->setUseAxisColor(false);
    grid->setParent(screen->getScene()->getRoot());
    const std::vector<uint8_t> pixels = frame(context, window.renderer, window.swapChain, screen);
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // Along the middle row: a 20-unit wide view over 64 pixels crosses about 20 lines.
    int lines = 0, dark = 0;
    // A line may be several pixels wide, so it is counted only where a bright run begins. Green
    // values from 30 to 100, such as soft edges, count neither as line nor as dark.
    bool inLine = false;
    for (int x = 0; x < 64; ++x) {
        const uint8_t g = pixels[(32 * 64 + size_t(x)) * 4 + 1];
        if (g > 100 && !inLine) {
            ++lines;
        }
        inLine = g > 100;
        dark += g < 30;
    }
    // The bounds leave room around 20, as a cell is only 64 / 20 = 3.2 pixels wide. An evenly lit
    // ground would give one run at most, and the dark count confirms that there are gaps between
    // the lines.
    EXPECT_GE(lines, 15);
    EXPECT_LE(lines, 25);
    EXPECT_GT(dark, 20);
    context->destroy(grid);
    context->destroy(screen);
}

} // namespace
