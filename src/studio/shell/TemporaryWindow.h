#pragma once

#include "studio/shell/WindowMigrator.h"

#include <cstdint>
#include <memory>

namespace Tulm::Studio {
class Subwindow;
}

namespace Tulm::Studio::IntegrationUI {

// One native window of the migrator that hosts editor windows torn off the main window: a sub-window with a UI
// screen of its own (its own UI context, the process's font atlas). It is made on its first take from the pool
// and only hidden when released, so a later tear-off shows the same OS window again. Main thread only, between
// frames except for its UI callback.
class WindowMigrator::TemporaryWindow {
public:
    TemporaryWindow(WindowMigrator* migrator, Context* context);
    ~TemporaryWindow();
    TemporaryWindow(const TemporaryWindow&) = delete;
    TemporaryWindow& operator=(const TemporaryWindow&) = delete;

    // Pool take: makes the OS window on first use, otherwise shows it again at the migrator's descriptor.
    void open();
    // Pool release: hidden and borderless from the next frame on; its screen hosts nothing any more.
    void close();

    UI::ScreenUI* screen() const { return screen_; }
    Tulm::Window* engineWindow() const;
    WindowNode* windowNode() const;
    bool isFirstUse() const { return firstUse; }

    Descriptor* hosted = nullptr;
    bool needsLayout = true;

private:
    bool createSubwindow();
    void createWindowNode();
    void reopen();
    void renderUI();
    void onResize(WindowNode* node);

    static void uiCallback(UI::ScreenUI* screen, void* self);

    bool firstUse = true;
    WindowMigrator* migrator;
    Context* context;
    std::unique_ptr<Subwindow> subwindow;
    int32_t nodeId = -1;
    // Owned by its window node.
    UI::ScreenUI* screen_ = nullptr;
    float lastSize[2] = {0, 0};
    float lastScale = 0.0f;
};

} // namespace Tulm::Studio::IntegrationUI
