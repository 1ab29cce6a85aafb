/*
 * Ties an SDL window to the Filament swap chain and renderer that draw into it, along with its
 * input, layout tree, window nodes and event handler. Construction can stop half way, so callers
 * check isValid, and the accessors cope with a missing implementation object. Property setters
 * record the wanted state and raise flags; applyPendingChanges later passes the flagged values on
 * to the SDL side. Teardown runs in the opposite direction to setup: nodes first, then the
 * Filament objects, then the SDL window.
 */
#include "Tulm/Window/Window.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Layout.h"
#include "Tulm/Window/WindowEventHandler.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"
#include "Tulm/Window/detail/NativeWindow.h"
#include "Tulm/Window/detail/Window_impl.h"

#include <SDL2/SDL.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace Tulm {

Window::Window(WindowManager* manager, const WindowDescriptor* descriptor) {
    impl = std::make_unique<Window_impl>(descriptor);
    if (!impl->sdlWindow) {
        // Leaving before setup keeps owner, chain and renderer_ null, so isValid answers false and
        // the destructor skips the Filament teardown.
        return;
    }
    native = TulmStudio_GetNativeWindow(impl->sdlWindow);
    if (!native) {
        Logger::warn("Failed To Extract NativeWindow from SDL Window address={}",
                     reinterpret_cast<uintptr_t>(impl->sdlWindow));
        return;
    }
    setup(manager);
}

Window::Window(WindowManager* manager, void* nativeWindow) : native(nativeWindow) {
    // Here impl itself stays null, not just its SDL window, which is why the methods test impl
    // first.
    if (!nativeWindow) {
        Logger::warn("nullptr was passed as nativeWindow");
        return;
    }
    impl = std::make_unique<Window_impl>(nativeWindow);
    if (impl->sdlWindow) {
        setup(manager);
    }
}

// Shared by both constructors once an SDL window and a native handle exist. A Filament failure
// does not stop it: the remaining members are still filled in, and isValid reports the missing
// swap chain or renderer afterwards.
void Window::setup(WindowManager* manager) {
    owner = manager;
    input = std::make_unique<InputManager>();
    layouts = std::make_unique<LayoutTree>();
    impl->window = this;

    filament::Engine* engine = manager->context()->getEngine();
    // Filament reports precondition failures by throwing on this thread: a window without them is not valid.
    try {
        chain = engine->createSwapChain(native, 0);
    } catch (...) {
        chain = nullptr;
    }
    // Tried separately from the swap chain, so one can exist without the other; the destructor
    // therefore checks each on its own.
    try {
        renderer_ = engine->createRenderer();
    } catch (...) {
        renderer_ = nullptr;
    }
    if (!chain) {
        std::puts("Failed to Create Swapchain");
    }
    if (!renderer_) {
        std::puts("Failed to Create Renderer");
    }

    // The requested state starts from what the window really has, so a setter called with the
    // present title, size or position raises no flag and causes no needless call.
    int px = 0, py = 0, w = 0, h = 0;
    impl->getPosition(px, py);
    impl->getSize(w, h);
    requested.setX(px).setY(py).setWidth(w).setHeight(h).setTitle(impl->title());
    requested.setHidden(impl->isHidden()).setBorderless(impl->isBorderless());
    // From here on, X errors naming this window are recorded by the handler in NativeWindow.cpp
    // instead of going to the previous handler.
    TulmStudio_WatchWindow(impl->sdlWindow);

    setEventHandler(new WindowEventHandlerDefault(), true);
    // A plain assignment, not an OR: the window starts active with no change pending and no close
    // requested.
    stateFlags = ACTIVE;
}

Window::~Window() {
    // Walks a copy, so that a detach which removes the node from this window cannot invalidate the
    // iteration.
    for (WindowNode* node : std::vector<WindowNode*>(nodes)) {
        node->detach();
    }
    nodes.clear();
    // The swap chain draws into the X window: it goes first, and the driver thread must have let go of it before
    // the X window does, or GLX meets a dead drawable.
    if (owner && (renderer_ || chain)) {
        filament::Engine* engine = owner->context()->getEngine();
        // Filament runs its commands on a driver thread; this wait lets drawing already queued for
        // the swap chain finish before it is destroyed.
        engine->flushAndWait();
        if (renderer_) {
            engine->destroy(renderer_);
        }
        if (chain) {
            engine->destroy(chain);
        }
        // The destroy calls are queued as well, so this second wait is what makes sure they have
        // run before impl.reset() below.
        engine->flushAndWait();
        renderer_ = nullptr;
        chain = nullptr;
    }
    impl.reset();
    layouts.reset();
    input.reset();
    ownedHandler.reset();
    handler = nullptr;
    // SDL allocates the text of a drop event and leaves freeing it to the receiver. Events still
    // waiting here were never handed out by takeEvents, so their strings are freed now.
    for (SDL_Event& event : pending) {
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            SDL_free(event.drop.file);
        }
    }
    pending.clear();
}

bool Window::isValid() const {
    return impl && impl->sdlWindow && native && chain && renderer_;
}

// Like the setters below, this only notes the wish; the SDL window keeps its old title until
// applyPendingChanges runs.
void Window::setTitle(const std::string& title) {
    if (title != requested.title()) {
        requested.setTitle(title);
        stateFlags |= TITLE_CHANGED;
    }
}

void Window::setWidth(int width) {
    // The argument is narrowed to 16 bits before it is compared, as in setHeight, setX and setY.
    // Asking again for the width already requested raises no flag.
    if (int16_t(width) != requested.width()) {
        requested.setWidth(width);
        stateFlags |= SIZE_CHANGED;
    }
}

void Window::setHeight(int height) {
    if (int16_t(height) != requested.height()) {
        requested.setHeight(height);
        stateFlags |= SIZE_CHANGED;
    }
}

void Window::setX(int x) {
    if (int16_t(x) != requested.x()) {
        requested.setX(x);
        stateFlags |= POSITION_CHANGED;
    }
}

void Window::setY(int y) {
    if (int16_t(y) != requested.y()) {
        requested.setY(y);
        stateFlags |= POSITION_CHANGED;
    }
}

void Window::setHidden(bool hidden) {
    if (hidden != requested.isHidden()) {
        requested.setHidden(hidden);
        stateFlags |= VISIBILITY_CHANGED;
    }
}

void Window::setBorderless(bool borderless) {
    if (borderless != requested.isBorderless()) {
        requested.setBorderless(borderless);
        stateFlags |= BORDER_CHANGED;
    }
}

void Window::setMaximized(bool maximized) {
    if (maximized != requested.isMaximized()) {
        requested.setMaximized(maximized);
        stateFlags |= MINMAX_CHANGED;
    }
}

void Window::setMinimized(bool minimized) {
    if (minimized != requested.isMinimized()) {
        requested.setMinimized(minimized);
        stateFlags |= MINMAX_CHANGED;
    }
}

void Window::setResizable(bool resizable) {
    // Raises the flag even for an equal value, unlike the other setters, which compare first.
    requested.setResizable(resizable);
    stateFlags |= RESIZABLE_CHANGED;
}

// Goes through the single setters, so apart from resizable, which is always flagged, just the
// properties that differ from the requested state become pending.
void Window::setDescriptor(const WindowDescriptor& d) {
    setTitle(d.title());
    setWidth(d.width());
    setHeight(d.height());
    setX(d.x());
    setY(d.y());
    setHidden(d.isHidden());
    setBorderless(d.isBorderless());
    setMinimized(d.isMinimized());
    setMaximized(d.isMaximized());
    setResizable(d.isResizable());
}

// Sends the flagged properties in a fixed order, whatever order the setters were called in.
// Several changes to one property between two calls collapse into the last value.
void Window::applyPendingChanges() {
    if (impl && impl->sdlWindow && !isLost()) {
        const uint32_t f = stateFlags;
        if (f & VISIBILITY_CHANGED) {
            impl->setHidden(requested.isHidden());
        }
        if (f & TITLE_CHANGED) {
            impl->setTitle(requested.title());
        }
        if (f & BORDER_CHANGED) {
            impl->setBorderless(requested.isBorderless());
        }
        // Width and height share one flag: after setWidth alone, the last requested height is sent
        // along with the new width. Position and the minimized/maximized pair work the same way.
        if (f & SIZE_CHANGED) {
            impl->setSize(requested.width(), requested.height());
        }
        if (f & POSITION_CHANGED) {
            impl->setPosition(requested.x(), requested.y());
        }
        if (f & MINMAX_CHANGED) {
            impl->setMinimizedMaximized(requested.isMinimized(), requested.isMaximized());
        }
        if (f & RESIZABLE_CHANGED) {
            impl->setResizable(requested.isResizable());
        }
    }
    // Cleared even when nothing was applied, so requests made on a lost window are dropped rather
    // than kept.
    stateFlags &= ~PENDING_MASK;
}

void Window::setBorderlessNow(bool borderless) {
    // Flushes earlier requests first, so the border change then goes out by itself in the second
    // call.
    applyPendingChanges();
    setBorderless(borderless);
    applyPendingChanges();
}

bool Window::isResizable() {
    if (impl && impl->sdlWindow) {
        // SDL's own flag overwrites the requested value, which is why this getter is not const.
        requested.setResizable(SDL_GetWindowFlags(impl->sdlWindow) & SDL_WINDOW_RESIZABLE);
    }
    return requested.isResizable();
}

void Window::getSize(int& width, int& height) const {
    if (impl && impl->primarySdlWindow) {
        impl->getSize(width, height);
    }
}

// Leaves width and height untouched when it returns early or takes the Vulkan branch, so callers
// must set them beforehand, as updateLayout does.
void Window::getDrawableSize(int& width, int& height) const {
    if (!impl || !impl->primarySdlWindow || !owner) {
        return;
    }
    switch (owner->context()->getEngine()->getBackend()) {
    case filament::Engine::Backend::OPENGL:
        SDL_GL_GetDrawableSize(impl->primarySdlWindow, &width, &height);
        break;
    case filament::Engine::Backend::METAL:
        SDL_Metal_GetDrawableSize(impl->primarySdlWindow, &width, &height);
        break;
    case filament::Engine::Backend::VULKAN:
        std::puts("Warning: Requesting Vulkan drawable when FILAMENT_DRIVER_SUPPORT_VULKAN=undefined");
        break;
    default:
        std::printf("Warning: %s:%d filament engine backend not resolved\n", __FILE__, __LINE__);
        SDL_GL_GetDrawableSize(impl->primarySdlWindow, &width, &height);
        break;
    }
}

void Window::getPosition(int& x, int& y) const {
    if (impl && impl->sdlWindow) {
        impl->getPosition(x, y);
    }
}

void Window::getBordersSize(int& top, int& left, int& bottom, int& right) const {
    top = left = bottom = right = 0;
    if (impl && impl->sdlWindow) {
        impl->getBordersSize(top, left, bottom, right);
    }
}

void Window::getMousePosition(int& x, int& y) const {
    if (impl && impl->sdlWindow) {
        impl->getMousePosition(x, y);
    }
}

void Window::getGlobalMousePosition(int& x, int& y) const {
    // A null SDL window is fine here: the query then falls back to SDL's global mouse state.
    TulmStudio_GlobalMouseState(impl ? impl->sdlWindow : nullptr, &x, &y);
}

uint8_t Window::globalMouseButtons() const {
    // SDL's five button masks occupy the low five bits, so the cut to eight bits loses nothing.
    // Left and right held together give 1 + 4 = 5.
    return uint8_t(TulmStudio_GlobalMouseState(impl ? impl->sdlWindow : nullptr, nullptr, nullptr) & 0xFF);
}

bool Window::startNativeDrag(float u, float v) {
    return impl && impl->sdlWindow && WM_DragStart(impl->sdlWindow, u, v);
}

bool Window::isMovedByWindowManager() const {
    return impl && impl->sdlWindow && WM_MovesWindows(impl->sdlWindow);
}

bool Window::isTakenInByWindowManager() const {
    return impl && impl->sdlWindow && WM_IsManaged(impl->sdlWindow);
}

void Window::raise() {
    if (impl && impl->sdlWindow) {
        impl->raise();
    }
}

SDL_Window* Window::sdlWindow() const {
    return impl ? impl->sdlWindow : nullptr;
}

uint32_t Window::sdlWindowId() const {
    return impl ? impl->sdlWindowId : 0;
}

bool Window::ownsSdlWindow() const {
    return impl && impl->ownsSdlWindow;
}

void Window::setActive(bool active) {
    stateFlags = active ? (stateFlags | ACTIVE) : (stateFlags & ~ACTIVE);
}

void Window::requestClose(bool close) {
    stateFlags = close ? (stateFlags | CLOSE_REQUESTED) : (stateFlags & ~CLOSE_REQUESTED);
}

// Does its work once; repeated reports for the same window neither log again nor raise the close
// request again. The LOST flag also stops applyPendingChanges from touching the window.
void Window::markLost() {
    if (isLost()) {
        return;
    }
    Logger::warn("Window::markLost() -> the X window was destroyed from outside, closing the window : {}", windowId);
    stateFlags |= LOST | CLOSE_REQUESTED;
    if (impl) {
        impl->lost = true;
    }
}

std::vector<SDL_Event> Window::takeEvents() {
    std::vector<SDL_Event> events;
    // The swap empties the queue in one step, so events queued while the caller works through
    // these wait for the next call. The strings of drop events now belong to the caller.
    events.swap(pending);
    return events;
}

void Window::setEventHandler(WindowEventHandler* eventHandler, bool owns) {
    // Installing the handler that is already owned must not delete it, hence the comparison before
    // the reset.
    if (ownedHandler.get() != eventHandler) {
        ownedHandler.reset();
    }
    handler = eventHandler;
    setOwnsEventHandler(owns);
}

void Window::setOwnsEventHandler(bool owns) {
    if (!owns) {
        // Whoever installed the handler keeps it.
        (void)ownedHandler.release();
    } else if (handler && ownedHandler.get() != handler) {
        // Skipped when the handler is already owned, because resetting a unique_ptr to the pointer
        // it holds would delete the object and keep a dangling pointer.
        ownedHandler.reset(handler);
    }
}

void Window::setClearOptions(float r, float g, float b, float a, bool clear, bool discard) {
    if (!renderer_) {
        return;
    }
    filament::Renderer::ClearOptions options;
    options.clearColor = {r, g, b, a};
    options.clear = clear;
    options.discard = discard;
    renderer_->setClearOptions(options);
}

// Installs the test shouldSkip asks, where true means skip. An empty predicate selects the
// built-in one, which compares each node's change signature with the last one seen and keeps those
// values inside the lambda.
void Window::registerSkip(std::function<bool(Window*)> predicate) {
    if (predicate) {
        skip = std::move(predicate);
        return;
    }
    skip = [signatures = std::unordered_map<int32_t, uint32_t>()](Window* window) mutable {
        bool changed = false;
        for (WindowNode* node : window->windowNodes()) {
            const uint32_t current = node->screen() ? node->screen()->changeSignature() : 0;
            // A node seen for the first time starts at 0. The loop goes on after a difference, so
            // every node's signature is brought up to date in one pass.
            uint32_t& seen = signatures[node->id()];
            if (seen != current) {
                seen = current;
                changed = true;
            }
        }
        if (changed) {
            return false;
        }
        // An unchanged window still gets a turn at intervals, spread by id: the window with id 3
        // is not skipped on frames 3, 19 and 35.
        const uint64_t frame = window->manager()->context()->frameCount;
        return window->id() < 0 || frame % 16 != uint64_t(window->id());
    };
}

bool Window::shouldSkip() {
    return skip ? skip(this) : false;
}

// Returns a sorted copy, highest order first, and leaves the window's own list alone. The sort is
// stable: nodes with orders 1, 3, 3 come out as 3, 3, 1, with the two equal ones in list order. An
// unknown purpose gives the list unsorted.
std::vector<WindowNode*> Window::getSortedWindowNodes(int purpose) const {
    std::vector<WindowNode*> sorted = nodes;
    switch (purpose) {
    case SORT_INPUT:
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](WindowNode* a, WindowNode* b) { return a->inputOrder() > b->inputOrder(); });
        break;
    case SORT_PREPARE:
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](WindowNode* a, WindowNode* b) { return a->prepareOrder() > b->prepareOrder(); });
        break;
    case SORT_RENDER:
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](WindowNode* a, WindowNode* b) { return a->renderOrder() > b->renderOrder(); });
        break;
    default:
        break;
    }
    return sorted;
}

void Window::updateLayout() {
    if (!layouts) {
        return;
    }
    // Starting from the window size covers a back end that reports no drawable size.
    int w = 0, h = 0;
    getSize(w, h);
    getDrawableSize(w, h);
    layouts->layout(float(w), float(h));
}

void Window::notifyResize() {
    // Iterates over a copy, since a node's reaction to the resize might attach or detach nodes.
    for (WindowNode* node : std::vector<WindowNode*>(nodes)) {
        node->notifyResize();
    }
}

Layout* Window::rootLayout() {
    return layouts ? layouts->root() : nullptr;
}

} // namespace Tulm
