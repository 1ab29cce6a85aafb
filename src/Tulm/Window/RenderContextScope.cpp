/*
 * Saves the manager's current window id and the render context's window and node on construction,
 * and puts them back on destruction if the scope changed them. Scopes nest on the stack, each one
 * restoring what it found, so the manager must outlive them.
 */
#include "Tulm/Window/RenderContextScope.h"

#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

namespace Tulm {

RenderContextScope::RenderContextScope(WindowManager* manager) : manager(manager) {
    remember();
}

RenderContextScope::RenderContextScope(WindowManager* manager, Window* window) : manager(manager) {
    remember();
    if (window) {
        manager->makeCurrent(window->id());
    }
    manager->renderContext().window = window;
    manager->renderContext().windowNode = nullptr;
    changed = true;
}

RenderContextScope::RenderContextScope(WindowManager* manager, WindowNode* node) : manager(manager) {
    remember();
    // A null node clears both context pointers and leaves the current window as it was.
    enter(node ? node->window() : nullptr, node);
}

void RenderContextScope::remember() {
    previousId = manager->currentWindowId();
    previousWindow = manager->renderContext().window;
    previousNode = manager->renderContext().windowNode;
}

void RenderContextScope::enter(Window* window, WindowNode* node) {
    if (window) {
        manager->makeCurrent(window->id());
    }
    manager->renderContext().window = window;
    manager->renderContext().windowNode = node;
    // Without this mark, a scope built from the manager alone restores nothing.
    changed = true;
}

RenderContextScope::~RenderContextScope() {
    if (!changed) {
        return;
    }
    // The window may have gone meanwhile: makeCurrent then answers false and changes nothing.
    if (previousId >= 0) {
        manager->makeCurrent(previousId);
    }
    RenderContext& rc = manager->renderContext();
    // The saved pointers may have outlived their objects, so one the manager no longer lists
    // becomes null.
    rc.window = manager->indexOfWindow(previousWindow) >= 0 ? previousWindow : nullptr;
    rc.windowNode = manager->indexOfWindowNode(previousNode) >= 0 ? previousNode : nullptr;
}

} // namespace Tulm
