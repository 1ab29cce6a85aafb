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
namespace UI {
class ScreenUI;
}
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The registry of the editor's tool windows: draws each window in the UI screen that hosts it (none: closed),
// applies a window's pending placement before it is next drawn, and offers the Window menu's entries. Opening and
// closing from the menu runs at the migrator's next task pass, at the start of the next `render`. Main thread
// only, except `post`, which may be called from any thread.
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

        // Pending requests, applied once before the window is next drawn.
        bool replace = false;
        int32_t positionKind = 0;
        float position[2] = {0, 0};
        bool focus = false;
        uint32_t dockId = kNoDock;

        static constexpr uint32_t kNoDock = 0xFFFFFFFFu;

        void setLabel(const char* text, size_t length);
        void setRenderCallback(RenderCallback callback, int64_t value);
        void requestPosition(int32_t kind, float x, float y);
        void requestFocus() { focus = true; }
        void setDockId(uint32_t id);
        void setHostScreen(UI::ScreenUI* screen) { hostScreen = screen; }
        bool isOpen() const;
    };

    static WindowMigrator& instance();

    void init(Context* context);
    Descriptor* registerWindow(RenderCallback render, const std::string& label, DockTargetCallback dockTarget,
                               OpenStateCallback openState);
    void addHostScreen(UI::ScreenUI* screen);
    void removeHostScreen(UI::ScreenUI* screen);
    void setUIScale(float scale) { scale_ = scale; }
    float uiScale() const { return scale_; }

    // Runs the queued tasks, then draws the windows hosted by `screen` in registration order.
    void render(UI::ScreenUI* screen);
    // One checkable entry per registered window.
    void renderMenuItems();
    void post(std::function<void()> task);
    void runTasks();

    const std::vector<std::unique_ptr<Descriptor>>& windows() const { return windows_; }
    Descriptor* find(const std::string& windowId) const;
    // Drops every window, host and task (tests, process end).
    void reset();

private:
    void applyRequests(Descriptor& window);

    Context* context_ = nullptr;
    float scale_ = 1.0f;
    bool refreshed_ = false;
    std::vector<std::unique_ptr<Descriptor>> windows_;
    std::vector<UI::ScreenUI*> hosts_;
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
};

} // namespace Tulm::Studio::IntegrationUI
