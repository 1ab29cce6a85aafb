#include "StudioWindow.h"
#include "TextInputComposer.h"
#include "WindowEventHandlerStudio.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace Tulm::Studio {

namespace {

// SDL's own record: a test may quit SDL and start it again for another display.
bool sdlStarted() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The signal that asks the program to end (SIGTERM at a logout or shutdown, SIGHUP when its terminal goes), for the
// run loop to see; the handler does nothing else.
volatile std::sig_atomic_t endingSignal = 0;

void noteEndingSignal(int number) {
    endingSignal = number;
}

// After SDL's start, which would turn SIGTERM into a quit event of its own; SIGINT stays SDL's.
void installEndingSignals() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = &noteEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int64_t monotonicNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Window::Window() {
    initializeSDL();
    cursors.assign(CURSOR_SLOTS, nullptr);
    // ImGui's cursor order.
    static constexpr SDL_SystemCursor system[] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,
    };
    if (sdlStarted()) {
        for (size_t i = 0; i < std::size(system); ++i) {
            cursors[i] = SDL_CreateSystemCursor(system[i]);
        }
    }
}

Window::~Window() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        for (SDL_Cursor* cursor : cursors) {
            if (cursor) {
                SDL_FreeCursor(cursor);
            }
        }
    }
    cursors.clear();
}

bool Window::initializeSDL() {
    if (sdlStarted()) {
        return true;
    }
    // Closing the main window is a request the editor answers (it may ask about unsaved work), not a quit of SDL's
    // own; a signal still reaches the loop as SDL_QUIT.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const int code = SDL_Init(SDL_INIT_VIDEO);
    if (code != 0) {
        // The constructor and the start-up both try: one line says it.
        static bool logged = false;
        if (!logged) {
            logged = true;
            std::string message = SDL_GetError();
            // SDL says only that its X11 driver is not available; the usual reason is a missing display.
            std::string reason;
            if (!WindowManager::openGLAvailable(reason)) {
                message += " (" + reason + ")";
            }
            Logger::fatal("Initialization of SDL failed with error code {}, the error message was: {}", code, message);
        }
        return false;
    }
    installEndingSignals();
    return true;
}

bool Window::initialize(int width, int height, const WindowSettings& settings) {
    application = Application::instance();
    name = settings.name;
    backend = settings.backend;
    resizable = settings.resizable;

    WindowDescriptor descriptor;
    descriptor.setDisplay(0)
        .setX(0)
        .setY(0)
        .setWidth(int16_t(std::clamp(width, 1, 32767)))
        .setHeight(int16_t(std::clamp(height, 1, 32767)))
        .setHidden(false)
        .setAllowHighDpi(true)
        .setResizable(resizable != 0);

    if (!application->context) {
        // Filament's OpenGL engine cannot be made without GLX, and the context does not survive a missing engine.
        std::string reason;
        if ((backend == 0 || backend == 1) && !WindowManager::openGLAvailable(reason)) {
            Logger::fatal("Studio::Window::initialize() -> OpenGL is not available : {}", reason);
            return false;
        }
        application->context = ContextFactory::create(nullptr, backend).release();
        application->context->application = application;
    }
    WindowManager* manager = application->context->getWindowManager();
    const int32_t id = manager->createWindow(&descriptor);
    if (id < 0) {
        Logger::fatal("Studio::Window::initialize() -> the main window could not be created : {}", id);
        return false;
    }
    manager->makeCurrent(id);
    engineWindow = manager->findWindow(id);
    sdlWindow = engineWindow ? engineWindow->sdlWindow() : nullptr;
    if (!sdlWindow) {
        Logger::fatal("Studio::Window::initialize() -> the main window has no SDL window : {}", id);
        return false;
    }
    SDL_SetWindowMinimumSize(sdlWindow, 320, 240);
    SDL_MaximizeWindow(sdlWindow);
    displayIndex = SDL_GetWindowDisplayIndex(sdlWindow);
    engineWindow->getSize(windowWidth, windowHeight);
    engineWindow->getDrawableSize(drawableWidth, drawableHeight);
    // The studio's handler turns SDL events into engine input and keeps the window's sizes, flags and cursor.
    engineWindow->setEventHandler(
        new WindowEventHandlerStudio(WindowEventHandlerStudio::Owner{
            flags, displayIndex, windowWidth, windowHeight, drawableWidth, drawableHeight, cursorIndex, cursors,
            [this](int w, int h, int dw, int dh) {
                application->setResolution(dw, dh, true);
                if (resizeCallback) {
                    resizeCallback(this, w, h, dw, dh);
                }
            },
            [this](const char* path) {
                if (dropCallback) {
                    dropCallback(this, path);
                }
            },
            [this] {
                if (closeRequestCallback) {
                    closeRequestCallback(this);
                } else {
                    quit = true;
                }
            }}),
        true);
    return true;
}

bool Window::requestDisplayResolution(int& width, int& height) {
    int index = sdlWindow ? SDL_GetWindowDisplayIndex(sdlWindow) : 0;
    if (index < 0) {
        index = 0;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0 || SDL_GetDesktopDisplayMode(index, &mode) == 0) {
        width = mode.w;
        height = mode.h;
        Logger::debug("Studio::Window::requestDisplayResolution() -> index : {}, width : {}, height : {}", index, width,
                      height);
        return true;
    }
    Logger::debug("Studio::Window::requestDisplayResolution() -> not found, index : {}", index);
    return false;
}

void Window::getSize(int& width, int& height) const {
    width = height = 0;
    if (sdlWindow) {
        SDL_GetWindowSize(sdlWindow, &width, &height);
    }
}

void Window::getDrawableSize(int& width, int& height) const {
    width = height = 0;
    if (sdlWindow) {
        SDL_GL_GetDrawableSize(sdlWindow, &width, &height);
    }
}

void Window::setCursorImage(int slot, const uint8_t* rgba, int width, int height, int hotX, int hotY) {
    if (slot < 0 || !rgba || width <= 0 || height <= 0) {
        Logger::warn("Studio::Window::setCursorImage() -> invalid cursor image, slot : {}", slot);
        return;
    }
    if (size_t(slot) >= cursors.size()) {
        cursors.resize(size_t(slot) + 1, nullptr);
    }
    SDL_Surface* surface = SDL_CreateRGBSurface(0, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!surface) {
        // A cursor is not worth the user's work: keep the one the slot has.
        Logger::warn("Studio::Window::setCursorImage() -> SDL_CreateRGBSurface() failed : {}", SDL_GetError());
        return;
    }
    SDL_SetSurfaceRLE(surface, 1);
    SDL_LockSurface(surface);
    for (int row = 0; row < height; ++row) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(row) * size_t(surface->pitch),
                    rgba + size_t(row) * size_t(width) * 4, size_t(width) * 4);
    }
    SDL_UnlockSurface(surface);
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (!cursor) {
        Logger::warn("Studio::Window::setCursorImage() -> SDL_CreateColorCursor() failed : {}", SDL_GetError());
        return;
    }
    if (cursors[size_t(slot)]) {
        SDL_FreeCursor(cursors[size_t(slot)]);
    }
    cursors[size_t(slot)] = cursor;
}

int64_t Window::framePeriodMicros(float fps) {
    return int64_t(1000000.0f / fps);
}

int64_t Window::sleepNanos(int64_t periodMicros, int64_t start, int64_t now) {
    return std::max<int64_t>(0, periodMicros * 1000 + (start - now));
}

int Window::run() {
    title = name;
    application = Application::instance();
    Context* context = application->context;
    TextInputComposer::stopComposition();
    collectIsolatedScreens();
    WindowManager* manager = context ? context->getWindowManager() : nullptr;
    const int32_t mainId = engineWindow ? engineWindow->id() : -1;
    application->frameFailed = false;
    while (!quit && manager) {
        const int64_t start = monotonicNanos();
        if (const char* text = formatTitle(); text && sdlWindow) {
            SDL_SetWindowTitle(sdlWindow, text);
        }
        if (manager->isQuitRequested()) {
            break;
        }
        if (const int number = endingSignal) {
            Logger::info("Studio::Window::run() -> ended by signal : {}", number);
            break;
        }
        application->frame(0);
        if (mainId >= 0 && !manager->findWindow(mainId)) {
            // The main window was closed at this frame's begin (or its X window destroyed from outside).
            engineWindow = nullptr;
            sdlWindow = nullptr;
            break;
        }
        const int64_t pause = sleepNanos(framePeriodMicros(fps), start, monotonicNanos());
        if (pause > 0) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(pause));
        }
        const float rate = idleRate ? idleRate() : fps;
        if (rate > 0.0f && rate < fps) {
            // Any event ends the wait at once: what it changes is drawn in this pass, not at the next slow one.
            const int64_t wait = sleepNanos(framePeriodMicros(rate), start, monotonicNanos());
            if (wait > 0 && (flags & SHOWN)) {
                SDL_WaitEventTimeout(nullptr, int(wait / 1000000));
            } else if (wait > 0) {
                // SDL polls every millisecond without a shown window to wake: sleep instead.
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            }
        }
    }
    if (closeCallback) {
        closeCallback(this);
    }
    const bool failed = application->frameFailed;
    shutdown();
    return failed ? 1 : 0;
}

void Window::collectIsolatedScreens() {
    Context* context = application ? application->context : nullptr;
    if (!context || !engineWindow) {
        return;
    }
    WindowManager* manager = context->getWindowManager();
    std::vector<Screen*> shown;
    for (size_t i = 0; i < manager->windowNodeCount(); ++i) {
        if (WindowNode* node = manager->getWindowNode(int(i)); node && node->screen()) {
            shown.push_back(node->screen());
        }
    }
    for (size_t i = 0;; ++i) {
        Screen* screen = nullptr;
        {
            std::lock_guard<std::mutex> lock(context->screenListMutex);
            if (i >= context->screens.size()) {
                break;
            }
            screen = context->screens[i];
        }
        if (!screen || std::find(shown.begin(), shown.end(), screen) != shown.end()) {
            continue;
        }
        const int32_t id = manager->createWindowNode(engineWindow, screen);
        if (WindowNode* node = manager->findWindowNode(id)) {
            node->registerResize([](WindowNode*) {});
        }
    }
}

const char* Window::formatTitle() {
    if (!titleDirty) {
        return nullptr;
    }
    titleDirty = false;
    // Joined, never formatted: the suffix carries a project's file name.
    titleBuffer.clear();
    for (const std::string* part : {&titlePrefix, &title, &titleSuffix}) {
        titleBuffer.insert(titleBuffer.end(), part->begin(), part->end());
    }
    titleBuffer.push_back('\0');
    return titleBuffer.data();
}

void Window::shutdown() {
    Application* app = Application::instance();
    if (app->context) {
        delete app->context;
        // Nothing may reach the deleted context through the application.
        app->context = nullptr;
    }
    engineWindow = nullptr;
    sdlWindow = nullptr;
}

void Window::setClipboardText(void*, const char* text) {
    SDL_SetClipboardText(text ? text : "");
}

const char* Window::getClipboardText(void*) {
    // SDL hands out a new copy each call: keep the last one, free the one before.
    static char* last = nullptr;
    char* text = SDL_GetClipboardText();
    if (last) {
        SDL_free(last);
    }
    last = text;
    return last;
}

} // namespace Tulm::Studio
