#include "Tulm/Window/detail/NativeWindow.h"

#include "Tulm/Core/Logger.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

// Mesa's software GLX asks the size of the window it draws into with XGetGeometry and uses the answer unchecked:
// for a window destroyed from outside it reads sizes the failed request never wrote and clears a buffer of
// gigabytes, which stalls the renderer. Every caller in the process comes here (the link exports this definition)
// and gets zeros when the request fails.
extern "C" Status XGetGeometry(Display* display, Drawable drawable, ::Window* root, int* x, int* y, unsigned int* width,
                               unsigned int* height, unsigned int* border, unsigned int* depth) {
    using Real = Status (*)(Display*, Drawable, ::Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                            unsigned int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetGeometry"));
    *root = 0;
    *x = *y = 0;
    *width = *height = *border = *depth = 0;
    return real ? real(display, drawable, root, x, y, width, height, border, depth) : 0;
}

namespace {

// Quietly: for windows that may already be gone.
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// The X ids of the watched windows (once per watching window) and, of those, the ones X errors named. Never destroyed:
// an error can still arrive on the renderer's thread while the process exits.
struct LostWindows {
    std::mutex mutex;
    std::vector<unsigned long> watched;
    std::vector<unsigned long> reported;
    std::atomic<XErrorHandler> previous{nullptr};
    // Xlib's own handler, from before anyone else's.
    XErrorHandler initial = nullptr;
    // Once a watched window is lost: a GC made for it was never made, and freeing it draws BadGC.
    bool anyLost = false;
};

LostWindows& lostWindows() {
    static LostWindows* windows = new LostWindows();
    return *windows;
}

int noteLostWindow(Display* display, XErrorEvent* error) {
    LostWindows& lost = lostWindows();
    // SDL's handler, installed over this one, hands errors back to the one it replaced: this one again.
    thread_local bool handling = false;
    if (handling) {
        return lost.initial ? lost.initial(display, error) : 0;
    }
    struct Handling {
        Handling() { handling = true; }
        ~Handling() { handling = false; }
    } scope;
    {
        std::lock_guard<std::mutex> lock(lost.mutex);
        if (std::find(lost.watched.begin(), lost.watched.end(), error->resourceid) != lost.watched.end()) {
            if (std::find(lost.reported.begin(), lost.reported.end(), error->resourceid) == lost.reported.end()) {
                lost.reported.push_back(error->resourceid);
            }
            lost.anyLost = true;
            return 0;
        }
        if (lost.anyLost && error->error_code == BadGC && error->request_code == X_FreeGC) {
            return 0;
        }
        // An event sent to a window that is gone reaches no one: SDL wakes a waiting event loop by sending one to
        // the first window it knows, from a connection of its own, which can be a window destroyed from outside.
        if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
            return 0;
        }
    }
    const XErrorHandler previous = lost.previous.load();
    return previous ? previous(display, error) : 0;
}

// Installed before SDL opens its connections, so that the handler SDL puts back when it quits is this one: SDL
// closes its wake-up connection last, and the error of a wake-up sent to a window destroyed from outside arrives
// only then.
const bool kLostWindowHandlerFirst = [] {
    LostWindows& lost = lostWindows();
    lost.initial = XSetErrorHandler(noteLostWindow);
    lost.previous = lost.initial;
    return true;
}();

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

bool WM_MovesWindows(SDL_Window* window) {
    SDL_SysWMinfo info;
    return x11Info(window, info) && managerMovesWindows(info.info.x11.display);
}

bool WM_IsManaged(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) {
        return false;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
    // The manager puts WM_STATE on a client window once it has taken it in.
    const Atom state = XInternAtom(display, "WM_STATE", True);
    if (state == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool present = XGetWindowProperty(display, info.info.x11.window, state, 0, 2, False, AnyPropertyType, &type,
                                            &format, &count, &remaining, &data) == Success &&
                         type != None;
    if (data) {
        XFree(data);
    }
    return present;
}

uint32_t TulmStudio_GlobalMouseState(SDL_Window* window, int* x, int* y) {
    SDL_SysWMinfo info;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, localX = 0, localY = 0;
    unsigned int mask = 0;
    if (!x11Info(window, info) || !XQueryPointer(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &root,
                                                 &child, &rootX, &rootY, &localX, &localY, &mask)) {
        return SDL_GetGlobalMouseState(x, y);
    }
    if (x) {
        *x = rootX;
    }
    if (y) {
        *y = rootY;
    }
    // The core protocol knows five buttons, the last two being the wheel: the side buttons only SDL can tell.
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr) & (SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK);
    buttons |= (mask & Button1Mask) ? SDL_BUTTON_LMASK : 0u;
    buttons |= (mask & Button2Mask) ? SDL_BUTTON_MMASK : 0u;
    buttons |= (mask & Button3Mask) ? SDL_BUTTON_RMASK : 0u;
    return buttons;
}

void TulmStudio_ReleaseStaleButtons(SDL_Window* window) {
    static constexpr struct {
        uint32_t sdl;
        unsigned int x;
        unsigned int mask;
    } kButtons[] = {{SDL_BUTTON_LMASK, Button1, Button1Mask},
                    {SDL_BUTTON_MMASK, Button2, Button2Mask},
                    {SDL_BUTTON_RMASK, Button3, Button3Mask}};
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    if (!(held & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK))) {
        return;
    }
    SDL_Window* focus = SDL_GetMouseFocus();
    SDL_SysWMinfo info;
    if (!x11Info(focus ? focus : window, info) && !x11Info(window, info)) {
        return;
    }
    Display* display = info.info.x11.display;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, localX = 0, localY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, info.info.x11.window, &root, &child, &rootX, &rootY, &localX, &localY, &mask)) {
        return;
    }
    for (const auto& button : kButtons) {
        if (!(held & button.sdl) || (mask & button.mask)) {
            continue;
        }
        XEvent event = {};
        event.xbutton.type = ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = info.info.x11.window;
        event.xbutton.root = root;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = localX;
        event.xbutton.y = localY;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.state = mask | button.mask;
        event.xbutton.button = button.x;
        event.xbutton.same_screen = True;
        XSendEvent(display, info.info.x11.window, False, ButtonReleaseMask, &event);
        Tulm::Logger::debug("TulmStudio_ReleaseStaleButtons() -> released : {}", button.x);
    }
    XFlush(display);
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

bool TulmStudio_HasOpenGL(std::string& reason) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        reason = name && *name ? "no X display was found: DISPLAY=\"" + std::string(name) + "\" does not open"
                               : std::string("no X display was found: DISPLAY is not set");
        return false;
    }
    int opcode = 0, event = 0, error = 0;
    const bool glx = XQueryExtension(display, "GLX", &opcode, &event, &error);
    if (!glx) {
        reason = "the X display " + std::string(DisplayString(display)) + " has no GLX extension";
    }
    XCloseDisplay(display);
    return glx;
}

void TulmStudio_WatchWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) {
        return;
    }
    LostWindows& lost = lostWindows();
    // Again for every window: SDL puts its start-up handler back when it quits, and a later SDL session then runs
    // without ours. Outside the lock: Xlib takes its own while the handler is swapped.
    const XErrorHandler current = XSetErrorHandler(noteLostWindow);
    if (current != noteLostWindow) {
        lost.previous = current;
    }
    // Once per watching window: an adopted native window can stand behind two of them.
    std::lock_guard<std::mutex> lock(lost.mutex);
    lost.watched.push_back(info.info.x11.window);
}

std::vector<void*> TulmStudio_TakeReportedWindows() {
    LostWindows& lost = lostWindows();
    std::vector<unsigned long> ids;
    {
        std::lock_guard<std::mutex> lock(lost.mutex);
        ids.swap(lost.reported);
    }
    std::vector<void*> windows;
    for (unsigned long id : ids) {
        windows.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    }
    return windows;
}

bool TulmStudio_WindowGone(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) {
        return false;
    }
    // A BadWindow answer reaches the watching handler, which keeps it from ending the process.
    XWindowAttributes attributes;
    return XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0;
}

void TulmStudio_DestroyWindow(SDL_Window* window, bool lost) {
    SDL_SysWMinfo info;
    const bool x11 = x11Info(window, info);
    if (x11) {
        Display* display = info.info.x11.display;
        XWindowAttributes attributes;
        // Read before, not trusted: the X window may have gone since it was last looked at.
        if (lost || XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) {
            // SDL hides a window it still counts as shown before destroying it, reading the map state from
            // attributes a window that is gone never returns, and then waits without end for the UnmapNotify
            // of its withdrawal. A window destroyed from outside sends no further one: this one ends the wait,
            // and SDL skips it as the event of an unknown window when it does not wait.
            XEvent unmap = {};
            unmap.xunmap.type = UnmapNotify;
            unmap.xunmap.display = display;
            unmap.xunmap.event = info.info.x11.window;
            unmap.xunmap.window = info.info.x11.window;
            XPutBackEvent(display, &unmap);
        }
    }
    SDL_DestroyWindow(window);
    if (!x11) {
        return;
    }
    XSync(info.info.x11.display, False);
    if (!lost) {
        LostWindows& windows = lostWindows();
        std::lock_guard<std::mutex> lock(windows.mutex);
        auto it = std::find(windows.watched.begin(), windows.watched.end(), info.info.x11.window);
        if (it != windows.watched.end()) {
            windows.watched.erase(it);
        }
    }
}
