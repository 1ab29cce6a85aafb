// The studio's main window over its own X server: opened at the display's size, paced, ended by quit with one
// close callback, and shut down without an X error.
#include "studio/core/StudioWindow.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/GraphicsEnvironment.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"

#include "Tulm/Window/WindowTestSupport.h"

#include <X11/Xlib.h>
#include <filament/Engine.h>
#include <filament/VertexBuffer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace {

int xErrors = 0;

int countError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

TEST(StudioWindow, OpensAtTheDisplaySizeRunsUntilQuitAndShutsDownCleanly) {
    windowtest::PrivateDisplay display;
    display.start("1024x768x24");
    if (!getenv("DISPLAY")) {
        GTEST_SKIP() << "no X display";
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Tulm::prepareGraphicsEnvironment();
    int closes = 0;
    int frames = 0;
    std::chrono::steady_clock::duration elapsed{};
    {
        Tulm::Studio::Window window;
        ASSERT_TRUE(Tulm::Studio::Window::initializeSDL());
        int width = 0, height = 0;
        ASSERT_TRUE(window.requestDisplayResolution(width, height));
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        ASSERT_TRUE(window.initialize(width, height, Tulm::Studio::WindowSettings{"Velmora", 1, 1}));
        XSetErrorHandler(countError);
        EXPECT_EQ(window.windowWidth, 1024);
        EXPECT_EQ(window.windowHeight, 768);
        EXPECT_EQ(window.name, "Velmora");
        window.fps = 60.0f;
        window.closeCallback = [&](Tulm::Studio::Window* w) {
            ++closes;
            EXPECT_EQ(w, &window);
            EXPECT_NE(Tulm::Application::instance()->context, nullptr) << "before the engine goes";
        };
        Tulm::Context* context = window.application->context;
        context->getWindowManager()->createWindowNode(window.engineWindow, nullptr);
        context->postRenderSignal.connect(Tulm::Runnable::create([&] {
            if (++frames == 10) {
                window.quit = true;
            }
        }));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(window.run(), 0);
        elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(Tulm::Application::instance()->context, nullptr);
        EXPECT_EQ(window.engineWindow, nullptr);
    }
    SDL_Quit();
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(closes, 1);
    // Ten paced frames cannot take less than ten periods of 1/60 s.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 160);
    EXPECT_EQ(xErrors, 0);
    display.stop();
}

// Runs the studio's loop on a display of its own, with `onFrame` called after every rendered frame (with the
// frame's number, from 1) until it returns true or the loop ends; the result is what `run` returned, none
// without an X display.
std::optional<int> runStudio(const std::function<bool(Tulm::Studio::Window&, int)>& onFrame, int& closes) {
    windowtest::PrivateDisplay display;
    display.start("640x480x24");
    if (!getenv("DISPLAY")) {
        return std::nullopt;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Tulm::prepareGraphicsEnvironment();
    int status = -1;
    {
        Tulm::Studio::Window window;
        EXPECT_TRUE(Tulm::Studio::Window::initializeSDL());
        if (!window.initialize(640, 480, Tulm::Studio::WindowSettings{"Velmora", 1, 1})) {
            ADD_FAILURE() << "no main window";
            window.shutdown();
            SDL_Quit();
            display.stop();
            return -1;
        }
        window.fps = 120.0f;
        window.closeCallback = [&](Tulm::Studio::Window*) { ++closes; };
        Tulm::Context* context = window.application->context;
        context->getWindowManager()->createWindowNode(window.engineWindow, nullptr);
        int frames = 0;
        context->postRenderSignal.connect(Tulm::Runnable::create([&] {
            if (onFrame(window, ++frames)) {
                window.quit = true;
            }
        }));
        status = window.run();
        EXPECT_EQ(Tulm::Application::instance()->context, nullptr) << "the engine is shut down";
    }
    SDL_Quit();
    display.stop();
    return status;
}

// A Filament precondition failure (it throws utils::PreconditionPanic) in a frame: the loop ends after that frame,
// the close callback still runs once, the engine is shut down, and the status says it failed.
TEST(StudioWindow, APanicInAFrameQuitsCleanlyWithStatusOne) {
    int closes = 0;
    const std::optional<int> status = runStudio(
        [](Tulm::Studio::Window& window, int frame) {
            if (frame == 3) {
                filament::VertexBuffer::Builder().vertexCount(0).bufferCount(0).build(
                    *window.application->context->getEngine());
            }
            return frame == 50;
        },
        closes);
    if (!status) {
        GTEST_SKIP() << "no X display";
    }
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(closes, 1);
}

// The main X window destroyed by another client, as `xdotool windowclose` does: the loop notices, shuts down and
// ends with status 0. An X error on the way would have ended the process.
TEST(StudioWindow, AMainWindowDestroyedFromOutsideEndsTheLoop) {
    int closes = 0;
    int lastFrame = 0;
    const std::optional<int> status = runStudio(
        [&](Tulm::Studio::Window& window, int frame) {
            lastFrame = frame;
            if (frame == 3) {
                Display* other = XOpenDisplay(nullptr);
                EXPECT_NE(other, nullptr);
                if (other) {
                    XDestroyWindow(other, ::Window(reinterpret_cast<uintptr_t>(window.engineWindow->nativeWindow())));
                    XSync(other, False);
                    XCloseDisplay(other);
                }
            }
            return frame == 500;
        },
        closes);
    if (!status) {
        GTEST_SKIP() << "no X display";
    }
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_LT(lastFrame, 500) << "the loop ended on the lost window, not on quit";
}

} // namespace
