#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tulm {
class Context;
class Window;
class WindowDescriptor;
class WindowNode;
namespace UI {
class ScreenUI;
}
namespace Studio {
template <typename T>
class GrowingPool;
}
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The registry of the editor's tool windows: draws each window in the UI screen that hosts it (none: closed),
// applies a window's pending placement before it is next drawn, and offers the Window menu's entries. Opening and
// closing from the menu runs at the migrator's next task pass, at the start of the next `render`.
//
// A window dragged more than `kTearOffDistance` units out of its native window is torn off into a temporary
// native window of its own that follows the mouse; dropped on a window that hosts editor windows it moves there,
// dropped elsewhere the temporary window stays as a host. Temporary windows come from a pool and are only hidden
// when released, so their OS windows are made once. Every change to native windows runs between frames, on the
// window manager's begin and end signals. Main thread only, except `post`, which may be called from any thread.
class WindowMigrator {
public:
    using RenderCallback = std::function<void(UI::ScreenUI* screen, int64_t userValue)>;
    using DockTargetCallback = std::function<std::optional<uint32_t>()>;
    // Called with null to ask whether the window is open, with a pointer to report a change.
    using OpenStateCallback = std::function<bool(bool* open)>;

    struct Descriptor {
        std::string name;
        std::string label;
        // The UI library's id of the label: only "###" and what follows count.
        uint32_t id = 0;
        UI::ScreenUI* hostScreen = nullptr;
        RenderCallback renderCallback;
        int64_t userValue = 0;
        DockTargetCallback dockTarget;
        OpenStateCallback openState;

        // Pending requests, applied once before the window is next drawn. With `replace` (force placement) a
        // request overwrites a pending one of its kind, otherwise the pending one stays.
        bool replace = false;
        // 0 none, 1 absolute, 2 factors of the current size.
        int32_t sizeKind = 0;
        float size[2] = {0, 0};
        // 0 none, 1 absolute, 2 factors of the current position, 3 offset from the mouse.
        int32_t positionKind = 0;
        float position[2] = {0, 0};
        bool focus = false;
        uint32_t dockId = kNoDock;
        // Apply the requests as for a floating window even when it is docked.
        bool floating = false;

        static constexpr uint32_t kNoDock = 0xFFFFFFFFu;

        void setLabel(const char* text, size_t length);
        void setRenderCallback(RenderCallback callback, int64_t value);
        void requestSize(int32_t kind, float x, float y);
        void requestPosition(int32_t kind, float x, float y);
        void setFloating(bool on) { floating = on; }
        void requestFocus() { focus = true; }
        void setDockId(uint32_t id);
        void setHostScreen(UI::ScreenUI* screen) { hostScreen = screen; }
        bool isOpen() const;
    };

    // The moving window's offset from the mouse and its size, in UI units.
    struct MigrationData {
        float offset[2] = {0, 0};
        float size[2] = {0, 0};
    };
    class TemporaryWindow;

    // How far, in units, the mouse may leave a native window while moving an editor window before it tears off.
    static constexpr float kTearOffDistance = 15.0f;
    static constexpr size_t kInitialPoolSize = 16;

    static WindowMigrator& instance();
    static const char* stateName(int state);
    // Whether (x, y) lies more than the tear-off distance outside the rectangle at (left, top) of that size.
    static bool isMouseFarOutside(float x, float y, float left, float top, float width, float height);
    // The factors a hosted window's size and position take when its temporary window's screen goes from
    // `oldSize` at `oldScale` to `newSize` at `newScale`; `oldScale` 0 is the first resize.
    static void resizeFactors(const float oldSize[2], const float newSize[2], float oldScale, float newScale,
                              float factors[2]);

    WindowMigrator();
    ~WindowMigrator();

    void init(Context* context);
    Descriptor* registerWindow(RenderCallback render, const std::string& label, DockTargetCallback dockTarget,
                               OpenStateCallback openState);
    void addHostScreen(UI::ScreenUI* screen);
    void removeHostScreen(UI::ScreenUI* screen);
    void setUIScale(float scale) { scale_ = scale; }
    float uiScale() const { return scale_; }

    // Runs the queued tasks, then draws the windows hosted by `screen` in registration order and follows a
    // window being moved.
    void render(UI::ScreenUI* screen);
    // One checkable entry per registered window.
    void renderMenuItems();
    void post(std::function<void()> task);
    void runTasks();

    const std::vector<std::unique_ptr<Descriptor>>& windows() const { return windows_; }
    Descriptor* find(const std::string& windowId) const;
    // Drops every window, host and task (tests, process end). Temporary windows stay in the pool.
    void reset();

    // The temporary windows now open, and the pool they come from.
    const std::vector<TemporaryWindow*>& liveTemporaryWindows() const { return live_; }
    size_t poolCapacity() const;
    TemporaryWindow* temporaryWindowOf(const UI::ScreenUI* screen) const;
    // The engine window that shows a host screen; null for none.
    Tulm::Window* windowOf(const UI::ScreenUI* screen) const;
    const WindowDescriptor& temporaryWindowDescriptor() const { return *temporaryDescriptor_; }
    int migrationState() const;
    bool isHostScreen(const UI::ScreenUI* screen) const;
    Context* context() const { return context_; }
    // While `render` draws the windows of a temporary window: they float, the dock layer is the main window's.
    bool isDrawingTemporaryWindow() const { return drawingTemporary_; }

    // Steps run between frames; public for the temporary windows and tests.
    bool releaseTemporaryWindow(UI::ScreenUI* screen);
    void resetWindowInput(UI::ScreenUI* screen);
    void collectClosedTemporaryWindows();

private:
    struct Frame;

    void applyRequests(Descriptor& window);
    void refresh();
    void migrate(UI::ScreenUI* screen, const std::vector<Descriptor*>& listed);
    bool findDropTarget(UI::ScreenUI** target) const;
    UI::ScreenUI* hostShownIn(const Tulm::Window* window, const UI::ScreenUI* except) const;
    void postBetweenFrames(std::function<void()> step, bool atBegin = false);
    void moveToHost(Descriptor* window, UI::ScreenUI* source, UI::ScreenUI* target, MigrationData data);
    void tearOff(Descriptor* window, UI::ScreenUI* source, MigrationData data);
    void dropFinished(TemporaryWindow* temporary);
    void placeWindow(Descriptor* window, UI::ScreenUI* target, const MigrationData& data);
    void nativeDragStart(const MigrationData& data);
    void finishNativeDrag(TemporaryWindow* temporary);
    void followNativeDrag();

    Context* context_ = nullptr;
    float scale_ = 1.0f;
    bool refreshed_ = false;
    bool drawingTemporary_ = false;
    std::vector<std::unique_ptr<Descriptor>> windows_;
    std::vector<UI::ScreenUI*> hosts_;
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;

    std::unique_ptr<GrowingPool<TemporaryWindow>> pool_;
    std::vector<TemporaryWindow*> live_;
    std::unique_ptr<WindowDescriptor> temporaryDescriptor_;
    std::unique_ptr<Frame> frame_;
};

} // namespace Tulm::Studio::IntegrationUI
