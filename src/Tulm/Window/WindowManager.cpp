/*
 * Owns the windows and window nodes of a context, hands out their ids, and feeds SDL events to the
 * windows. `PollAndDistributeEvent` drains SDL's queue through `serverTimes`, then
 * `distributeEvent` updates the manager's own state and appends an event that finds its window to
 * that window's pending list. Three things are kept apart: the list order, the current window
 * whose objects fill the context's slots, and the focus order, most recently focused first. A
 * single window leaves the list through `destroyWindowAt`, which refuses during a frame and first
 * clears the pointers to it in the slots and in `rc`.
 */
#include "Tulm/Window/WindowManager.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/ServerEventTimes.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowNode.h"
#include "Tulm/Window/detail/NativeWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>

namespace Tulm {

namespace {

// Drop events carry text that SDL allocated for the receiver: an event nobody takes must release it.
void releaseDropText(const SDL_Event& event) {
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
        SDL_free(event.drop.file);
    }
}

// Picks out, among the events that `windowIdOf` cannot route, those expected to name no window.
// The ranges rely on the order of SDL's event constants; `SDL_USEREVENT` is matched by its exact
// value, so further registered types are not covered.
bool carriesNoWindow(uint32_t type) {
    return type == SDL_LOCALECHANGED || type == SDL_DISPLAYEVENT || type == SDL_SYSWMEVENT ||
           (type >= SDL_JOYAXISMOTION && type <= SDL_JOYBATTERYUPDATED) ||
           (type >= SDL_CONTROLLERAXISMOTION && type <= SDL_CONTROLLERSENSORUPDATE) ||
           (type >= SDL_DOLLARGESTURE && type <= SDL_MULTIGESTURE) || type == SDL_CLIPBOARDUPDATE ||
           type == SDL_AUDIODEVICEADDED || type == SDL_AUDIODEVICEREMOVED || type == SDL_SENSORUPDATE ||
           type == SDL_RENDER_TARGETS_RESET || type == SDL_RENDER_DEVICE_RESET || type == SDL_USEREVENT;
}

// The SDL window id an event is meant for; 0 for none.
uint32_t windowIdOf(const SDL_Event& event, bool& routed) {
    // `routed` tells whether the event type has a window field at all; a routed event can still
    // return 0 when SDL filled in no window, which `distributeEvent` handles for mouse buttons.
    routed = true;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return event.drop.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return event.tfinger.windowID;
    default:
        routed = false;
        return 0;
    }
}

// Decides which events restart the idle time that `secondsSinceInput` reports: keys, text, mouse
// and touch, but not controllers, drops or window events. The ranges span neighbouring SDL
// constants.
bool isUserInput(uint32_t type) {
    return (type >= SDL_KEYDOWN && type <= SDL_TEXTINPUT) || (type >= SDL_MOUSEMOTION && type <= SDL_MOUSEWHEEL) ||
           (type >= SDL_FINGERDOWN && type <= SDL_FINGERMOTION);
}

// What `holdInput` keeps from the windows.
bool heldBack(const SDL_Event& event) {
    // Key, mouse button and finger releases still pass, so something pressed before the hold can
    // be seen going up. Of the window events just the close request is held; moves, resizes and
    // focus changes have to pass or the stored window state would fall behind SDL.
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return true;
    case SDL_WINDOWEVENT:
        return event.window.event == SDL_WINDOWEVENT_CLOSE;
    default:
        return false;
    }
}

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void WindowManager::initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {});
}

std::unique_ptr<WindowManager> WindowManager::create(Context* context, void* nativeWindow) {
    // The context owns the manager and deletes it first when it goes.
    std::unique_ptr<WindowManager> manager(new WindowManager(context));
    const int32_t id = nativeWindow ? manager->adoptWindow(nativeWindow) : -1;
    // Without a native window, or when adopting it fails, the id is -1 and the slots are emptied
    // instead of being filled by `makeCurrent`.
    if (id < 0 || !manager->makeCurrent(id)) {
        context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    SDL_SetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    manager->measureDecoration();
    return manager;
}

WindowManager* WindowManager::install(Context& context) {
    if (WindowManager* present = context.getWindowManager()) {
        return present;
    }
    initializeOnce();
    return context.install(create(&context, context.getNativeWindow()));
}

bool WindowManager::openGLAvailable(std::string& reason) {
    return TulmStudio_HasOpenGL(reason);
}

WindowManager::WindowManager(Context* context)
    : serverTimes(std::make_unique<ServerEventTimes>()),
      frameDelayMillis(frameDelayFrom(std::getenv("VELMORA_FRAME_DELAY_MS"))), owner(context) {
    if (frameDelayMillis > 0) {
        Logger::info("WindowManager::WindowManager() -> frame delay : {} ms", frameDelayMillis);
    }
}

// Accepts a plain decimal number from 1 to 10000 and turns anything else into 0, which means no
// delay. `strtoul` would skip leading blanks and take a sign, so the first character is checked
// beforehand; the end pointer rejects trailing text and `errno` an overflow. For example "250"
// gives 250, while "-5", "5ms" and "10001" give 0.
uint32_t WindowManager::frameDelayFrom(const char* text) {
    if (!text || *text < '0' || *text > '9') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 10000) {
        return 0;
    }
    return uint32_t(value);
}

// The slots are emptied before a window is deleted, so the context holds no pointers to objects
// that are going away. Windows go first, nodes after them.
WindowManager::~WindowManager() {
    owner->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
    currentId = -1;
    for (auto& window : windowList) {
        window.reset();
    }
    windowList.clear();
    for (auto& node : nodeList) {
        node.reset();
    }
    nodeList.clear();
}

void WindowManager::measureDecoration() {
    // Without a video subsystem (headless use) there is nothing to measure. Under X the frame extents come from a
    // window manager, if any, and later than a millisecond: the sizes may stay 0 and are re-read once a listed
    // window is shown.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return;
    }
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, 0);
    if (!probe) {
        return;
    }
    SDL_Delay(1);
    int t = 0, l = 0, b = 0, r = 0;
    if (SDL_GetWindowBordersSize(probe, &t, &l, &b, &r) == 0) {
        decoration[0] = t;
        decoration[1] = l;
        decoration[2] = b;
        decoration[3] = r;
    }
    SDL_DestroyWindow(probe);
}

void WindowManager::decorationSizes(int& top, int& left, int& bottom, int& right) const {
    top = decoration[0];
    left = decoration[1];
    bottom = decoration[2];
    right = decoration[3];
}

// Takes ownership, gives the window its id and puts it at the front of the focus order. The id has
// to be in `focus` before `focusWindow` runs, because that ignores ids it does not find: with
// focus [2, 1] and new id 3 the list becomes [2, 1, 3], then [3, 2, 1].
int32_t WindowManager::listWindow(std::unique_ptr<Window> window) {
    const int32_t id = nextWindowId++;
    window->windowId = id;
    windowList.push_back(std::move(window));
    if (std::find(focus.begin(), focus.end(), id) == focus.end()) {
        focus.push_back(id);
    }
    focusWindow(id);
    return id;
}

// Returns the new id, or -1 when creation is locked or the window comes out invalid; an invalid
// one is deleted on return without using up an id. The new window takes the manager's focus but
// does not become current: that takes `makeCurrent`.
int32_t WindowManager::createWindow(const WindowDescriptor* descriptor) {
    if (isCreateLocked()) {
        return -1;
    }
    auto window = std::make_unique<Window>(this, descriptor);
    if (!window->isValid()) {
        // A window without its swap chain or renderer would have the frame draw through null.
        Logger::warn("WindowManager::createWindow() -> window is not valid : {}", SDL_GetError());
        return -1;
    }
    return listWindow(std::move(window));
}

int32_t WindowManager::adoptWindow(void* nativeWindow) {
    if (isCreateLocked()) {
        return -1;
    }
    auto window = std::make_unique<Window>(this, nativeWindow);
    if (!window->isValid()) {
        Logger::warn("WindowManager::adoptWindow() -> window is not valid : {}", nativeWindow);
        return -1;
    }
    return listWindow(std::move(window));
}

// The window gets an id from the shared counter, so it does not clash with listed ones, but stays
// out of the list and the focus order. The caller owns it, and neither the id lookups nor the
// event distribution find it.
std::unique_ptr<Window> WindowManager::newWindowFromNative(void* nativeWindow) {
    auto window = std::make_unique<Window>(this, nativeWindow);
    if (!window->isValid()) {
        Logger::warn("WindowManager::newWindowFromNative() -> window is not valid : {}", nativeWindow);
        return nullptr;
    }
    window->windowId = nextWindowId++;
    return window;
}

bool WindowManager::destroyWindow(int32_t id) {
    return destroyWindowAt(id, true, nullptr);
}

// Deletes the `Window` like `destroyWindow`, but without the flush, and returns the native handle
// read just before. Null comes back for an unknown id or during a frame.
void* WindowManager::releaseWindow(int32_t id) {
    void* native = nullptr;
    return destroyWindowAt(id, false, &native) ? native : nullptr;
}

// Shared removal path. Refused while a frame runs, since the frame may be drawing with the
// window's swap chain and renderer. The flush comes before the lookup, so even an unknown id
// flushes.
bool WindowManager::destroyWindowAt(int32_t id, bool flush, void** released) {
    if (isInFrame()) {
        return false;
    }
    if (flush) {
        owner->flush();
    }
    const int index = indexOfWindow(id);
    if (index < 0) {
        return false;
    }
    const bool wasCurrent = id == currentId;
    if (released) {
        *released = windowList[size_t(index)]->nativeWindow();
    }
    if (wasCurrent) {
        // The slots must not point into the window while it goes.
        owner->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (rc.window == windowList[size_t(index)].get()) {
        rc.window = nullptr;
    }
    windowList[size_t(index)].reset();
    windowList.erase(windowList.begin() + index);
    if (wasCurrent) {
        currentId = -1;
        // When the current window was the last one, the program is asked to quit. Otherwise the
        // window that moved into the freed place becomes current, or the new last one: of three
        // windows, removing index 0 selects index 0 again, removing index 2 selects min(2, 1) = 1.
        if (windowList.empty()) {
            quitRequested = true;
        } else {
            makeCurrentByIndex(std::min(index, int(windowList.size()) - 1));
        }
    }
    removeFromFocusOrder(id);
    return true;
}

void WindowManager::destroyClosedWindows() {
    // Ids are collected first because destroying a window erases it from the list being walked.
    std::vector<int32_t> closed;
    for (const auto& window : windowList) {
        if (window->isCloseRequested()) {
            closed.push_back(window->id());
        }
    }
    if (closed.empty()) {
        return;
    }
    // One flush serves the whole batch, hence the `false` below.
    owner->flush();
    for (int32_t id : closed) {
        if (!destroyWindowAt(id, false, nullptr)) {
            // A refused window has its close request withdrawn, so it stays open until a close is
            // requested again.
            if (Window* window = findWindow(id)) {
                window->requestClose(false);
            }
        }
    }
}

std::vector<Window*> WindowManager::windows() const {
    std::vector<Window*> list;
    list.reserve(windowList.size());
    for (const auto& window : windowList) {
        list.push_back(window.get());
    }
    return list;
}

// Out-of-range indices give null, so the -1 of a failed `indexOfWindow` can be passed straight in,
// as `findWindow` and `makeCurrent` do.
Window* WindowManager::getWindow(int index) const {
    return index >= 0 && size_t(index) < windowList.size() ? windowList[size_t(index)].get() : nullptr;
}

Window* WindowManager::findWindow(int32_t id) const {
    return getWindow(indexOfWindow(id));
}

int WindowManager::indexOfWindow(int32_t id) const {
    if (id < 0) {
        return -1;
    }
    for (size_t i = 0; i < windowList.size(); ++i) {
        if (windowList[i]->id() == id) {
            return int(i);
        }
    }
    return -1;
}

int WindowManager::indexOfWindow(const Window* window) const {
    for (size_t i = 0; window && i < windowList.size(); ++i) {
        if (windowList[i].get() == window) {
            return int(i);
        }
    }
    return -1;
}

int32_t WindowManager::windowIdAt(int index) const {
    const Window* window = getWindow(index);
    return window ? window->id() : -1;
}

int32_t WindowManager::windowIdFromSdlId(uint32_t sdlId) const {
    for (const auto& window : windowList) {
        if (window->sdlWindowId() == sdlId) {
            return window->id();
        }
    }
    return -1;
}

int64_t WindowManager::sdlIdFromWindowId(int32_t id) const {
    const Window* window = findWindow(id);
    return window ? int64_t(window->sdlWindowId()) : -1;
}

// The five slots change together, so the context does not mix objects of two windows. Null empties
// them.
void WindowManager::fillSlots(const Window* window) {
    if (!window) {
        owner->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    owner->setCurrentWindowSlots(window->nativeWindow(), window->swapChain(), window->renderer(),
                                 window->inputManager(), window->layoutTree());
}

bool WindowManager::makeCurrent(int32_t id) {
    return makeCurrentByIndex(indexOfWindow(id));
}

bool WindowManager::makeCurrentByIndex(int index) {
    const Window* window = getWindow(index);
    if (!window) {
        return false;
    }
    currentId = window->id();
    fillSlots(window);
    return true;
}

// Points the slots at another window without changing `currentId`, so the manager still knows
// which window is current. A bad index empties the slots, whereas `makeCurrentByIndex` then leaves
// them alone.
void WindowManager::bindContext(int index) {
    fillSlots(getWindow(index));
}

// Moves the id to the front and keeps the others in order: with [1, 2, 3], focusing 3 gives [3, 1,
// 2]. Unknown ids change nothing, not even `focusedId`.
void WindowManager::focusWindow(int32_t id) {
    auto it = std::find(focus.begin(), focus.end(), id);
    if (it == focus.end()) {
        return;
    }
    std::rotate(focus.begin(), it, it + 1);
    focusedId = id;
}

// A loss reported for a window that is no longer the focused one is ignored, so a gain that
// arrived earlier for another window stands. The focus order is left as it is, since
// `windowUnderPointer` walks it.
void WindowManager::unfocus(int32_t id) {
    if (id == focusedId) {
        focusedId = -1;
    }
}

void WindowManager::removeFromFocusOrder(int32_t id) {
    focus.erase(std::remove(focus.begin(), focus.end(), id), focus.end());
    unfocus(id);
}

WindowNode* WindowManager::focusedInputNode() const {
    Window* window = focusedWindow();
    if (!window) {
        return nullptr;
    }
    for (WindowNode* node : window->windowNodes()) {
        if (node->screen() && (static_cast<InputHandler*>(node->screen())->flags & InputHandler::CAPTURE)) {
            return node;
        }
    }
    return nullptr;
}

int32_t WindowManager::createWindowNode(Window* window, Screen* screen) {
    if (!window && !screen) {
        Logger::warn("WindowManager::createWindowNode() -> a node needs a window or a screen : {}", -1);
        return -1;
    }
    auto node = std::make_unique<WindowNode>(window, screen);
    node->nodeId = nextNodeId++;
    nodeList.push_back(std::move(node));
    return nodeList.back()->id();
}

// Without a window the node is placed through its parent layout, so the screen is mandatory here,
// whereas `createWindowNode` accepts either one alone.
int32_t WindowManager::createWindowNodeUnder(Layout* parent, Screen* screen) {
    if (!screen) {
        Logger::warn("WindowManager::createWindowNodeUnder() -> a node without a window needs a screen : {}", -1);
        return -1;
    }
    auto node = std::make_unique<WindowNode>(nullptr, screen);
    node->setParentLayout(parent);
    node->nodeId = nextNodeId++;
    nodeList.push_back(std::move(node));
    return nodeList.back()->id();
}

bool WindowManager::destroyWindowNode(int32_t id) {
    for (size_t i = 0; i < nodeList.size(); ++i) {
        if (nodeList[i]->id() == id) {
            // Cleared before the node is deleted, as `rc` holds a plain pointer to it.
            if (rc.windowNode == nodeList[i].get()) {
                rc.windowNode = nullptr;
            }
            nodeList[i].reset();
            nodeList.erase(nodeList.begin() + long(i));
            return true;
        }
    }
    return false;
}

WindowNode* WindowManager::findWindowNode(int32_t id) const {
    for (const auto& node : nodeList) {
        if (node->id() == id) {
            return node.get();
        }
    }
    return nullptr;
}

WindowNode* WindowManager::getWindowNode(int index) const {
    return index >= 0 && size_t(index) < nodeList.size() ? nodeList[size_t(index)].get() : nullptr;
}

int WindowManager::indexOfWindowNode(const WindowNode* node) const {
    for (size_t i = 0; node && i < nodeList.size(); ++i) {
        if (nodeList[i].get() == node) {
            return int(i);
        }
    }
    return -1;
}

// Plain pointers, not owned: a screen has to be taken out before it is deleted. Adding does not
// look for duplicates, and `removePreparedScreen` drops one entry per call, so a screen added
// twice is prepared twice and needs two removals.
void WindowManager::addPreparedScreen(Screen* screen) {
    preparedScreens.push_back(screen);
}

void WindowManager::removePreparedScreen(Screen* screen) {
    auto it = std::find(preparedScreens.begin(), preparedScreens.end(), screen);
    if (it != preparedScreens.end()) {
        preparedScreens.erase(it);
    }
}

void WindowManager::prepareScreens() {
    // Walks a copy because `prepare` may add or remove screens. One added meanwhile waits for the
    // next pass; one removed meanwhile is still called, so it must stay alive until the pass ends.
    for (Screen* screen : std::vector<Screen*>(preparedScreens)) {
        screen->prepare();
    }
}

// Has to run before the frame's poll, which sets these bits; run afterwards it would wipe them.
// Lasting bits stay: 0x20201 (resized this frame, size change pending, active) becomes 0x201.
void WindowManager::clearFrameEvents() {
    for (const auto& window : windowList) {
        window->stateFlags &= ~Window::FRAME_EVENT_MASK;
    }
}

void WindowManager::PollAndDistributeEvent() {
    if (frameDelayMillis > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(frameDelayMillis));
    }
    TulmStudio_ReleaseStaleButtons(windowList.empty() ? nullptr : windowList.front()->sdlWindow());
    // Keeps a drag that leaves the window reporting to it until the button goes up.
    const bool capture = SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK;
    if (capture) {
        SDL_CaptureMouse(SDL_TRUE);
    }
    // Input events carry the server's time of the press, not the time this pass read them. SDL's event loop
    // starts with the raw events off, so they are let through at each pass (a check when they are on already).
    ServerEventTimes::enable();
    SDL_Event event;
    // SDL's queue is drained completely before the first event is distributed: `serverTimes` takes
    // the events in here and gives them out in `release`.
    while (SDL_PollEvent(&event)) {
        serverTimes->take(event);
    }
    for (const SDL_Event& e : serverTimes->release()) {
        distributeEvent(e);
    }
    if (capture) {
        SDL_CaptureMouse(SDL_FALSE);
    }
    // A window that was hidden when it was destroyed sends no event: X errors about it tell instead.
    for (void* native : TulmStudio_TakeReportedWindows()) {
        for (const auto& window : windowList) {
            if (window->nativeWindow() == native) {
                checkLost(window.get());
            }
        }
    }
}

// The lost flag is tested first, so the system is not asked about a window again once it is
// marked.
void WindowManager::checkLost(Window* window) {
    if (!window->isLost() && TulmStudio_WindowGone(window->sdlWindow())) {
        window->markLost();
    }
}

// Infinity until the first input, so a test for a minimum idle time passes from the start. A gap
// of 1500000000 ns comes out as 1.5.
double WindowManager::secondsSinceInput() const {
    return lastInputNanos < 0 ? std::numeric_limits<double>::infinity() : double(steadyNanos() - lastInputNanos) / 1e9;
}

// Order matters here: input is timed before the hold, so held input still ends the idle time; quit
// stops at the manager and is not queued on a window; window events update the manager's state
// before they are queued for the handler.
void WindowManager::distributeEvent(const SDL_Event& event) {
    if (isUserInput(event.type)) {
        lastInputNanos = steadyNanos();
    }
    if (event.type == SDL_QUIT) {
        quitRequested = true;
        return;
    }
    if (inputHeld && heldBack(event)) {
        releaseDropText(event);
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        handleWindowEvent(event);
    }
    bool routed = false;
    uint32_t sdlId = windowIdOf(event, routed);
    // A copy, because a button event without a window may get an id and window-relative
    // coordinates below.
    SDL_Event routedEvent = event;
    if (sdlId == 0 && (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)) {
        // SDL loses the window it has the mouse in while a window manager reframes the window under the pointer: the
        // press then names none, and goes to the window it lands on.
        if (const Window* under = windowUnderPointer(routedEvent.button.x, routedEvent.button.y)) {
            sdlId = under->sdlWindowId();
            routedEvent.button.windowID = sdlId;
        }
    }
    if (!routed && carriesNoWindow(event.type)) {
        Logger::debug("WARNING: PollAndDistributeEvent: Received Events that do not provide Window ID. Event Type "
                      "is {} ",
                      event.type);
        return;
    }
    if (sdlId == 0) {
        if (event.type != SDL_KEYMAPCHANGED) {
            Logger::debug("WARNING: PollAndDistributeEvent: event was passed with id not set. Event type is {} ",
                          event.type);
        }
        releaseDropText(event);
        return;
    }
    for (const auto& window : windowList) {
        if (window->sdlWindowId() == sdlId) {
            // Drop text now belongs to the window's queue, and whoever takes the events has to
            // release it.
            window->pending.push_back(routedEvent);
            return;
        }
    }
    // Window events can still arrive for a window that has left the list; those are dropped
    // without a message.
    if (event.type != SDL_WINDOWEVENT) {
        Logger::debug("Warning: WindowManager received Event passed to a SDL_Window not managed by WindowManager! "
                      "Event Type is {} and SDL_WindowId is {}",
                      event.type, sdlId);
    }
    releaseDropText(event);
}

// Updates the requested state, this frame's event bits and the focus from one SDL window event.
// The event is still queued on the window afterwards, so the handler sees it too.
void WindowManager::handleWindowEvent(const SDL_Event& event) {
    Window* window = nullptr;
    for (const auto& candidate : windowList) {
        if (candidate->sdlWindowId() == event.window.windowID) {
            window = candidate.get();
            break;
        }
    }
    if (!window) {
        return;
    }
    // What SDL reports goes straight into the requested state: it is not pushed back.
    WindowDescriptor& state = window->reportedState();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
        window->stateFlags |= Window::SHOWN_THIS_FRAME;
        state.setHidden(false);
        // Four zeros mean the borders are not known yet; a window that is on screen can supply
        // them. Once one side is nonzero the sizes are kept.
        if (!decoration[0] && !decoration[1] && !decoration[2] && !decoration[3]) {
            window->getBordersSize(decoration[0], decoration[1], decoration[2], decoration[3]);
        }
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // Uncovered pixels are the server's to lose: the next frame draws the whole window, changed or not.
        window->stateFlags |= Window::EXPOSED_THIS_FRAME;
        window->requestRedraw();
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        window->stateFlags |= Window::HIDDEN_THIS_FRAME;
        state.setHidden(true);
        // A destroyed X window is unmapped first: SDL reports it hidden, and nothing more.
        checkLost(window);
        break;
    case SDL_WINDOWEVENT_MOVED:
        window->stateFlags |= Window::MOVED_THIS_FRAME;
        state.setX(event.window.data1).setY(event.window.data2);
        break;
    // SDL sends a size change for a new size, and a resize as well when it came from outside the
    // program; both carry the same width and height, so the second write repeats the first.
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The drawable follows the X window by itself: there is no content layer to resize.
        window->stateFlags |= Window::RESIZED_THIS_FRAME;
        state.setWidth(event.window.data1).setHeight(event.window.data2);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->stateFlags |= Window::MINIMIZED_THIS_FRAME;
        state.setMinimized(true);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->stateFlags |= Window::MAXIMIZED_THIS_FRAME;
        state.setMaximized(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focusWindow(window->id());
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        unfocus(window->id());
        break;
    default:
        break;
    }
}

Window* WindowManager::windowUnderMouse() const {
    SDL_Window* focused = SDL_GetMouseFocus();
    if (!focused) {
        return nullptr;
    }
    for (const auto& window : windowList) {
        if (window->sdlWindow() == focused) {
            return window.get();
        }
    }
    return nullptr;
}

// The input order decides between overlapping nodes: the first one whose screen contains the
// position is returned.
WindowNode* WindowManager::findWindowNodeUnderMouse() const {
    Window* window = windowUnderMouse();
    if (!window) {
        return nullptr;
    }
    const InputState& state = window->inputManager()->buildState();
    for (WindowNode* node : window->getSortedWindowNodes(Window::SORT_INPUT)) {
        if (node->screen() && node->screen()->contains(state.position.x, state.position.y)) {
            return node;
        }
    }
    return nullptr;
}

bool WindowManager::isMouseInWindow(const Window* window) const {
    if (!window) {
        return false;
    }
    int x = 0, y = 0, w = 0, h = 0;
    window->getMousePosition(x, y);
    window->getSize(w, h);
    return x >= 0 && x <= w && y >= 0 && y <= h;
}

bool WindowManager::isMouseInWindowNode(const WindowNode* node) const {
    if (!node || !node->window() || !node->screen()) {
        return false;
    }
    int x = 0, y = 0;
    node->window()->getMousePosition(x, y);
    float l = 0, b = 0, w = 0, h = 0;
    node->screen()->getViewport(l, b, w, h);
    return float(x) >= l && float(x) <= l + w && float(y) >= b && float(y) <= b + h;
}

// Finds the window from the desktop pointer position rather than SDL's mouse focus. Windows are
// tried in focus order, so where two overlap the more recently focused one wins; hidden and
// inactive ones are skipped. Right and bottom edges are excluded, so windows side by side do not
// share a pixel. `x` and `y` are written just on success: pointer (150, 80) over a window at (100,
// 50) gives (50, 30).
const Window* WindowManager::windowUnderPointer(int& x, int& y) const {
    int mouseX = 0, mouseY = 0;
    globalMouseState(mouseX, mouseY);
    for (int32_t id : focus) {
        const Window* window = findWindow(id);
        if (!window || window->isHidden() || !window->isActive()) {
            continue;
        }
        int wx = 0, wy = 0, ww = 0, wh = 0;
        window->getPosition(wx, wy);
        window->getSize(ww, wh);
        if (mouseX >= wx && mouseX < wx + ww && mouseY >= wy && mouseY < wy + wh) {
            x = mouseX - wx;
            y = mouseY - wy;
            return window;
        }
    }
    return nullptr;
}

void WindowManager::globalMouseState(int& x, int& y) const {
    // Every window reaches the same X server: any one of them can ask it.
    TulmStudio_GlobalMouseState(windowList.empty() ? nullptr : windowList.front()->sdlWindow(), &x, &y);
}

int WindowManager::displayCount() const {
    return SDL_GetNumVideoDisplays();
}

void WindowManager::displayBounds(int index, int& x, int& y, int& width, int& height) const {
    SDL_Rect bounds;
    // SDL returns nonzero on failure, for example for a bad index; the caller then gets an empty
    // rectangle at (0, 0).
    if (SDL_GetDisplayBounds(index, &bounds) != 0) {
        x = y = width = height = 0;
        return;
    }
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
}

// Changes a single bit, so the creation lock in the same word is kept; `setCreateLocked` does the
// reverse.
void WindowManager::setInFrame(bool on) {
    rc.flags = on ? (rc.flags | RenderContext::IN_FRAME) : (rc.flags & ~RenderContext::IN_FRAME);
}

void WindowManager::setCreateLocked(bool on) {
    rc.flags = on ? (rc.flags | RenderContext::CREATE_LOCKED) : (rc.flags & ~RenderContext::CREATE_LOCKED);
}

void WindowManager::dump(std::ostream& out) const {
    out << "Current RenderContext: \n";
    out << "    - Phase : " << phaseName(rc.phase) << "\n";
    out << "    - Window: " << static_cast<const void*>(rc.window) << "(" << (rc.window ? rc.window->id() : -1)
        << ")\n";
    out << "    - Wnode : " << static_cast<const void*>(rc.windowNode) << "("
        << (rc.windowNode ? rc.windowNode->id() : -1) << ")\n";
}

} // namespace Tulm
