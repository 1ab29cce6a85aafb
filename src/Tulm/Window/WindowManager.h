#pragma once

#include "Tulm/Core/ContextService.h"
#include "Tulm/Core/Signal.h"
#include "Tulm/Window/RenderContext.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace Tulm {

class Context;
class Layout;
class Screen;
class ServerEventTimes;
class Window;
class WindowDescriptor;
class WindowNode;

// Owns the engine windows and window nodes of one context. It numbers them (ids are never reused), keeps one
// window current by copying its native window, swap chain, renderer, input manager and layout tree into the
// context's current-window slots, keeps a focus order, owns the quit request, polls SDL once per frame and hands
// every event to the window it belongs to, and holds the render context of the frame. Main thread only: SDL
// polling and window calls must stay there.
class WindowManager : public ContextService {
public:
    static constexpr Slot contextSlot = WINDOW_MANAGER_SLOT;

    // The process-wide one-time step that the program entry and every context run first.
    static void initializeOnce();
    // A manager for `context`; it adopts `nativeWindow` when given and makes it current.
    static std::unique_ptr<WindowManager> create(Context* context, void* nativeWindow);
    // The window manager of `context`, made (adopting the context's native window) and installed when it has none.
    static WindowManager* install(Context& context);
    // Whether windows can get an OpenGL swap chain on this desktop (an X display with GLX); false with the reason.
    // Filament's OpenGL engine cannot be made without one.
    static bool openGLAvailable(std::string& reason);
    // The frame delay that the text of VELMORA_FRAME_DELAY_MS asks for, in milliseconds: a whole number from 1 to
    // 10000; 0 (no delay) for no text or any other. The variable is for tests that show what slow frames do; a
    // manager reads it once, when it is made.
    static uint32_t frameDelayFrom(const char* text);
    uint32_t frameDelay() const { return frameDelayMillis; }

    // Deletes the windows, then the window nodes, in list order.
    ~WindowManager() override;

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Context* context() const { return owner; }
    void decorationSizes(int& top, int& left, int& bottom, int& right) const;

    // New window id, or -1 when creation is locked or the window is not valid (nothing is then numbered).
    int32_t createWindow(const WindowDescriptor* descriptor);
    int32_t adoptWindow(void* nativeWindow);
    // A numbered adopting window that is not listed, for the caller. Null when it is not valid.
    std::unique_ptr<Window> newWindowFromNative(void* nativeWindow);
    // False in frame or for an unknown id.
    bool destroyWindow(int32_t id);
    // As destroyWindow without the preceding flush; the destroyed window's native window, or null.
    void* releaseWindow(int32_t id);
    void destroyClosedWindows();

    size_t windowCount() const { return windowList.size(); }
    std::vector<Window*> windows() const;
    Window* getWindow(int index) const;
    Window* findWindow(int32_t id) const;
    int indexOfWindow(int32_t id) const;
    int indexOfWindow(const Window* window) const;
    int indexOfCurrentWindow() const { return indexOfWindow(currentId); }
    int32_t windowIdAt(int index) const;
    int32_t windowIdFromSdlId(uint32_t sdlId) const;
    int64_t sdlIdFromWindowId(int32_t id) const;

    int32_t currentWindowId() const { return currentId; }
    bool makeCurrent(int32_t id);
    bool makeCurrentByIndex(int index);
    // Fills the context's slots from the window at `index` without changing the current id; -1 clears them.
    void bindContext(int index);

    const std::vector<int32_t>& focusOrder() const { return focus; }
    Window* focusedWindow() const { return findWindow(focusedId); }
    int32_t focusedWindowId() const { return focusedId; }
    void focusWindow(int32_t id);
    void unfocus(int32_t id);
    void removeFromFocusOrder(int32_t id);
    WindowNode* focusedInputNode() const;

    int32_t createWindowNode(Window* window, Screen* screen);
    int32_t createWindowNodeUnder(Layout* parent, Screen* screen);
    bool destroyWindowNode(int32_t id);
    WindowNode* findWindowNode(int32_t id) const;
    WindowNode* getWindowNode(int index) const;
    int indexOfWindowNode(const WindowNode* node) const;
    size_t windowNodeCount() const { return nodeList.size(); }

    void addPreparedScreen(Screen* screen);
    void removePreparedScreen(Screen* screen);
    void prepareScreens();

    bool isQuitRequested() const { return quitRequested; }
    void setQuitRequested(bool quit) { quitRequested = quit; }
    // While held (a modal panel of another toolkit is up) the windows get no presses, moves, wheel turns, key
    // presses, text, drops or close requests; releases still come, so that nothing stays down.
    void holdInput(bool held) { inputHeld = held; }
    bool isInputHeld() const { return inputHeld; }

    // Pre-input steps of a frame, in this order. The poll also closes the windows whose X window was destroyed
    // from outside (seen when SDL reports them hidden, or when an X error names them). With a frame delay the poll
    // first waits that long, so that what the user does meanwhile arrives at once, as on a slow machine.
    void clearFrameEvents();
    void PollAndDistributeEvent();
    void handleWindowEvent(const SDL_Event& event);
    // Routes one event as the poll does (the poll calls it for each event it takes).
    void distributeEvent(const SDL_Event& event);
    // Seconds since the user last pressed, typed, moved the pointer or turned the wheel (of the steady clock);
    // infinite before the first such event.
    double secondsSinceInput() const;

    Window* windowUnderMouse() const;
    WindowNode* findWindowNodeUnderMouse() const;
    bool isMouseInWindow(const Window* window) const;
    bool isMouseInWindowNode(const WindowNode* node) const;
    void globalMouseState(int& x, int& y) const;
    // The shown window the pointer is over, first in focus order, with the pointer in its coordinates; null for none.
    const Window* windowUnderPointer(int& x, int& y) const;
    int displayCount() const;
    // x, y, width, height; all 0 when SDL cannot say.
    void displayBounds(int index, int& x, int& y, int& width, int& height) const;

    Signal& beginSignal() { return begin; }
    Signal& endSignal() { return end; }

    RenderContext& renderContext() { return rc; }
    uint8_t phase() const { return rc.phase; }
    static const char* phaseName(uint8_t phase) { return RenderContext::phaseName(phase); }
    void setInFrame(bool on);
    bool isInFrame() const { return rc.flags & RenderContext::IN_FRAME; }
    void setCreateLocked(bool on);
    bool isCreateLocked() const { return rc.flags & RenderContext::CREATE_LOCKED; }
    bool hasWindow() const { return rc.window != nullptr; }
    bool hasWindowNode() const { return rc.windowNode != nullptr; }
    void dump(std::ostream& out) const;

private:
    explicit WindowManager(Context* context);

    int32_t listWindow(std::unique_ptr<Window> window);
    bool destroyWindowAt(int32_t id, bool flush, void** released);
    void fillSlots(const Window* window);
    void measureDecoration();
    // Marks `window` lost when its X window no longer exists.
    void checkLost(Window* window);

    std::vector<std::unique_ptr<Window>> windowList;
    int32_t currentId = -1;
    int32_t nextWindowId = 0;
    bool quitRequested = false;
    bool inputHeld = false;
    // Steady clock's time of the last input event, in nanoseconds; negative before the first.
    int64_t lastInputNanos = -1;
    std::unique_ptr<ServerEventTimes> serverTimes;
    uint32_t frameDelayMillis = 0;
    std::vector<int32_t> focus;
    int32_t focusedId = -1;
    std::vector<std::unique_ptr<WindowNode>> nodeList;
    int32_t nextNodeId = 0;
    std::vector<Screen*> preparedScreens;
    Context* owner;
    Signal begin;
    Signal end;
    int decoration[4] = {0, 0, 0, 0};
    RenderContext rc;
};

} // namespace Tulm
