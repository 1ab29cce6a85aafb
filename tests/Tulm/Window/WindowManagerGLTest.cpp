// The window manager with real X windows: numbering, the current window and its context slots, destruction rules,
// adoption, and SDL events (real ones from xdotool and synthetic ones) routed to the owning window.
#include "Tulm/Window/WindowManager.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/RenderContextScope.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowNode.h"
#include "Tulm/Window/detail/NativeWindow.h"
#include "WindowTestSupport.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

using Tulm::WindowDescriptor;
using windowtest::run;
using windowtest::waitFor;

namespace {

class WindowManagerGL : public windowtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m = context->getWindowManager();
    }
    void TearDown() override {
        // The frame flag has to be cleared first. In a frame every destruction is refused, the
        // count would stay the same and the loop would never end.
        m->setInFrame(false);
        while (m->windowCount() > 0) {
            m->destroyWindow(m->windowIdAt(0));
        }
        m->setQuitRequested(false);
    }
    // Returns the id, not the window, since many tests here need the number itself. Callers look
    // the window up when they need it.
    int32_t open(int x = 0, int y = 0, int w = 100, int h = 80) {
        const WindowDescriptor d = WindowDescriptor().setX(x).setY(y).setWidth(w).setHeight(h);
        return m->createWindow(&d);
    }
    // Polls until `done` holds for the window's pending events.
    bool pollUntil(Tulm::Window* window, const std::function<bool(const std::vector<SDL_Event>&)>& done) {
        // The predicate sees everything pending since the last takeEvents, not just what the
        // latest poll brought. Events that arrived earlier can satisfy it, so callers empty the
        // queue first where that matters.
        return waitFor([&] {
            m->PollAndDistributeEvent();
            return done(window->pendingEvents());
        });
    }
    // Builds an event as SDL would send it. The meaning of the two data fields depends on the
    // kind: x and y for a move, width and height for a size change.
    static SDL_Event windowEvent(const Tulm::Window* window, uint8_t kind, int data1 = 0, int data2 = 0) {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window->sdlWindowId();
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }
    Tulm::WindowManager* m = nullptr;
};

using WindowManager = WindowManagerGL;

// Keeps the order of the events and drops the types not asked for, because real windows also
// receive events the test did not send. A type listed twice in the wanted list would be counted
// twice.
std::vector<uint32_t> typesOf(const std::vector<SDL_Event>& events, std::initializer_list<uint32_t> wanted) {
    std::vector<uint32_t> types;
    for (const SDL_Event& event : events) {
        for (uint32_t type : wanted) {
            if (event.type == type) {
                types.push_back(type);
            }
        }
    }
    return types;
}

} // namespace

TEST_F(WindowManager, IdsFocusAndTheCurrentWindowAfterDestruction) {
    // A null handle is refused before an id is handed out, so the first window opened below still
    // gets 0.
    EXPECT_EQ(m->adoptWindow(nullptr), -1);
    const int32_t a = open(), b = open(), c = open();
    ASSERT_EQ(a, 0) << "a refused window uses no id";
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // Each new window goes to the front of the focus order, so the newest comes first.
    EXPECT_EQ(m->focusOrder(), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(m->focusedWindowId(), 2);
    EXPECT_EQ(m->windowIdFromSdlId(m->findWindow(b)->sdlWindowId()), b);
    EXPECT_EQ(m->sdlIdFromWindowId(b), int64_t(m->findWindow(b)->sdlWindowId()));

    // The current window at position 1 of three: the window now at position 1 follows.
    ASSERT_TRUE(m->makeCurrent(b));
    // The list a, b, c becomes a, c, and position 1 now holds c.
    ASSERT_TRUE(m->destroyWindow(b));
    EXPECT_EQ(m->currentWindowId(), c);
    // The context slots move along with the current id, so nothing in the context still refers to
    // the destroyed window.
    EXPECT_EQ(context->getSwapChain(), m->findWindow(c)->swapChain());
    EXPECT_EQ(m->focusOrder(), (std::vector<int32_t>{2, 0}));
    // The current window last in the list: the one before it follows.
    ASSERT_TRUE(m->destroyWindow(c));
    // With c gone, position 1 is past the end of the list and the choice falls back to a at
    // position 0.
    EXPECT_EQ(m->currentWindowId(), a);
    // Focus is not handed on the way the current window is. It stays empty until another window
    // gains it.
    EXPECT_EQ(m->focusedWindowId(), -1) << "the focused window went";
    EXPECT_FALSE(m->isQuitRequested());

    // bindContext fills the slots without changing the current id; -1 clears them.
    m->bindContext(-1);
    EXPECT_EQ(context->getRenderer(), nullptr);
    EXPECT_EQ(m->currentWindowId(), a);
    m->bindContext(0);
    EXPECT_EQ(context->getRenderer(), m->findWindow(a)->renderer());

    ASSERT_TRUE(m->destroyWindow(a));
    EXPECT_TRUE(m->isQuitRequested()) << "the last window went";
    EXPECT_EQ(m->currentWindowId(), -1);
    // Every slot has to be null now, because the objects they pointed to went with the window.
    EXPECT_EQ(context->getNativeWindow(), nullptr);
    EXPECT_EQ(context->getSwapChain(), nullptr);
    EXPECT_EQ(context->getRenderer(), nullptr);
    EXPECT_EQ(context->getInputManager(), nullptr);
    EXPECT_EQ(context->getLayoutTree(), nullptr);
    m->setQuitRequested(false);
    EXPECT_EQ(open(), 3) << "ids are never reused";
}

TEST_F(WindowManager, DestructionDuringAFrameIsRefused) {
    const int32_t a = open(), b = open();
    m->setInFrame(true);
    EXPECT_FALSE(m->destroyWindow(a));
    // A refused release gives null where a successful one gives the native handle.
    EXPECT_EQ(m->releaseWindow(a), nullptr);
    EXPECT_NE(m->findWindow(a), nullptr);

    // A close request made in a frame waits for the next frame begin; a refused one is dropped.
    m->findWindow(a)->requestClose(true);
    // Called within a frame, this destroys nothing but still clears the request. That is why the
    // request is made a second time below.
    m->destroyClosedWindows();
    EXPECT_NE(m->findWindow(a), nullptr);
    EXPECT_FALSE(m->findWindow(a)->isCloseRequested());
    m->findWindow(a)->requestClose(true);
    // The frame has to end before the closing pass, or the second request would be dropped like
    // the first.
    m->setInFrame(false);
    m->destroyClosedWindows();
    EXPECT_EQ(m->findWindow(a), nullptr);
    // Only windows with a close request are taken, so b stays.
    EXPECT_NE(m->findWindow(b), nullptr);
}

TEST_F(WindowManager, ScopeRestoresTheCurrentWindow) {
    const int32_t a = open(), b = open();
    m->makeCurrent(a);
    Tulm::Window* wb = m->findWindow(b);
    {
        // The constructor makes the second window current and enters it in the render context. The
        // destructor, at the closing brace, undoes both.
        Tulm::RenderContextScope scope(m, wb);
        EXPECT_EQ(m->currentWindowId(), b);
        EXPECT_EQ(m->renderContext().window, wb);
        const int32_t node = m->createWindowNode(wb, nullptr);
        // Entering again with a node adds it to the render context within the same scope.
        scope.enter(wb, m->findWindowNode(node));
        EXPECT_TRUE(m->hasWindowNode());
    }
    EXPECT_EQ(m->currentWindowId(), a);
    EXPECT_EQ(context->getSwapChain(), m->findWindow(a)->swapChain());
    // The current window and the render context are separate: a is current again, yet the context
    // names no window outside a scope.
    EXPECT_FALSE(m->hasWindow());
    EXPECT_FALSE(m->hasWindowNode());
}

TEST_F(WindowManager, AdoptedWindowKeepsTheIdOfItsFirstSdlWindow) {
    // Created through SDL directly, so the manager knows nothing of it until it is adopted.
    SDL_Window* existing = SDL_CreateWindow("outside", 0, 0, 90, 70, 0);
    ASSERT_NE(existing, nullptr);
    void* native = TulmStudio_GetNativeWindow(existing);
    ASSERT_NE(native, nullptr);
    const int32_t id = m->adoptWindow(native);
    ASSERT_GE(id, 0);
    Tulm::Window* adopted = m->findWindow(id);
    EXPECT_FALSE(adopted->ownsSdlWindow());
    EXPECT_EQ(adopted->nativeWindow(), native);
    // The id has to be that of the existing SDL window, since events for it carry that id and are
    // routed by it.
    EXPECT_EQ(adopted->sdlWindowId(), SDL_GetWindowID(existing));
    EXPECT_EQ(adopted->width(), 90);

    SDL_Event key;
    SDL_zero(key);
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(existing);
    // Handing the event over directly bypasses SDL's queue, so exactly one event is pending
    // afterwards.
    m->distributeEvent(key);
    EXPECT_EQ(adopted->pendingEvents().size(), 1u);

    // The caller owns this window. It takes its number from the shared counter but is not entered
    // in the list, so findWindow cannot find it.
    std::unique_ptr<Tulm::Window> loose = m->newWindowFromNative(native);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->id(), id + 1);
    EXPECT_EQ(m->findWindow(loose->id()), nullptr) << "not listed";
    loose.reset();
    // Dropping the loose window does not give its number back, so the next one is two above the
    // adopted window.
    EXPECT_EQ(open(), id + 2);

    ASSERT_TRUE(m->destroyWindow(id));
    // The adopted X window belongs to its creator and is still there.
    EXPECT_NE(run("xwininfo -id " + std::to_string(reinterpret_cast<uintptr_t>(native)) + " 2>/dev/null"), "");
    // The SDL window is destroyed by the test that made it, after both windows wrapping it are
    // gone.
    SDL_DestroyWindow(existing);
}

TEST_F(WindowManager, SyntheticEventsReachTheOwningWindowInOrder) {
    Tulm::Window* a = m->findWindow(open());
    Tulm::Window* b = m->findWindow(open());
    // Opening the windows produces events of its own. They are polled and taken away here, so that
    // the queues start empty.
    m->PollAndDistributeEvent();
    a->takeEvents();
    b->takeEvents();

    windowtest::LogCapture log;
    const uint32_t sequence[] = {SDL_KEYDOWN, SDL_TEXTINPUT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL, SDL_KEYUP};
    for (uint32_t type : sequence) {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        // SDL_Event is a union in which these four members keep windowID at the same place, so the
        // four writes agree and no switch on the type is needed.
        event.key.windowID = b->sdlWindowId();
        event.text.windowID = b->sdlWindowId();
        event.motion.windowID = b->sdlWindowId();
        event.wheel.windowID = b->sdlWindowId();
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative value on failure.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    SDL_Event stray;
    SDL_zero(stray);
    stray.type = SDL_KEYDOWN;
    // No window here has this SDL id. The warning checked below prints the type in decimal:
    // SDL_KEYDOWN is 0x300, which is 768.
    stray.key.windowID = 4242;
    SDL_PushEvent(&stray);
    m->PollAndDistributeEvent();

    std::vector<SDL_Event> events = b->takeEvents();
    EXPECT_EQ(typesOf(events, {SDL_KEYDOWN, SDL_TEXTINPUT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL, SDL_KEYUP}),
              (std::vector<uint32_t>(std::begin(sequence), std::end(sequence))));
    // Taking the events also empties the window's queue.
    EXPECT_TRUE(b->pendingEvents().empty());
    EXPECT_TRUE(typesOf(a->takeEvents(), {SDL_KEYDOWN, SDL_KEYUP}).empty());
    EXPECT_TRUE(log.sink->contains("Warning: WindowManager received Event passed to a SDL_Window not managed by "
                                   "WindowManager! Event Type is 768 and SDL_WindowId is 4242"));
}

TEST_F(WindowManager, WindowEventsUpdateStateAndFocus) {
    Tulm::Window* a = m->findWindow(open());
    Tulm::Window* b = m->findWindow(open());
    // The events of opening the windows are processed and their frame bits cleared, so that the
    // bits checked below come from the calls made here.
    m->PollAndDistributeEvent();
    m->clearFrameEvents();

    m->handleWindowEvent(windowEvent(a, SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(m->focusedWindowId(), a->id());
    EXPECT_EQ(m->focusOrder().front(), a->id());
    // A loss counts only for the window that has the focus. Otherwise a loss for b that arrives
    // after a's gain would leave no window focused.
    m->handleWindowEvent(windowEvent(b, SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(m->focusedWindowId(), a->id()) << "b was not the focused window";
    m->handleWindowEvent(windowEvent(a, SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(m->focusedWindowId(), -1);

    struct Case {
        uint8_t kind;
        uint32_t bit;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_MOVED, Tulm::Window::MOVED_THIS_FRAME},
        {SDL_WINDOWEVENT_SIZE_CHANGED, Tulm::Window::RESIZED_THIS_FRAME},
        {SDL_WINDOWEVENT_HIDDEN, Tulm::Window::HIDDEN_THIS_FRAME},
        {SDL_WINDOWEVENT_SHOWN, Tulm::Window::SHOWN_THIS_FRAME},
        {SDL_WINDOWEVENT_MAXIMIZED, Tulm::Window::MAXIMIZED_THIS_FRAME},
        {SDL_WINDOWEVENT_MINIMIZED, Tulm::Window::MINIMIZED_THIS_FRAME},
    };
    for (const Case& c : cases) {
        // The same numbers go to every kind: the move reads them as x 33 and y 44, the size change
        // as width 33 and height 44. That is where the x and the height checked below come from.
        m->handleWindowEvent(windowEvent(a, c.kind, 33, 44));
        EXPECT_TRUE(a->flags() & c.bit) << int(c.kind);
    }
    EXPECT_EQ(a->x(), 33);
    EXPECT_EQ(a->height(), 44);
    // SHOWN comes after HIDDEN in the list, so the later event decides the state, while both frame
    // bits stay set.
    EXPECT_FALSE(a->isHidden());
    // Maximized and minimized are kept independently, so the later MINIMIZED does not undo
    // MAXIMIZED. The RESTORED event below changes neither.
    EXPECT_TRUE(a->isMaximized());
    EXPECT_TRUE(a->isMinimized());
    EXPECT_EQ(a->flags() & 0xFF00u, 0u) << "what SDL reported is not pushed back";
    m->handleWindowEvent(windowEvent(a, SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(a->isMaximized());
    EXPECT_TRUE(a->isMinimized());
    // The events named only a, so the other window must show no frame bit at all.
    EXPECT_EQ(b->flags() & Tulm::Window::FRAME_EVENT_MASK, 0u);
    m->clearFrameEvents();
    EXPECT_EQ(a->flags(), Tulm::Window::ACTIVE);

    // Window events are routed too, after they changed the state; those of unknown windows silently dropped.
    windowtest::LogCapture log;
    SDL_Event unknown = windowEvent(a, SDL_WINDOWEVENT_MOVED);
    unknown.window.windowID = 4242;
    m->distributeEvent(unknown);
    m->distributeEvent(windowEvent(a, SDL_WINDOWEVENT_EXPOSED));
    // An unknown window in a window event leaves no log line, whereas an unknown window in a key
    // event produces a warning.
    EXPECT_TRUE(log.sink->lines.empty());
    ASSERT_FALSE(a->pendingEvents().empty());
    EXPECT_EQ(a->pendingEvents().back().window.event, SDL_WINDOWEVENT_EXPOSED);
}

TEST_F(WindowManager, RealPointerAndKeyEventsFromXdotool) {
    if (!windowtest::haveTool("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    Tulm::Window* window = m->findWindow(open(900, 500, 160, 120));
    ASSERT_TRUE(waitFor([&] {
        // SDL learns of the mapping only by polling, so each round polls before asking xwininfo.
        // The count from grep ends in a newline, which the comparison includes.
        m->PollAndDistributeEvent();
        return run("xwininfo -id " + std::to_string(reinterpret_cast<uintptr_t>(window->nativeWindow())) +
                   " | grep -c IsViewable") == "1\n";
    }));
    // Other tests' windows may map anywhere: this one is raised before each pointer action.
    window->raise();
    // With the window at (900, 500), the pointer lands at (60, 50) inside it. The sync option
    // makes xdotool wait until the pointer has moved.
    run("xdotool mousemove --sync 960 550");
    ASSERT_TRUE(pollUntil(
        window, [](const std::vector<SDL_Event>& events) { return !typesOf(events, {SDL_MOUSEMOTION}).empty(); }));
    EXPECT_EQ(m->windowUnderMouse(), window);
    EXPECT_TRUE(m->isMouseInWindow(window));
    // Empties the queue once. Nothing is taken again until the button and key events are compared,
    // so the press, the release and both key events are found together.
    window->takeEvents();

    // With the left button held when the poll starts, the mouse is captured during the poll only. SDL's own
    // capture while a button is down is switched off so that only ours shows.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    window->raise();
    run("xdotool mousedown 1");
    ASSERT_TRUE(waitFor([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }));
    std::vector<bool> captured;
    // SDL calls a watch while it adds an event to its queue, so the capture flag is sampled in the
    // middle of the poll. After the poll the flag is already gone. The lambda captures nothing, as
    // it must convert to a plain function pointer, and reaches the vector through the data
    // argument.
    auto watch = [](void* data, SDL_Event* event) -> int {
        if (event->type == SDL_MOUSEMOTION) {
            SDL_Window* focus = SDL_GetMouseFocus();
            static_cast<std::vector<bool>*>(data)->push_back(focus &&
                                                             (SDL_GetWindowFlags(focus) & SDL_WINDOW_MOUSE_CAPTURE));
        }
        return 0;
    };
    SDL_AddEventWatch(watch, &captured);
    run("xdotool mousemove --sync 970 555");
    // The result of the wait is not used, because the watch must be removed first. The assertion
    // on the vector then reports a timeout.
    waitFor([&] {
        m->PollAndDistributeEvent();
        return !captured.empty();
    });
    // The watch holds a pointer to a local vector, so it is removed before an assertion can leave
    // the test.
    SDL_DelEventWatch(watch, &captured);
    ASSERT_FALSE(captured.empty());
    EXPECT_TRUE(captured.front()) << "capture during the poll";
    EXPECT_FALSE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_MOUSE_CAPTURE) << "released after it";
    window->raise();
    // One call releases the button and then presses and releases the key. Waiting for the key
    // release, the last of these, means the earlier ones have arrived too.
    run("xdotool mouseup 1 key a");
    ASSERT_TRUE(
        pollUntil(window, [](const std::vector<SDL_Event>& events) { return !typesOf(events, {SDL_KEYUP}).empty(); }));
    EXPECT_EQ(typesOf(window->takeEvents(), {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_KEYDOWN, SDL_KEYUP}),
              (std::vector<uint32_t>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_KEYDOWN, SDL_KEYUP}));
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");

    // The node under the mouse: the highest input order whose screen holds the last recorded position.
    const int32_t low = m->createWindowNode(window, nullptr);
    const int32_t high = m->createWindowNode(window, nullptr);
    m->findWindowNode(low)->setInputOrder(1);
    m->findWindowNode(high)->setInputOrder(0xFFFFFFFFu);
    // The upper node covers only 40 by 40 from the origin, so positions outside that square fall
    // to the lower node.
    m->findWindowNode(high)->screen()->setViewport(0, 0, 40, 40);
    // The lookup reads the position recorded by the input manager, so it can be set by hand
    // without moving the real pointer.
    Tulm::InputState& state = window->inputManager()->getState();
    state.position.x = 100;
    state.position.y = 100;
    // The point (100, 100) is outside the small square, so the node with the higher input order is
    // passed over.
    EXPECT_EQ(m->findWindowNodeUnderMouse(), m->findWindowNode(low));
    state.position.x = 20;
    state.position.y = 40;
    // The point (20, 40) lies right on the edge of the 0 to 40 range, and the edge counts as
    // inside.
    EXPECT_EQ(m->findWindowNodeUnderMouse(), m->findWindowNode(high));
    // The mouse is at (70, 55) in the window.
    EXPECT_TRUE(m->isMouseInWindowNode(m->findWindowNode(low)));
    // This query goes by the real pointer. At (70, 55), from 970 - 900 and 555 - 500, it is
    // outside the square, although the recorded (20, 40) is inside.
    EXPECT_FALSE(m->isMouseInWindowNode(m->findWindowNode(high)));

    // A node whose screen holds the capture is the focused window's input node.
    m->focusWindow(window->id());
    // Focus on the window is not enough: as long as no screen holds the capture there is no input
    // node.
    EXPECT_EQ(m->focusedInputNode(), nullptr);
    static_cast<Tulm::InputHandler*>(m->findWindowNode(high)->screen())->flags = Tulm::InputHandler::CAPTURE;
    EXPECT_EQ(m->focusedInputNode(), m->findWindowNode(high));
    m->destroyWindowNode(low);
    m->destroyWindowNode(high);
}

TEST_F(WindowManager, DisplaysAndPreparedScreens) {
    EXPECT_GE(m->displayCount(), 1);
    int x = -1, y = -1, w = 0, h = 0;
    m->displayBounds(0, x, y, w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);
    // An index out of range sets all four values to zero. The width and height still hold 1280 and
    // 800 from the call before, so values left alone would show in the sum.
    m->displayBounds(99, x, y, w, h);
    EXPECT_EQ(x + y + w + h, 0);
    int top = -1, left = -1, bottom = -1, right = -1;
    // The variables start at -1, so sizes that were not written would add up to -4 and not to 0.
    m->decorationSizes(top, left, bottom, right);
    EXPECT_EQ(top + left + bottom + right, 0) << "no window manager under Xvfb";

    Tulm::Screen* screen = new Tulm::Screen(context);
    m->addPreparedScreen(screen);
    m->prepareScreens();
    EXPECT_NE(screen->changeSignature(), 0u);
    // The screen is taken off the manager's list before it is destroyed, so that the list keeps no
    // pointer to it.
    m->removePreparedScreen(screen);
    context->destroy(screen);
}

TEST_F(WindowManager, ContextTeardownWithOpenWindows) {
    // A second context whose windows are still open when it goes.
    auto* other = windowtest::newWindowContext(1);
    Tulm::WindowManager* om = other->getWindowManager();
    const WindowDescriptor d = WindowDescriptor().setWidth(64).setHeight(64);
    const int32_t id = om->createWindow(&d);
    ASSERT_GE(id, 0);
    // The window gets a node and becomes current, so the teardown has to deal with both as well as
    // with the window itself.
    om->createWindowNode(om->findWindow(id), nullptr);
    om->makeCurrent(id);
    // The X id is kept as text, because the window can no longer be asked once the context is
    // deleted.
    const std::string native = std::to_string(reinterpret_cast<uintptr_t>(om->findWindow(id)->nativeWindow()));
    delete other;
    EXPECT_EQ(run("xwininfo -id " + native + " >/dev/null 2>&1 && echo alive"), "");
}

// An X window destroyed by another client, as `xdotool windowclose` does. A shown one is unmapped first, which SDL
// reports as hidden; a hidden one is found through the X error that the next request about it draws. Either way
// the window is closed at the next frame begin, and the errors never reach Xlib's handler, which would end the
// process.
TEST_F(WindowManager, AWindowDestroyedFromOutsideIsClosed) {
    for (bool hiddenFirst : {false, true}) {
        SCOPED_TRACE(hiddenFirst ? "hidden first" : "shown");
        Tulm::Window* window = m->findWindow(open());
        ASSERT_NE(window, nullptr);
        const int32_t id = window->id();
        ASSERT_TRUE(m->makeCurrent(id));
        // The qualified name is Xlib's id type, not the engine's window class.
        const auto xid = ::Window(reinterpret_cast<uintptr_t>(window->nativeWindow()));
        if (hiddenFirst) {
            window->setHidden(true);
            window->applyPendingChanges();
        }
        // The expected event has to be polled before the destruction, so that a later HIDDEN event
        // can only come from the destruction and not from the test's own hiding.
        ASSERT_TRUE(pollUntil(window, [&](const std::vector<SDL_Event>& events) {
            for (const SDL_Event& e : events) {
                if (e.type == SDL_WINDOWEVENT &&
                    e.window.event == (hiddenFirst ? SDL_WINDOWEVENT_HIDDEN : SDL_WINDOWEVENT_SHOWN)) {
                    return true;
                }
            }
            return false;
        }));
        EXPECT_FALSE(window->isLost()) << "hidden is not gone";

        windowtest::LogCapture log;
        // A second connection makes the test a separate client to the server, so the engine's own
        // connection sees the window vanish from outside.
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        XDestroyWindow(other, xid);
        // Waits until the server has carried out the destruction. The request below then surely
        // meets a window that is gone.
        XSync(other, False);
        XCloseDisplay(other);
        if (hiddenFirst) {
            // A hidden window is already unmapped, so its destruction brings no hidden event. This
            // title change is the request whose X error reveals the loss.
            window->setTitle("after the end");
            window->applyPendingChanges();
        }
        EXPECT_TRUE(waitFor([&] {
            m->PollAndDistributeEvent();
            return window->isLost();
        }));
        // Losing the X window only asks for the close. The object stays until destroyClosedWindows
        // runs, so the pointer is still valid here.
        EXPECT_TRUE(window->isCloseRequested());
        EXPECT_TRUE(log.sink->contains("Window::markLost() -> the X window was destroyed from outside"));

        // Nothing more reaches the dead window, and closing it draws no error that ends the process.
        window->setTitle("ignored");
        window->applyPendingChanges();
        m->destroyClosedWindows();
        EXPECT_EQ(m->findWindow(id), nullptr);
        EXPECT_TRUE(m->isQuitRequested()) << "it was the current and last window";
        // Cleared so that the check in the second round sees a request raised in that round.
        m->setQuitRequested(false);
    }
    // Still talking to the server: a new window opens.
    EXPECT_GE(open(), 0);
}

// Filament's OpenGL back end needs an X display with GLX; the reason names what is missing.
TEST_F(WindowManager, OpenGLNeedsADisplayWithGLX) {
    // The value is copied, since the pointer from getenv may no longer hold once the variable is
    // changed.
    const std::string ours = getenv("DISPLAY");
    std::string reason;
    EXPECT_TRUE(Tulm::WindowManager::openGLAvailable(reason)) << reason;

    windowtest::PrivateDisplay withoutGLX;
    withoutGLX.start("320x240x24", "-extension", "GLX");
    const std::string bare = getenv("DISPLAY");
    // An unchanged DISPLAY means that the private server did not start. The check for the missing
    // extension is then left out.
    if (bare != ours) {
        EXPECT_FALSE(Tulm::WindowManager::openGLAvailable(reason));
        EXPECT_EQ(reason, "the X display " + bare + " has no GLX extension");
    }
    withoutGLX.stop();

    struct Case {
        const char* display;
        const char* reason;
    };
    const Case cases[] = {
        {"", "no X display was found: DISPLAY is not set"},
        {":9876", "no X display was found: DISPLAY=\":9876\" does not open"},
    };
    for (const Case& c : cases) {
        // The last argument makes setenv replace an existing value. An empty DISPLAY is reported
        // in the same words as one that is not set.
        setenv("DISPLAY", c.display, 1);
        EXPECT_FALSE(Tulm::WindowManager::openGLAvailable(reason)) << c.display;
        EXPECT_EQ(reason, c.reason);
    }
    // The checks in the loop do not leave the test when they fail, so the original display is put
    // back in either case.
    setenv("DISPLAY", ours.c_str(), 1);
}
