#include "studio/shell/NativeWindowDrag.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Window/Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace Tulm::Studio {

void NativeWindowDrag::refocusPointer(Tulm::Window* window) {
    if (!window || !window->sdlWindow()) {
        return;
    }
    int mouseX = 0, mouseY = 0, x = 0, y = 0;
    window->getGlobalMousePosition(mouseX, mouseY);
    window->getPosition(x, y);
    SDL_WarpMouseInWindow(window->sdlWindow(), mouseX - x, mouseY - y);
}

bool NativeWindowDrag::start(Tulm::Window* window, int grabX, int grabY) {
    active_ = false;
    if (!window || !window->sdlWindow()) {
        Tulm::Logger::warn("Studio::NativeWindowDrag::start() -> no window : {}", window != nullptr);
        return false;
    }
    grab_[0] = grabX;
    grab_[1] = grabY;
    // SDL holds the pointer for the window the button went down in; kept through the drag, it is never given
    // back once that window is no longer under the pointer when the button goes up.
    SDL_CaptureMouse(SDL_FALSE);
    managed_ = window->isMovedByWindowManager();
    // A window shown this frame is not yet taken in by the manager, which would drop the request: it follows the
    // mouse here until the manager has it.
    handedOver_ = false;
    takenBack_ = false;
    if (managed_ && window->isTakenInByWindowManager() && !handOver(window)) {
        return false;
    }
    active_ = true;
    return true;
}

bool NativeWindowDrag::handOver(Tulm::Window* window) {
    int width = 0, height = 0;
    window->getSize(width, height);
    const float u = width > 0 ? float(grab_[0]) / float(width) : 0.0f;
    const float v = height > 0 ? float(grab_[1]) / float(height) : 0.0f;
    handedOver_ = window->startNativeDrag(u, v);
    if (handedOver_) {
        window->getGlobalMousePosition(handOverMouse_[0], handOverMouse_[1]);
        window->getPosition(handOverWindow_[0], handOverWindow_[1]);
    }
    return handedOver_;
}

bool NativeWindowDrag::managerIgnoresDrag(Tulm::Window* window) const {
    int mouseX = 0, mouseY = 0, x = 0, y = 0;
    window->getGlobalMousePosition(mouseX, mouseY);
    window->getPosition(x, y);
    const int moved = std::abs(mouseX - handOverMouse_[0]) + std::abs(mouseY - handOverMouse_[1]);
    return moved > kIgnoredAfter && x == handOverWindow_[0] && y == handOverWindow_[1];
}

bool NativeWindowDrag::follow(Tulm::Window* window) {
    if (!active_ || !window || !window->sdlWindow()) {
        active_ = false;
        return false;
    }
    if (!(window->globalMouseButtons() & 0x1)) {
        active_ = false;
        return false;
    }
    if (managed_ && !handedOver_ && !takenBack_ && window->isTakenInByWindowManager()) {
        handOver(window);
    } else if (handedOver_ && managerIgnoresDrag(window)) {
        // The manager may refuse the move (another grab, a window it is still mapping): the window then follows
        // the mouse here, as without a manager.
        Tulm::Logger::info("Studio::NativeWindowDrag::follow() -> the window manager did not take the drag");
        handedOver_ = false;
        takenBack_ = true;
    }
    if (!handedOver_) {
        int mouseX = 0, mouseY = 0;
        window->getGlobalMousePosition(mouseX, mouseY);
        window->setX(mouseX - grab_[0]);
        window->setY(mouseY - grab_[1]);
        window->applyPendingChanges();
    }
    return true;
}

} // namespace Tulm::Studio
