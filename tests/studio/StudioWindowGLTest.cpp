// The studio's main window over its own X server: opened at the display's size, paced, ended by quit with one
// close callback, and shut down without an X error.
#include "studio/StudioWindow.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/GraphicsEnvironment.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"

#include "Tulm/Window/WindowTestSupport.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

int xErrors = 0;

// Xlib's default handler ends the process on an error. This one only counts, in a global because
// the handler gets no user data, so the test can go on and report the number.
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
    // SDL reads this variable when its video part starts, so it must be set before
    // initializeSDL().
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Tulm::prepareGraphicsEnvironment();
    int closes = 0;
    int frames = 0;
    std::chrono::steady_clock::duration elapsed{};
    {
        // The scope destroys the window before SDL_Quit() and before the final counts are checked.
        Tulm::Studio::Window window;
        ASSERT_TRUE(Tulm::Studio::Window::initializeSDL());
        int width = 0, height = 0;
        ASSERT_TRUE(window.requestDisplayResolution(width, height));
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        ASSERT_TRUE(window.initialize(width, height, Tulm::Studio::WindowSettings{"Velmora", 1, 1}));
        // Stays installed through the window's destruction and SDL_Quit(), so errors raised during
        // shutdown are counted too.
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
        // Valid only until run() returns, as the application's context is null after that.
        Tulm::Context* context = window.application->context;
        context->getWindowManager()->createWindowNode(window.engineWindow, nullptr);
        context->postRenderSignal.connect(Tulm::Runnable::create([&] {
            // Quit is set during the tenth frame, and the count of exactly 10 below shows that no
            // further frame follows.
            if (++frames == 10) {
                window.quit = true;
            }
        }));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(window.run(), 0);
        // Ten periods of 1/60 s are about 167 ms, and the check against 160 leaves a little slack.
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
    // The X server goes last, after SDL_Quit() has closed SDL's connection to it.
    display.stop();
}

} // namespace
