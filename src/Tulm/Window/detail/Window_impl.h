#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace Tulm {

class Window;
class WindowDescriptor;

// The SDL side of an engine window: it creates an SDL window from a descriptor, or wraps an existing native
// window, and holds the single SDL calls the window makes. The primary SDL window stands for the native window
// (sizes are asked of it); the SDL window itself takes the title, position, flags and state changes. Main thread.
class Window_impl {
public:
    // SDL's position codes for "undefined" and "centred" on a display.
    static constexpr uint32_t POSITION_UNDEFINED = 0x1FFF0000u;
    static constexpr uint32_t POSITION_CENTERED = 0x2FFF0000u;

    // The position SDL receives for a descriptor coordinate on display `display` whose origin is `origin`.
    static int positionCode(int coordinate, int display, int origin);

    // Creates the SDL window; null descriptor means the default one.
    explicit Window_impl(const WindowDescriptor* descriptor);
    // Wraps a native window; events for it keep the id of an SDL window already made for it.
    explicit Window_impl(void* nativeWindow);
    // Destroys the SDL window, created or adopted, and waits for the server's answer about it.
    ~Window_impl();

    Window_impl(const Window_impl&) = delete;
    Window_impl& operator=(const Window_impl&) = delete;

    SDL_Window* primarySdlWindow = nullptr;
    SDL_Window* sdlWindow = nullptr;
    uint32_t sdlWindowId = 0;
    Window* window = nullptr;
    bool ownsSdlWindow = false;
    // The X window was destroyed from outside: only the SDL side is left to release.
    bool lost = false;

    std::string title() const;
    void setTitle(const std::string& title);
    void getPosition(int& x, int& y) const;
    void setPosition(int x, int y);
    void getSize(int& width, int& height) const;
    void setSize(int width, int height);
    void getBordersSize(int& top, int& left, int& bottom, int& right) const;
    bool isHidden() const;
    bool isBorderless() const;
    void setHidden(bool hidden);
    void setBorderless(bool borderless);
    void setMinimizedMaximized(bool minimized, bool maximized);
    void setResizable(bool resizable);
    void raise();
    void getMousePosition(int& x, int& y) const;
};

} // namespace Tulm
