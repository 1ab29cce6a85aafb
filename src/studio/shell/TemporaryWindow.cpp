/*
 * Carries a pooled native window through repeated use: opening creates it or shows it again,
 * closing hides it, and in between the UI callback draws the editor windows it hosts. Creation
 * goes from the sub-window to the UI screen to the window node, since the node joins the other
 * two. Afterwards the node reports resizes, which refresh the pixel scale and viewport and rescale
 * the hosted windows. The OS window can disappear between uses, so it is looked up again rather
 * than kept as a pointer.
 */
#include "studio/shell/TemporaryWindow.h"

#include "studio/core/ShortcutManager.h"
#include "studio/core/StudioWindow.h"
#include "studio/shell/Subwindow.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Layout.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

WindowMigrator::TemporaryWindow::TemporaryWindow(WindowMigrator* owner, Context* engine)
    : migrator(owner), context(engine) {}

// The window node, the screen and the OS window belong to the window manager, which goes with the context.
WindowMigrator::TemporaryWindow::~TemporaryWindow() = default;

// Null before the first opening, after a failed creation and once the window manager no longer
// knows the window.
Tulm::Window* WindowMigrator::TemporaryWindow::engineWindow() const {
    return subwindow ? subwindow->window() : nullptr;
}

WindowNode* WindowMigrator::TemporaryWindow::windowNode() const {
    WindowManager* manager = context ? context->getWindowManager() : nullptr;
    return manager && nodeId >= 0 ? manager->findWindowNode(nodeId) : nullptr;
}

void WindowMigrator::TemporaryWindow::open() {
    // The window manager may have destroyed the window since (its X window was closed from outside).
    if (!firstUse && !engineWindow()) {
        // Back to the state before first use. The screen belonged to the lost node, so its pointer
        // is dropped and not destroyed here.
        firstUse = true;
        screen_ = nullptr;
        nodeId = -1;
    }
    if (firstUse) {
        if (createSubwindow()) {
            createWindowNode();
        }
    } else {
        reopen();
    }
    needsLayout = true;
    // Cleared even when creation failed: the next opening then finds no engine window, sets the
    // flag again and makes a fresh attempt.
    firstUse = false;
}

bool WindowMigrator::TemporaryWindow::createSubwindow() {
    // A fresh object is needed, because a Subwindow that once succeeded answers true without
    // opening anything.
    subwindow = std::make_unique<Subwindow>();
    if (!subwindow->create(context, &migrator->temporaryWindowDescriptor())) {
        Logger::warn("IntegrationUI::WindowMigrator::TemporaryWindow::createSubwindow() -> not created : {}",
                     migrator->temporaryWindowDescriptor().title());
        subwindow.reset();
        return false;
    }
    return true;
}

void WindowMigrator::TemporaryWindow::reopen() {
    Tulm::Window* window = engineWindow();
    if (!window) {
        return;
    }
    // Read at each reopening, so the window appears with the size, position and border the
    // migrator's descriptor holds now.
    const WindowDescriptor& d = migrator->temporaryWindowDescriptor();
    // Visibility, border, size and position are applied as separate steps, each flushed before the
    // next is set.
    window->setHidden(false);
    window->setActive(true);
    window->setMinimized(false);
    window->setMaximized(false);
    window->applyPendingChanges();
    // Closing made the window borderless, so the descriptor's border setting has to be restored.
    window->setBorderless(d.isBorderless());
    window->applyPendingChanges();
    // Through 1 by 1, so that the size set next is a change even when it equals the last one.
    window->setWidth(1);
    window->setHeight(1);
    window->applyPendingChanges();
    window->setWidth(d.width());
    window->setHeight(d.height());
    window->applyPendingChanges();
    window->setX(d.x());
    window->setY(d.y());
    window->applyPendingChanges();
    window->raise();
}

void WindowMigrator::TemporaryWindow::close() {
    if (Tulm::Window* window = engineWindow()) {
        window->setBorderless(true);
        window->setHidden(true);
    }
    // Runs even when the OS window is already gone. The sub-window and its node are kept for the
    // next opening.
    migrator->removeHostScreen(screen_);
    hosted = nullptr;
}

void WindowMigrator::TemporaryWindow::createWindowNode() {
    Tulm::Window* window = engineWindow();
    WindowManager* manager = context ? context->getWindowManager() : nullptr;
    if (!window || !manager) {
        return;
    }
    auto* screen = new UI::ScreenUI(context);
    screen->renderCallback = &TemporaryWindow::uiCallback;
    // The callback gets this object as a raw pointer, so it must not move while the screen lives;
    // copying is deleted.
    screen->renderCallbackUserData = this;
    screen->setSetClipboardTextFn(&Studio::Window::setClipboardText);
    screen->setGetClipboardTextFn(&Studio::Window::getClipboardText);
    screen->pixelScale = migrator->uiScale();
    nodeId = manager->createWindowNode(window, screen);
    WindowNode* node = manager->findWindowNode(nodeId);
    if (!node) {
        Logger::warn("IntegrationUI::WindowMigrator::TemporaryWindow::createWindowNode() -> no node : {}",
                     window->id());
        // Without a node nobody else owns the screen, so it is destroyed here, and `screen_` stays
        // null.
        context->destroy(screen);
        return;
    }
    // Must be set before notifyResize below, since onResize returns early while there is no
    // screen.
    screen_ = screen;
    // The frame skips rendering unless the screen changed, as the main window does.
    window->registerSkip({});
    node->registerResize([this](WindowNode* resized) { onResize(resized); });
    // Triggers a first resize by hand, so the viewport and the pixel scale are set without waiting
    // for the user to resize.
    node->notifyResize();
}

void WindowMigrator::TemporaryWindow::uiCallback(UI::ScreenUI* screen, void* self) {
    if (screen && screen->isWithinFrame() && self) {
        static_cast<TemporaryWindow*>(self)->renderUI();
    }
}

void WindowMigrator::TemporaryWindow::renderUI() {
    // With no docking in the UI library the hosted windows float over the whole viewport; a single one fills it.
    needsLayout = false;
    migrator->render(screen_);
    // Shortcuts work in temporary windows too.
    ShortcutManager::main().update();
}

void WindowMigrator::TemporaryWindow::onResize(WindowNode* node) {
    if (!screen_ || !node || !node->layout()) {
        return;
    }
    Tulm::Window* window = node->window();
    float scale = migrator->uiScale();
    if (window) {
        int width = 0, height = 0, drawableWidth = 0, drawableHeight = 0;
        window->getSize(width, height);
        window->getDrawableSize(drawableWidth, drawableHeight);
        if (width > 0) {
            // The UI scale times the pixel density: a scale of 1.0 with a 1200-wide window and a
            // 2400-wide drawable gives 2.0. A zero width keeps the plain UI scale and avoids the
            // division.
            scale = migrator->uiScale() * static_cast<float>(drawableWidth) / static_cast<float>(width);
        }
    }
    screen_->pixelScale = scale;
    const Layout::Rect& r = node->layout()->rect;
    screen_->setViewport(Screen::Rect{r.x, r.y, r.w, r.h}, Screen::Projection{});
    const float size[2] = {r.w, r.h};
    // The first call has no earlier size to compare with, so it only records one and rescales
    // nothing.
    if (lastSize[0] > 0.0f && lastSize[1] > 0.0f && (size[0] != lastSize[0] || size[1] != lastSize[1])) {
        float factors[2];
        WindowMigrator::resizeFactors(lastSize, size, lastScale, scale, factors);
        for (const auto& descriptor : migrator->windows()) {
            // Only windows hosted on this screen are rescaled; the migrator's list also covers
            // those shown elsewhere.
            if (descriptor->hostScreen == screen_) {
                descriptor->requestSize(2, factors[0], factors[1]);
                descriptor->requestPosition(2, factors[0], factors[1]);
            }
        }
    }
    // An empty size is not recorded. After 800 by 600, then 0 by 0, a return to 800 by 600 counts
    // as no change and leaves the hosted windows as they are.
    if (size[0] > 0.0f && size[1] > 0.0f) {
        lastSize[0] = size[0];
        lastSize[1] = size[1];
        lastScale = scale;
    }
}

} // namespace Tulm::Studio::IntegrationUI
