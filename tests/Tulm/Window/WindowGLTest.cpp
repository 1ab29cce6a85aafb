// Engine windows under Xvfb: swap chain and renderer on llvmpipe, requested state pushed to the X window once per
// frame (checked from outside with xwininfo and xprop), teardown order, node lists and the default skip predicate.
#include "Tulm/Window/Window.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Layout.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"
#include "WindowTestSupport.h"

#include <X11/Xlib.h>
#include <filament/Renderer.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <cstdint>
#include <regex>
#include <string>

using Tulm::WindowDescriptor;
using windowtest::run;
using windowtest::waitFor;

namespace {

// The handle is printed in decimal, a form that both xwininfo and xprop accept after -id. One test
// also parses the string back into a pointer to compare it with what releaseWindow returns.
std::string xid(const Tulm::Window* window) {
    return std::to_string(reinterpret_cast<uintptr_t>(window->nativeWindow()));
}

// One field of `xwininfo -id`, -1 when absent.
int xwininfoField(const Tulm::Window* window, const std::string& field) {
    // Error output is dropped, so a window that no longer exists leaves no field to match and the
    // result is -1 instead of a failure.
    const std::string out = run("xwininfo -id " + xid(window) + " 2>/dev/null");
    std::smatch m;
    // The field name goes into the pattern unescaped, so it must not hold regex metacharacters.
    // The search is case sensitive and takes the first match: "Width" finds the line "Width: 200"
    // and not "Border width: 0".
    if (std::regex_search(out, m, std::regex(field + ":\\s*(-?\\d+)"))) {
        return std::stoi(m[1]);
    }
    return -1;
}

std::string mapState(const Tulm::Window* window) {
    const std::string out = run("xwininfo -id " + xid(window) + " 2>/dev/null");
    std::smatch m;
    // The match holds iterators into the output, so the output has to be a named string that lives
    // until the group is copied. A missing state gives an empty string, which equals no expected
    // state, so a waiting caller just polls again.
    return std::regex_search(out, m, std::regex("Map State:\\s*(\\w+)")) ? std::string(m[1]) : std::string();
}

std::string xTitle(const Tulm::Window* window) {
    // xprop prints the title between double quotes, as in WM_NAME(STRING) = "before". Callers
    // therefore search for the title with its quotes.
    return run("xprop -id " + xid(window) + " WM_NAME 2>/dev/null");
}

// Xlib's error handler is a plain function pointer with no user data, so the count has to live
// outside the test.
int xErrors = 0;
// Returning lets the process go on, while Xlib's default handler would end it. Xlib ignores the
// returned value.
int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

class WindowGL : public windowtest::WindowTest {
protected:
    // The base set-up comes first because TearDown uses the context, and googletest runs TearDown
    // even when SetUp skipped the test.
    void SetUp() override {
        WindowTest::SetUp();
        if (!windowtest::haveTool("xwininfo") || !windowtest::haveTool("xprop")) {
            GTEST_SKIP() << "x11-utils is not installed";
        }
    }
    void TearDown() override {
        Tulm::WindowManager* m = context->getWindowManager();
        // Each destruction shortens the list, so the window at position 0 is a new one every time.
        // The loop ends only if no destruction is refused, which holds while the manager is not in
        // a frame.
        while (m->windowCount() > 0) {
            m->destroyWindow(m->windowIdAt(0));
        }
        // Destroying the last window raises the quit request, so it is cleared after the loop and
        // not before.
        m->setQuitRequested(false);
    }
    // The result points at a window that the manager keeps. It is valid until that window is
    // destroyed or released, and callers assert that it is not null before using it.
    Tulm::Window* open(const WindowDescriptor& d) {
        const int32_t id = context->getWindowManager()->createWindow(&d);
        return context->getWindowManager()->findWindow(id);
    }
};

using Window = WindowGL;

TEST_F(Window, OpensWithSwapChainAndRendererAndRendersFrames) {
    Tulm::Window* window = open(WindowDescriptor()
                                    .setTitle("Velmora window")
                                    .setX(100)
                                    .setY(80)
                                    .setWidth(200)
                                    .setHeight(150)
                                    .setFlags(WindowDescriptor::RESIZABLE | WindowDescriptor::BORDERLESS));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isValid());
    EXPECT_EQ(window->id(), 0);
    EXPECT_NE(window->swapChain(), nullptr);
    EXPECT_NE(window->renderer(), nullptr);
    EXPECT_NE(window->nativeWindow(), nullptr);
    EXPECT_NE(window->inputManager(), nullptr);
    EXPECT_NE(window->eventHandler(), nullptr);
    EXPECT_TRUE(window->ownsEventHandler());
    EXPECT_TRUE(window->ownsSdlWindow());
    // Whatever the descriptor said, the window starts active with nothing to push.
    EXPECT_EQ(window->flags(), Tulm::Window::ACTIVE);
    // The requested state is read back from SDL.
    EXPECT_EQ(window->descriptor().title(), "Velmora window");
    EXPECT_EQ(window->width(), 200);
    EXPECT_EQ(window->height(), 150);
    EXPECT_TRUE(window->isBorderless());
    EXPECT_TRUE(window->isResizable());
    // The server maps windows asynchronously, so the geometry is read only once the window is
    // viewable.
    ASSERT_TRUE(waitFor([&] { return mapState(window) == "IsViewable"; }));
    // No window manager runs to move the window or put a frame around it, so the absolute position
    // is exactly the requested one.
    EXPECT_EQ(xwininfoField(window, "Absolute upper-left X"), 100);
    EXPECT_EQ(xwininfoField(window, "Absolute upper-left Y"), 80);
    EXPECT_EQ(xwininfoField(window, "Width"), 200);
    int w = 0, h = 0;
    window->getDrawableSize(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);

    Tulm::WindowManager* m = context->getWindowManager();
    // Making the window current puts its handles into the context, where the default view and the
    // render code find them. Each slot is compared with the window's own object.
    ASSERT_TRUE(m->makeCurrent(window->id()));
    EXPECT_EQ(context->getNativeWindow(), window->nativeWindow());
    EXPECT_EQ(context->getSwapChain(), window->swapChain());
    EXPECT_EQ(context->getRenderer(), window->renderer());
    EXPECT_EQ(context->getInputManager(), window->inputManager());
    EXPECT_EQ(context->getLayoutTree(), window->layoutTree());

    window->setClearOptions(0.2f, 0.3f, 0.4f, 1.0f, true, true);
    filament::View* view = context->getDefaultView();
    view->setViewport({0, 0, uint32_t(w), uint32_t(h)});
    int rendered = 0;
    for (int frame = 0; frame < 3; ++frame) {
        // Filament's beginFrame may return false to have a frame left out, and then render and
        // endFrame must not be called. That is why at least one rendered frame is asked for and
        // not all three.
        if (window->renderer()->beginFrame(window->swapChain())) {
            window->renderer()->render(view);
            window->renderer()->endFrame();
            ++rendered;
        }
    }
    context->flush();
    EXPECT_GT(rendered, 0);
}

TEST_F(Window, RequestedStateReachesTheXWindowOnlyWhenApplied) {
    Tulm::Window* window = open(WindowDescriptor().setTitle("before").setX(10).setY(20).setWidth(160).setHeight(120));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return mapState(window) == "IsViewable"; }));

    window->setTitle("before");
    EXPECT_EQ(window->flags(), Tulm::Window::ACTIVE) << "an unchanged title marks nothing";
    // Resizable is marked even when the value stays the same, unlike the title above. The bit
    // stays pending and shows up again in the next check.
    window->setResizable(window->isResizable());
    EXPECT_EQ(window->flags() & Tulm::Window::RESIZABLE_CHANGED, Tulm::Window::RESIZABLE_CHANGED);

    window->setTitle("after");
    window->setWidth(240);
    window->setHeight(180);
    window->setX(300);
    window->setY(200);
    // The mask keeps the bits of pending changes and leaves out ACTIVE. Width and height share one
    // bit, and so do x and y, so five setter calls add only three bits to the resizable one.
    EXPECT_EQ(window->flags() & 0xFF00u, Tulm::Window::TITLE_CHANGED | Tulm::Window::SIZE_CHANGED |
                                             Tulm::Window::POSITION_CHANGED | Tulm::Window::RESIZABLE_CHANGED);
    // Nothing has reached X yet.
    SDL_Delay(20);
    // That something did not happen cannot be polled for, so the old values are read once after a
    // short delay.
    EXPECT_NE(xTitle(window).find("\"before\""), std::string::npos);
    EXPECT_EQ(xwininfoField(window, "Width"), 160);

    window->applyPendingChanges();
    // The pending bits go as soon as the requests are made, before the server has carried them
    // out. The outside view therefore needs the waits that follow.
    EXPECT_EQ(window->flags(), Tulm::Window::ACTIVE);
    EXPECT_TRUE(waitFor([&] { return xTitle(window).find("\"after\"") != std::string::npos; }));
    EXPECT_TRUE(waitFor([&] { return xwininfoField(window, "Width") == 240; }));
    // Width and height travel in one resize, so once the new width shows, the height can be read
    // without another wait.
    EXPECT_EQ(xwininfoField(window, "Height"), 180);
    EXPECT_TRUE(waitFor([&] { return xwininfoField(window, "Absolute upper-left X") == 300; }));
    EXPECT_EQ(xwininfoField(window, "Absolute upper-left Y"), 200);

    // Without a window manager a size set by the program comes back as a size change of this frame.
    Tulm::WindowManager* m = context->getWindowManager();
    EXPECT_TRUE(waitFor([&] {
        // Every round acts as one frame: the bits of the last one are cleared first, so a resize
        // bit seen here comes from the poll just made.
        m->clearFrameEvents();
        m->PollAndDistributeEvent();
        return (window->flags() & Tulm::Window::RESIZED_THIS_FRAME) != 0;
    }));
    EXPECT_EQ(window->width(), 240);
    EXPECT_EQ(window->flags() & 0xFF00u, 0u) << "reported state is not pushed back";

    window->setHidden(true);
    EXPECT_EQ(window->flags() & Tulm::Window::VISIBILITY_CHANGED, Tulm::Window::VISIBILITY_CHANGED);
    window->applyPendingChanges();
    EXPECT_TRUE(waitFor([&] { return mapState(window) == "IsUnMapped"; }));
    window->setHidden(false);
    window->applyPendingChanges();
    EXPECT_TRUE(waitFor([&] { return mapState(window) == "IsViewable"; }));

    // This setter acts at once: it leaves no pending bit and needs no applyPendingChanges.
    window->setBorderlessNow(true);
    // The resize reported earlier is still flagged for this frame, since nothing cleared it. The
    // mask leaves that bit out and keeps the lower sixteen.
    EXPECT_EQ(window->flags() & 0xFFFFu, Tulm::Window::ACTIVE);
    EXPECT_TRUE(waitFor([&] { return (SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_BORDERLESS) != 0; }));
}

TEST_F(Window, DescriptorMarksOnlyWhatChangedAndResizableAlways) {
    Tulm::Window* window = open(WindowDescriptor().setTitle("same").setX(0).setY(0).setWidth(100).setHeight(100));
    ASSERT_NE(window, nullptr);
    // Starting from a copy of the current descriptor means that only the fields set below differ
    // from the window's state.
    WindowDescriptor d = window->descriptor();
    d.setDisplay(3).setFullscreen(true);
    window->setDescriptor(d);
    // The display and the fullscreen flag are not taken over, so the only bit raised is the
    // resizable one, which setDescriptor marks every time.
    EXPECT_EQ(window->flags(), Tulm::Window::ACTIVE | Tulm::Window::RESIZABLE_CHANGED);
    EXPECT_FALSE(window->descriptor().isFullscreen()) << "other flag bits are not copied";
    EXPECT_EQ(window->descriptor().display(), -1);
    d.setTitle("other").setHeight(90).setMaximized(true);
    window->setDescriptor(d);
    // The height alone is enough for the size bit, and maximizing raises the shared min/max bit.
    EXPECT_EQ(window->flags(), Tulm::Window::ACTIVE | Tulm::Window::TITLE_CHANGED | Tulm::Window::SIZE_CHANGED |
                                   Tulm::Window::MINMAX_CHANGED | Tulm::Window::RESIZABLE_CHANGED);
    window->applyPendingChanges();
    EXPECT_EQ(window->flags(), Tulm::Window::ACTIVE);
}

TEST_F(Window, TheXWindowOutlivesItsSwapChain) {
    // The handler is process-wide, so the previous one is kept and put back at the end. Drawing to
    // an X window that is already gone would raise an error and be counted here.
    XErrorHandler previous = XSetErrorHandler(countXError);
    xErrors = 0;
    Tulm::WindowManager* m = context->getWindowManager();
    std::string ids[2];
    for (int round = 0; round < 2; ++round) {
        Tulm::Window* window = open(WindowDescriptor().setX(0).setY(0).setWidth(64).setHeight(64));
        ASSERT_NE(window, nullptr);
        // The id is saved as text because the window object is gone after the release, while the
        // last check still needs the id.
        ids[round] = xid(window);
        m->makeCurrent(window->id());
        filament::View* view = context->getDefaultView();
        view->setViewport({0, 0, 64, 64});
        for (int frame = 0; frame < 6; ++frame) {
            if (window->renderer()->beginFrame(window->swapChain())) {
                window->renderer()->render(view);
                window->renderer()->endFrame();
            }
        }
        // Right after the last frame, without the manager's flush: the driver thread may still draw.
        const int32_t id = window->id();
        EXPECT_EQ(m->releaseWindow(id), reinterpret_cast<void*>(std::stoull(ids[round])));
        EXPECT_EQ(m->findWindow(id), nullptr);
    }
    // The flush comes before the old handler returns, so that errors from outstanding drawing
    // still reach the counter.
    context->flush();
    XSetErrorHandler(previous);
    EXPECT_EQ(xErrors, 0);
    for (const std::string& id : ids) {
        // The word is echoed only when xwininfo succeeds, so empty output means that the server no
        // longer knows the window.
        EXPECT_EQ(run("xwininfo -id " + id + " >/dev/null 2>&1 && echo alive"), "");
    }
}

TEST_F(Window, NodesSortSkipAndLayOut) {
    Tulm::Window* window = open(WindowDescriptor().setX(0).setY(0).setWidth(120).setHeight(90));
    ASSERT_NE(window, nullptr);
    Tulm::WindowManager* m = context->getWindowManager();
    const int32_t a = m->createWindowNode(window, nullptr);
    const int32_t b = m->createWindowNode(window, nullptr);
    const int32_t c = m->createWindowNode(window, nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    Tulm::WindowNode* na = m->findWindowNode(a);
    Tulm::WindowNode* nb = m->findWindowNode(b);
    Tulm::WindowNode* nc = m->findWindowNode(c);
    ASSERT_EQ(window->windowNodes().size(), 3u);
    // Every node registers one input handler with its window, hence three for three nodes.
    EXPECT_EQ(window->inputManager()->handlerCount(), 3u);
    nb->setRenderOrder(1000);
    nc->setPrepareOrder(5);
    na->setInputOrder(0xFFFFFFFFu);
    nb->setInputOrder(7);
    using V = std::vector<Tulm::WindowNode*>;
    // Selector 2 sorts by render order, 1 by prepare order and 0 by input order. The node given a
    // value comes first, and nodes with equal values keep the order of creation.
    EXPECT_EQ(window->getSortedWindowNodes(2), (V{nb, na, nc}));
    EXPECT_EQ(window->getSortedWindowNodes(1), (V{nc, na, nb}));
    // Read as signed, 0xFFFFFFFF would be -1 and na would come after nb with its 7. Unsigned it is
    // the highest value and leads.
    EXPECT_EQ(window->getSortedWindowNodes(0), (V{na, nb, nc})) << "input orders compare unsigned";
    // For an unknown selector the result is na, nb, nc, which is the order of creation and also
    // the input order, so the check fits either rule.
    EXPECT_EQ(window->getSortedWindowNodes(9), (V{na, nb, nc}));

    // The layout pass gives every node's screen the window's drawable rectangle.
    window->updateLayout();
    window->notifyResize();
    // The start values differ from the expected ones, so a value that getViewport left alone would
    // fail.
    float l = -1, bo = -1, w = 0, h = 0;
    nc->screen()->getViewport(l, bo, w, h);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(w, 120.0f);
    EXPECT_EQ(h, 90.0f);

    // The default predicate renders on a change, else once every 16 frames on the window's own frame.
    window->registerSkip({});
    // The id is 0, so frames 0 and 16 are rendered and the other thirty are skipped.
    for (uint64_t frame = 0; frame < 32; ++frame) {
        context->frameCount = frame;
        EXPECT_EQ(window->shouldSkip(), frame % 16 != uint64_t(window->id())) << frame;
    }
    // Since 1 % 16 is not the window's id, the periodic rule does not apply, and only a changed
    // screen can stop the skip.
    context->frameCount = 1;
    nb->screen()->prepare();
    EXPECT_FALSE(window->shouldSkip()) << "a screen changed";
    // Asking consumes the change: the previous call has noted the screen's new state, so a second
    // call in the same frame finds nothing new. Calling shouldSkip more than once per frame
    // therefore loses the change.
    EXPECT_TRUE(window->shouldSkip());
    // A registered predicate replaces the default, which would have skipped here, as the call
    // before shows.
    window->registerSkip([](Tulm::Window*) { return false; });
    EXPECT_FALSE(window->shouldSkip());

    // Destroying the window detaches its nodes; they stay with the manager.
    m->destroyWindow(window->id());
    EXPECT_TRUE(na->isDetached());
    // The layout is cut from the window's tree too, so a surviving node keeps no pointer to a
    // parent that went with the window.
    EXPECT_EQ(na->layout()->parent, nullptr);
    EXPECT_EQ(m->windowNodeCount(), 3u);
    EXPECT_TRUE(m->destroyWindowNode(b));
    EXPECT_EQ(m->findWindowNode(b), nullptr);
    EXPECT_EQ(m->windowNodeCount(), 2u);
    EXPECT_TRUE(m->destroyWindowNode(a));
    EXPECT_TRUE(m->destroyWindowNode(c));
}

} // namespace
