#include "Tulm/Window/detail/NativeWindow.h"

#include "Tulm/Core/Logger.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>

#include <cstdint>

namespace {

bool windowInfo(SDL_Window* window, SDL_SysWMinfo& info, const char* service) {
    if (!window) {
        return false;
    }
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        Tulm::Logger::warn(fmt::runtime(std::string(service) + "() -> SDL version unsupported! : {}"), SDL_GetError());
        return false;
    }
    if (info.subsystem != SDL_SYSWM_X11) {
        Tulm::Logger::warn(fmt::runtime(std::string(service) + "() -> not an X11 window : {}"),
                           static_cast<int>(info.subsystem));
        return false;
    }
    return true;
}

// Whether a window manager runs that moves windows on request.
bool managerMovesWindows(Display* display) {
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    if (supported == None || moveResize == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count && !found; ++i) {
                found = atoms[i] == moveResize;
            }
        }
        XFree(data);
    }
    return found;
}

} // namespace

void* TulmStudio_GetNativeWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info, "TulmStudio_GetNativeWindow")) {
        return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(info.info.x11.window));
}

bool WM_DragStart(SDL_Window* window, float u, float v) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info, "WM_DragStart")) {
        return false;
    }
    int wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_GetWindowSize(window, &ww, &wh);
    const int pressX = wx + static_cast<int>(static_cast<float>(ww) * u);
    const int pressY = wy + static_cast<int>(static_cast<float>(wh) * v);

    Display* display = info.info.x11.display;
    if (managerMovesWindows(display)) {
        XUngrabPointer(display, CurrentTime);
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = info.info.x11.window;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = pressX;
        event.xclient.data.l[1] = pressY;
        event.xclient.data.l[2] = 8; // _NET_WM_MOVERESIZE_MOVE
        event.xclient.data.l[3] = Button1;
        event.xclient.data.l[4] = 1; // from a normal application
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
        return true;
    }

    // No manager: keep the pressed point under the pointer until the button goes up. The pointer is asked of the
    // server itself, since SDL's global mouse state can lag behind while the pointer stays over one window.
    const ::Window root = DefaultRootWindow(display);
    for (;;) {
        ::Window rootReturn, child;
        int mx = 0, my = 0, localX = 0, localY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, root, &rootReturn, &child, &mx, &my, &localX, &localY, &mask) ||
            !(mask & Button1Mask)) {
            break;
        }
        const int x = wx + (mx - pressX), y = wy + (my - pressY);
        int cx = 0, cy = 0;
        SDL_GetWindowPosition(window, &cx, &cy);
        if (x != cx || y != cy) {
            SDL_SetWindowPosition(window, x, y);
        }
        SDL_PumpEvents();
        SDL_Delay(8);
    }
    return true;
}
