/*
 * Wraps the SDL calls behind an engine window, which is either created from a descriptor or laid
 * over an existing native window. Both constructors need SDL's video subsystem to be running
 * already; when it is not, or when creation fails, they log a warning and leave sdlWindow null and
 * sdlWindowId 0. Changes go to sdlWindow while sizes are read from primarySdlWindow, and the two
 * differ only when an earlier SDL window for the same native window was found. The destructor
 * hands sdlWindow to TulmStudio_DestroyWindow together with the lost flag.
 */
#include "Tulm/Window/detail/Window_impl.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/detail/NativeWindow.h"

#include <SDL2/SDL.h>

namespace Tulm {

// The coordinates -2 and -1 are requests rather than places, and carry the display number in the
// low bits of SDL's code. Other values count from the display's origin: on display 1 with origin
// 1920, -1 gives 0x2FFF0001 and 100 gives 2020.
int Window_impl::positionCode(int coordinate, int display, int origin) {
    // Without a display SDL's own codes name display 0: or-ing in -1 would make the code the coordinate -1.
    const uint32_t d = display < 0 ? 0u : uint32_t(display);
    if (coordinate == -2) {
        return int(POSITION_UNDEFINED | d);
    }
    if (coordinate == -1) {
        return int(POSITION_CENTERED | d);
    }
    return origin + coordinate;
}

Window_impl::Window_impl(const WindowDescriptor* descriptor) {
    const WindowDescriptor& d = descriptor ? *descriptor : WindowDescriptor::getDefault();
    // The origin stays 0, 0 when the display number is out of range or its bounds cannot be read,
    // so plain coordinates then count from the desktop's origin.
    SDL_Rect bounds = {0, 0, 0, 0};
    const int display = d.display();
    if (display >= 0 && display < SDL_GetNumVideoDisplays()) {
        if (SDL_GetDisplayBounds(display, &bounds) != 0) {
            bounds = {0, 0, 0, 0};
        }
    }
    // Set ahead of the early returns, so it tells which constructor ran, not that a window exists.
    ownsSdlWindow = true;
    // SDL would start its video subsystem behind the caller's back; starting SDL is the program's business.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        Logger::warn("Window_impl failed to create SDL_Window. SDL Error Message: {}", "video not initialized");
        return;
    }
    const int x = positionCode(d.x(), display, bounds.x);
    const int y = positionCode(d.y(), display, bounds.y);
    sdlWindow = SDL_CreateWindow(d.title().c_str(), x, y, d.width(), d.height(), d.flags());
    primarySdlWindow = sdlWindow;
    if (!sdlWindow) {
        Logger::warn("Window_impl failed to create SDL_Window. SDL Error Message: {}", SDL_GetError());
        return;
    }
    sdlWindowId = SDL_GetWindowID(sdlWindow);
}

Window_impl::Window_impl(void* nativeWindow) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        Logger::warn("Window_impl failed to create SDL_Window. SDL Error Message: {}", "video not initialized");
        return;
    }
    sdlWindow = SDL_CreateWindowFrom(nativeWindow);
    primarySdlWindow = sdlWindow;
    ownsSdlWindow = false;
    if (!sdlWindow) {
        Logger::warn("Window_impl failed to create SDL_Window. SDL Error Message: {}", SDL_GetError());
        return;
    }
    sdlWindowId = SDL_GetWindowID(sdlWindow);
    // SDL delivers the events of a native window under the id of the first SDL window made for it.
    for (uint32_t id = 1; id < sdlWindowId; ++id) {
        // Ids are tried upwards, so the match with the lowest id wins. With wrappers 3 and 5 for
        // one native window, sizes and events use 3, while sdlWindow stays 5 and is the one
        // destroyed here.
        SDL_Window* other = SDL_GetWindowFromID(id);
        if (other && TulmStudio_GetNativeWindow(other) == nativeWindow) {
            primarySdlWindow = other;
            sdlWindowId = id;
            break;
        }
    }
}

Window_impl::~Window_impl() {
    if (sdlWindow) {
        TulmStudio_DestroyWindow(sdlWindow, lost);
    }
}

std::string Window_impl::title() const {
    const char* text = sdlWindow ? SDL_GetWindowTitle(sdlWindow) : nullptr;
    return text ? std::string(text) : std::string();
}

void Window_impl::setTitle(const std::string& text) {
    SDL_SetWindowTitle(sdlWindow, text.c_str());
}

void Window_impl::getPosition(int& x, int& y) const {
    SDL_GetWindowPosition(sdlWindow, &x, &y);
}

void Window_impl::setPosition(int x, int y) {
    SDL_SetWindowPosition(sdlWindow, x, y);
}

void Window_impl::getSize(int& width, int& height) const {
    SDL_GetWindowSize(primarySdlWindow, &width, &height);
}

void Window_impl::setSize(int width, int height) {
    SDL_SetWindowSize(sdlWindow, width, height);
}

void Window_impl::getBordersSize(int& top, int& left, int& bottom, int& right) const {
    top = left = bottom = right = 0;
    // Fails without a window manager (no frame extents): the sizes stay 0.
    SDL_GetWindowBordersSize(sdlWindow, &top, &left, &bottom, &right);
}

bool Window_impl::isHidden() const {
    return SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_HIDDEN;
}

bool Window_impl::isBorderless() const {
    return SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS;
}

void Window_impl::setHidden(bool hidden) {
    if (hidden) {
        SDL_HideWindow(sdlWindow);
    } else {
        SDL_ShowWindow(sdlWindow);
    }
}

void Window_impl::setBorderless(bool borderless) {
    // SDL asks whether the window has a border, so the flag is inverted.
    SDL_SetWindowBordered(sdlWindow, borderless ? SDL_FALSE : SDL_TRUE);
}

// Restoring first clears whichever state the window was in, so two false flags give a normal
// window. Minimizing is requested last, so it is the final request when both flags are set.
void Window_impl::setMinimizedMaximized(bool minimized, bool maximized) {
    SDL_RestoreWindow(sdlWindow);
    if (maximized) {
        SDL_MaximizeWindow(sdlWindow);
    }
    if (minimized) {
        SDL_MinimizeWindow(sdlWindow);
    }
}

void Window_impl::setResizable(bool resizable) {
    SDL_SetWindowResizable(sdlWindow, resizable ? SDL_TRUE : SDL_FALSE);
}

void Window_impl::raise() {
    SDL_RaiseWindow(sdlWindow);
}

// SDL's window position and the desktop pointer share one coordinate system, so their difference
// is relative to the window: pointer 500 and window 420 give 80. The result is negative when the
// pointer is left of or above the window.
void Window_impl::getMousePosition(int& x, int& y) const {
    int mx = 0, my = 0, wx = 0, wy = 0;
    TulmStudio_GlobalMouseState(sdlWindow, &mx, &my);
    SDL_GetWindowPosition(sdlWindow, &wx, &wy);
    x = mx - wx;
    y = my - wy;
}

} // namespace Tulm
