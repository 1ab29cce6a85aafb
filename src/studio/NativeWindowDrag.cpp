// Xlib pulls in macros that clash with the engine's headers: this file includes the window's header only.
#include "studio/NativeWindowDrag.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Window/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Tulm::Studio {

namespace {

bool x11Of(Tulm::Window* window, Display*& display, ::Window& xwindow) {
    SDL_Window* sdl = window ? window->sdlWindow() : nullptr;
    if (!sdl) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr && xwindow != 0;
}

bool supportsMoveResize(Display* display) {
    const ::Window root = DefaultRootWindow(display);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    if (supported == None || moveResize == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) != Success ||
        !data) {
        return false;
    }
    bool found = false;
    if (type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = atoms[i] == moveResize;
        }
    }
    XFree(data);
    return found;
}

} // namespace

bool NativeWindowDrag::windowManagerMoves(Tulm::Window* window) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    return x11Of(window, display, xwindow) && supportsMoveResize(display);
}

bool NativeWindowDrag::start(Tulm::Window* window, int grabX, int grabY) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Of(window, display, xwindow)) {
        Tulm::Logger::warn("Studio::NativeWindowDrag::start() -> no X11 window : {}", window != nullptr);
        active_ = false;
        return false;
    }
    grab_[0] = grabX;
    grab_[1] = grabY;
    active_ = true;
    managed_ = supportsMoveResize(display);
    SDL_CaptureMouse(SDL_FALSE);
    if (!managed_) {
        return true;
    }
    int mouseX = 0, mouseY = 0;
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    // The pointer is still grabbed by the window the button went down in; the manager needs it free.
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = mouseX;
    event.xclient.data.l[1] = mouseY;
    event.xclient.data.l[2] = 8; // move
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1; // an application's request
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
    return true;
}

bool NativeWindowDrag::follow(Tulm::Window* window) {
    if (!active_ || !window || !window->sdlWindow()) {
        active_ = false;
        return false;
    }
    int mouseX = 0, mouseY = 0;
    const uint32_t buttons = SDL_GetGlobalMouseState(&mouseX, &mouseY);
    if (!(buttons & SDL_BUTTON_LMASK)) {
        active_ = false;
        return false;
    }
    if (!managed_) {
        window->setX(mouseX - grab_[0]);
        window->setY(mouseY - grab_[1]);
        window->applyPendingChanges();
    }
    return true;
}

} // namespace Tulm::Studio
