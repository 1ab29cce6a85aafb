#pragma once

#include "Tulm/Core/Signal.h"
#include "Tulm/Window/WindowDescriptor.h"

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace filament {
class SwapChain;
class Renderer;
} // namespace filament

namespace Tulm {

class InputManager;
class Layout;
class LayoutTree;
class Window_impl;
class WindowEventHandler;
class WindowManager;
class WindowNode;

// One operating-system window of the engine: an SDL window with a Filament swap chain and renderer, its own input
// manager, the layout tree its window nodes are placed in, the list of those nodes, the SDL events routed to it
// this frame, and a requested state (title, position, size, visibility, border, minimized or maximized, resizable)
// that callers change at any time and that reaches SDL once per frame through `applyPendingChanges`. Only the
// window manager creates and destroys windows. Main thread only.
class Window {
public:
    // State flag word.
    static constexpr uint32_t ACTIVE = 0x1;
    static constexpr uint32_t CLOSE_REQUESTED = 0x2;
    // The X window was destroyed from outside the program; the window is closed at the next frame begin.
    static constexpr uint32_t LOST = 0x4;
    static constexpr uint32_t TITLE_CHANGED = 0x100;
    static constexpr uint32_t SIZE_CHANGED = 0x200;
    static constexpr uint32_t POSITION_CHANGED = 0x400;
    static constexpr uint32_t VISIBILITY_CHANGED = 0x800;
    static constexpr uint32_t BORDER_CHANGED = 0x1000;
    static constexpr uint32_t MINMAX_CHANGED = 0x2000;
    static constexpr uint32_t RESIZABLE_CHANGED = 0x4000;
    static constexpr uint32_t PENDING_MASK = 0xFF00;
    static constexpr uint32_t MOVED_THIS_FRAME = 0x10000;
    static constexpr uint32_t RESIZED_THIS_FRAME = 0x20000;
    static constexpr uint32_t HIDDEN_THIS_FRAME = 0x40000;
    static constexpr uint32_t SHOWN_THIS_FRAME = 0x80000;
    static constexpr uint32_t MAXIMIZED_THIS_FRAME = 0x100000;
    static constexpr uint32_t MINIMIZED_THIS_FRAME = 0x200000;
    // The window system lost the window's pixels (uncovered, restored): it must be drawn again.
    static constexpr uint32_t EXPOSED_THIS_FRAME = 0x400000;
    static constexpr uint32_t FRAME_EVENT_MASK = 0xFF0000;

    // Purposes of `getSortedWindowNodes`.
    enum SortPurpose : int { SORT_INPUT = 0, SORT_PREPARE = 1, SORT_RENDER = 2 };

    // Creates the SDL window (the default descriptor when null) with its swap chain and renderer.
    Window(WindowManager* manager, const WindowDescriptor* descriptor);
    // Adopts an existing native window.
    Window(WindowManager* manager, void* nativeWindow);
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The SDL window, its native window, swap chain and renderer all exist: only such windows are listed.
    bool isValid() const;

    // Requested state: nothing reaches SDL before `applyPendingChanges`.
    void setTitle(const std::string& title);
    void setWidth(int width);
    void setHeight(int height);
    void setX(int x);
    void setY(int y);
    void setHidden(bool hidden);
    void setBorderless(bool borderless);
    void setMaximized(bool maximized);
    void setMinimized(bool minimized);
    void setResizable(bool resizable);
    void setDescriptor(const WindowDescriptor& descriptor);
    void applyPendingChanges();
    void setBorderlessNow(bool borderless);

    const WindowDescriptor& descriptor() const { return requested; }
    int x() const { return requested.x(); }
    int y() const { return requested.y(); }
    int width() const { return requested.width(); }
    int height() const { return requested.height(); }
    bool isHidden() const { return requested.isHidden(); }
    bool isBorderless() const { return requested.isBorderless(); }
    bool isMinimized() const { return requested.isMinimized(); }
    bool isMaximized() const { return requested.isMaximized(); }
    // Reads the resizable bit back from SDL first.
    bool isResizable();

    // Asked of SDL each time.
    void getSize(int& width, int& height) const;
    void getDrawableSize(int& width, int& height) const;
    void getPosition(int& x, int& y) const;
    void getBordersSize(int& top, int& left, int& bottom, int& right) const;
    void getMousePosition(int& x, int& y) const;
    void getGlobalMousePosition(int& x, int& y) const;
    uint8_t globalMouseButtons() const;
    void raise();
    // Moves the window with the pointer as if the left button had gone down at its relative point (u, v): the
    // window manager's move where one runs (true at once), else here until the button is up.
    bool startNativeDrag(float u, float v);
    bool isMovedByWindowManager() const;
    // Whether the window manager has taken this window in, so that it would act on a move request.
    bool isTakenInByWindowManager() const;

    SDL_Window* sdlWindow() const;
    uint32_t sdlWindowId() const;
    bool ownsSdlWindow() const;
    uint32_t flags() const { return stateFlags; }

    bool isActive() const { return stateFlags & ACTIVE; }
    void setActive(bool active);
    bool isCloseRequested() const { return stateFlags & CLOSE_REQUESTED; }
    void requestClose(bool close);
    bool isLost() const { return stateFlags & LOST; }

    // Moves the pending events out, in arrival order.
    std::vector<SDL_Event> takeEvents();
    const std::vector<SDL_Event>& pendingEvents() const { return pending; }
    WindowEventHandler* eventHandler() const { return handler; }
    // With `owns` the window deletes the handler when it is replaced or the window goes.
    void setEventHandler(WindowEventHandler* eventHandler, bool owns);
    void setOwnsEventHandler(bool owns);
    bool ownsEventHandler() const { return handler && ownedHandler.get() == handler; }

    void setClearOptions(float r, float g, float b, float a, bool clear, bool discard);
    Signal& renderSignal() { return render; }

    // An empty function installs the default predicate: render when a node's screen changed, else once every 16
    // frames (on the frames whose count modulo 16 is the window id).
    void registerSkip(std::function<bool(Window*)> predicate);
    bool shouldSkip();
    // The next frame renders the window whole, whatever the skip predicates say: what the window showed was
    // uncovered (a closed dialog or another window had hidden it) and X keeps no copy of it.
    void requestRedraw() { redrawRequested = true; }
    // Only a window that rendered before has something to restore: until its first frame the skip predicates
    // decide alone.
    bool takeRedrawRequest() {
        const bool requested = redrawRequested && renderedOnce;
        redrawRequested = false;
        return requested;
    }
    void markRendered() { renderedOnce = true; }
    std::vector<WindowNode*> getSortedWindowNodes(int purpose) const;
    void updateLayout();
    void notifyResize();
    Layout* rootLayout();

    int32_t id() const { return windowId; }
    void* nativeWindow() const { return native; }
    filament::SwapChain* swapChain() const { return chain; }
    filament::Renderer* renderer() const { return renderer_; }
    InputManager* inputManager() const { return input.get(); }
    LayoutTree* layoutTree() const { return layouts.get(); }
    WindowManager* manager() const { return owner; }
    // The nodes placed in this window, in attachment order; window-node attachment edits it.
    std::vector<WindowNode*>& windowNodes() { return nodes; }

private:
    friend class WindowManager;

    void setup(WindowManager* manager);
    // Straight writes of what SDL reported, without dirty bits (window events).
    WindowDescriptor& reportedState() { return requested; }
    // The X window is gone: no SDL call may reach it any more, and the window closes.
    void markLost();

    std::unique_ptr<InputManager> input;
    std::unique_ptr<LayoutTree> layouts;
    WindowManager* owner = nullptr;
    WindowEventHandler* handler = nullptr;
    // The same handler when the window owns it.
    std::unique_ptr<WindowEventHandler> ownedHandler;
    filament::SwapChain* chain = nullptr;
    filament::Renderer* renderer_ = nullptr;
    std::vector<SDL_Event> pending;
    std::function<bool(Window*)> skip;
    bool redrawRequested = false;
    bool renderedOnce = false;
    Signal render;
    int32_t windowId = -1;
    uint32_t stateFlags = 0;
    WindowDescriptor requested;
    void* native = nullptr;
    std::unique_ptr<Window_impl> impl;
    std::vector<WindowNode*> nodes;
};

} // namespace Tulm
