#include "studio/NativeWindowDrag.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Window/Window.h"

#include <SDL2/SDL.h>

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
    if (managed_) {
        int width = 0, height = 0;
        window->getSize(width, height);
        const float u = width > 0 ? float(grabX) / float(width) : 0.0f;
        const float v = height > 0 ? float(grabY) / float(height) : 0.0f;
        if (!window->startNativeDrag(u, v)) {
            return false;
        }
    }
    active_ = true;
    return true;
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
    if (!managed_) {
        int mouseX = 0, mouseY = 0;
        window->getGlobalMousePosition(mouseX, mouseY);
        window->setX(mouseX - grab_[0]);
        window->setY(mouseY - grab_[1]);
        window->applyPendingChanges();
    }
    return true;
}

} // namespace Tulm::Studio
