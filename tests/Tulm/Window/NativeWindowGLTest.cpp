// The X11 window behind an SDL window, and a window drag without a window manager (bare Xvfb), driven by xdotool.
#include "Tulm/Window/detail/NativeWindow.h"

#include "WindowTestSupport.h"

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

class NativeWindowTest : public ::testing::Test {
protected:
    // The drag moves the real pointer: a private X server keeps other tests' windows and pointer moves away.
    static void SetUpTestSuite() { privateDisplay().start(); }
    static void TearDownTestSuite() { privateDisplay().stop(); }
    static windowtest::PrivateDisplay& privateDisplay() {
        static windowtest::PrivateDisplay instance;
        return instance;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no X display";
        }
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("native", 100, 120, 200, 150, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        for (int i = 0; i < 20; ++i) {
            SDL_PumpEvents();
            SDL_Delay(5);
        }
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) {
            XCloseDisplay(display);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    // The window's place on the screen as the X server has it.
    std::pair<int, int> serverPosition(Window id) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }

    SDL_Window* window = nullptr;
    Display* display = nullptr;
};

using NativeWindow = NativeWindowTest;

bool buttonDown(Display* display) {
    Window root, child;
    int rx, ry, x, y;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &x, &y, &mask);
    return (mask & Button1Mask) != 0;
}

bool windowManagerRuns(Display* display) {
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 1, False, XA_ATOM, &type, &format, &count,
                       &remaining, &data);
    if (data) {
        XFree(data);
    }
    return count > 0;
}

} // namespace

TEST_F(NativeWindow, HandleIsTheX11WindowOfTheSdlWindow) {
    const Window id = static_cast<Window>(reinterpret_cast<uintptr_t>(TulmStudio_GetNativeWindow(window)));
    ASSERT_NE(id, 0u);
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, id, &attributes), 0);
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 150);
    EXPECT_EQ(TulmStudio_GetNativeWindow(nullptr), nullptr);
    EXPECT_FALSE(WM_DragStart(nullptr, 0.5f, 0.5f));
}

TEST_F(NativeWindow, DragFollowsThePointerUntilTheButtonIsUp) {
    if (windowManagerRuns(display)) {
        GTEST_SKIP() << "a window manager moves the window itself";
    }
    const Window id = static_cast<Window>(reinterpret_cast<uintptr_t>(TulmStudio_GetNativeWindow(window)));
    const auto [x0, y0] = serverPosition(id);
    // Press at the centre, move by (40, 25), release: as a user dragging the window by a title strip.
    const std::string cx = std::to_string(x0 + 100), cy = std::to_string(y0 + 75);
    const std::string mx = std::to_string(x0 + 140), my = std::to_string(y0 + 100);
    const char* argv[] = {"xdotool",  "mousemove", "--sync", cx.c_str(),  cy.c_str(), "mousedown",
                          "1",        "sleep",     "0.3",    "mousemove", "--sync",   mx.c_str(),
                          my.c_str(), "sleep",     "0.3",    "mouseup",   "1",        nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        GTEST_SKIP() << "xdotool not found";
    }
    bool pressed = false;
    for (int i = 0; i < 300 && !pressed; ++i) {
        pressed = buttonDown(display);
        SDL_Delay(5);
    }
    ASSERT_TRUE(pressed) << "xdotool did not press the button";
    EXPECT_TRUE(WM_DragStart(window, 0.5f, 0.5f));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    XSync(display, False);
    const auto [x1, y1] = serverPosition(id);
    EXPECT_EQ(x1 - x0, 40);
    EXPECT_EQ(y1 - y0, 25);
}

TEST_F(NativeWindow, GlobalMouseStateFollowsInjectedPointerMotion) {
    if (!windowtest::haveTool("xdotool")) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    const Window id = static_cast<Window>(reinterpret_cast<uintptr_t>(TulmStudio_GetNativeWindow(window)));
    const auto [x0, y0] = serverPosition(id);
    const auto moveTo = [](int x, int y) {
        windowtest::run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    };
    const auto stateIs = [this](int x, int y, bool left) {
        return windowtest::waitFor([&] {
            int gx = -1, gy = -1;
            const uint32_t buttons = TulmStudio_GlobalMouseState(window, &gx, &gy);
            return gx == x && gy == y && ((buttons & SDL_BUTTON_LMASK) != 0) == left;
        });
    };
    // xdotool's pointer sends no raw motion: each step must still be seen, with the button up and held.
    moveTo(x0 + 20, y0 + 30);
    EXPECT_TRUE(stateIs(x0 + 20, y0 + 30, false));
    moveTo(x0 + 60, y0 + 40);
    EXPECT_TRUE(stateIs(x0 + 60, y0 + 40, false));
    windowtest::run("xdotool mousedown 1");
    EXPECT_TRUE(stateIs(x0 + 60, y0 + 40, true));
    moveTo(x0 + 90, y0 + 110);
    EXPECT_TRUE(stateIs(x0 + 90, y0 + 110, true));
    windowtest::run("xdotool mouseup 1");
    EXPECT_TRUE(stateIs(x0 + 90, y0 + 110, false));
    moveTo(x0 + 10, y0 + 10);
    EXPECT_TRUE(stateIs(x0 + 10, y0 + 10, false));
}
