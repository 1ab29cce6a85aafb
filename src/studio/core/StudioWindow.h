#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Cursor;
struct SDL_Window;

namespace Tulm {

class Application;
class Window;

namespace Studio {

// Creation settings of the studio's main window.
struct WindowSettings {
    std::string name;
    uint8_t backend = 1;
    uint8_t resizable = 1;
};

// The editor's main window and the owner of the process's main loop. It starts SDL's video subsystem, creates the
// engine context on first use, opens the main engine window, and runs application frames at a fixed pace until
// the editor (`quit`) or the window system asks to quit; then it calls the close callback once and shuts the engine
// down. It also carries the editor-facing state that the studio event handler keeps up to date, the title the
// editor changes, the mouse cursors and the three callbacks of the start-up. One instance, on the main thread.
class Window {
public:
    // Bits of `flags`.
    static constexpr uint32_t SIZE_CHANGED = 0x1;
    static constexpr uint32_t FILES_DROPPED = 0x2;
    static constexpr uint32_t HAS_FOCUS = 0x4;
    static constexpr uint32_t SHOWN = 0x8;
    static constexpr size_t CURSOR_SLOTS = 23;

    Window();
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL's video subsystem once per process; false when it cannot start. A later call tries again; only the
    // first failure is logged (at FATAL, saying when no X display was found).
    static bool initializeSDL();
    // False when the engine or the main window cannot be made, OpenGL included (logged at FATAL): nothing may
    // follow but `shutdown` and the destructor.
    bool initialize(int width, int height, const WindowSettings& settings);
    // The size of the display that holds the window (display 0 before there is one).
    bool requestDisplayResolution(int& width, int& height);
    void getSize(int& width, int& height) const;
    void getDrawableSize(int& width, int& height) const;
    // A colour cursor from RGBA pixels into `slot`; on failure the slot keeps its cursor.
    void setCursorImage(int slot, const uint8_t* rgba, int width, int height, int hotX, int hotY);

    // The main loop; returns the process's exit status: 0, or 1 when a frame was ended by an exception. It also
    // ends when the main window is gone (closed, or its X window destroyed from outside).
    virtual int run();

    void collectIsolatedScreens();
    // The new title text (prefix, title, suffix), or null when it did not change.
    const char* formatTitle();
    void shutdown();

    static void setClipboardText(void* userData, const char* text);
    // Valid until the next call.
    static const char* getClipboardText(void* userData);

    // Microseconds per frame at `fps`, and how long to sleep after a frame that began at `start` (nanoseconds on
    // the monotonic clock) when it is now `now`: never negative, no debt carried over.
    static int64_t framePeriodMicros(float fps);
    static int64_t sleepNanos(int64_t periodMicros, int64_t start, int64_t now);

    Tulm::Window* engineWindow = nullptr;
    SDL_Window* sdlWindow = nullptr;
    Application* application = nullptr;
    std::string name = "Tulm::Studio";
    uint8_t backend = 1;
    uint8_t resizable = 1;

    std::string title;
    std::string titlePrefix;
    std::string titleSuffix;
    std::vector<char> titleBuffer;
    bool titleDirty = true;

    bool quit = false;
    uint32_t flags = 0;
    int32_t displayIndex = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    int32_t cursorIndex = 0;
    float fps = 30.0f;

    std::function<void(Window*, int, int, int, int)> resizeCallback;
    std::function<void(Window*, const char*)> dropCallback;
    std::function<void(Window*)> closeCallback;

    std::vector<SDL_Cursor*> cursors;
};

} // namespace Studio
} // namespace Tulm
