// Window nodes in real windows driven by the frame: render order, and a read-back of a rendered screen.
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include "Tulm/Window/WindowTestSupport.h"

#include <filament/Engine.h>
#include <filament/View.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Puts nodes into real windows, runs frames over them, and checks the order in which they render
// and the pixels that come out. The context comes from the base fixture, and the managers it lacks
// are installed on top. Tests open a window, add nodes to it, lend the context to the application
// and then call its frame; TearDown takes the context back and removes nodes and windows.
class ApplicationWindowNodeGL : public windowtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (!IsSkipped()) {
            Tulm::ContextFactory::install(*context);
        }
    }
    void TearDown() override {
        Tulm::Application::instance()->context = nullptr;
        Tulm::WindowManager* m = context->getWindowManager();
        // Takes the first node each time, since the list shrinks with every removal and a rising
        // index would step over entries. The nodes go before the windows they are in.
        while (m->windowNodeCount() > 0) {
            m->destroyWindowNode(m->getWindowNode(0)->id());
        }
        while (m->windowCount() > 0) {
            m->destroyWindow(m->windowIdAt(0));
        }
        m->setQuitRequested(false);
    }
    Tulm::Window* open(int width, int height) {
        Tulm::WindowDescriptor d;
        d.setWidth(width).setHeight(height);
        Tulm::WindowManager* m = context->getWindowManager();
        return m->findWindow(m->createWindow(&d));
    }
    Tulm::WindowNode* node(Tulm::Window* window) {
        Tulm::WindowManager* m = context->getWindowManager();
        // No screen is passed, yet the node has one: the read-back below uses scene->screen()
        // directly.
        return m->findWindowNode(m->createWindowNode(window, nullptr));
    }
};

using WindowNode = ApplicationWindowNodeGL;

TEST_F(WindowNode, RenderOrderAndAReadBackOfTheClearColour) {
    Tulm::Window* a = open(64, 48);
    ASSERT_TRUE(a);
    Tulm::WindowNode* ui = node(a);
    Tulm::WindowNode* scene = node(a);
    Tulm::WindowNode* later = node(a);
    // The higher order is drawn first, so scene moves ahead of ui although it was added after it.
    scene->setRenderOrder(1000);
    const std::vector<Tulm::WindowNode*> order = a->getSortedWindowNodes(Tulm::Window::SORT_RENDER);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], scene);
    EXPECT_EQ(order[1], ui) << "equal orders keep list order";
    EXPECT_EQ(order[2], later);
    // Only scene is left, so nothing else can draw over the clear colour that is read back.
    context->getWindowManager()->destroyWindowNode(later->id());
    context->getWindowManager()->destroyWindowNode(ui->id());

    // As bytes these are 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the values checked
    // at the end.
    a->setClearOptions(0.2f, 0.4f, 0.6f, 1.0f, true, false);
    Tulm::Screen* screen = scene->screen();
    // Post-processing includes tone mapping, which would change the colour before it is read.
    screen->getView()->setPostProcessingEnabled(false);
    screen->setTranslucent(false);
    int calls = 0;
    std::vector<uint8_t> first;
    int width = 0, height = 0;
    screen->requestReadback([&](int w, int h, int channels, std::shared_ptr<uint8_t> pixels, uint64_t size) {
        ++calls;
        width = w;
        height = h;
        EXPECT_EQ(channels, 4);
        EXPECT_EQ(size, uint64_t(w) * uint64_t(h) * 4);
        first.assign(pixels.get(), pixels.get() + 4);
    });
    Tulm::Application* app = Tulm::Application::instance();
    app->context = context;
    // The pixels arrive some time after the frame that asked for them, so the engine is flushed
    // after each. The extra frames also show that one request is not answered twice.
    for (int i = 0; i < 3; ++i) {
        app->frame(0);
        context->getEngine()->flushAndWait();
    }
    ASSERT_EQ(calls, 1) << "one read-back per request";
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NEAR(first[0], 51, 6);
    EXPECT_NEAR(first[1], 102, 6);
    EXPECT_NEAR(first[2], 153, 6);
}

} // namespace
