#pragma once

#include <cstdint>
#include <string>

namespace Tulm {

// The state a window is asked to have: its creation parameters, and afterwards the requested state that the window
// pushes to SDL once per frame. Setters only store and return the descriptor so that calls chain.
//
// x and y: at creation relative to the display's origin, -1 centred on the display, -2 undefined (SDL chooses);
// afterwards the desktop position. Display -1 means none (positions relative to (0, 0)). `flags` is the SDL window
// flag word, passed unchanged to SDL_CreateWindow.
class WindowDescriptor {
public:
    static constexpr uint32_t FULLSCREEN = 0x1;
    static constexpr uint32_t HIDDEN = 0x8;
    static constexpr uint32_t BORDERLESS = 0x10;
    static constexpr uint32_t RESIZABLE = 0x20;
    static constexpr uint32_t MINIMIZED = 0x40;
    static constexpr uint32_t MAXIMIZED = 0x80;
    static constexpr uint32_t INPUT_GRABBED = 0x100;
    static constexpr uint32_t ALLOW_HIGHDPI = 0x2000;

    // The process-wide default: empty title, all numbers 0, display -1, flags 0. Main thread only.
    static const WindowDescriptor& getDefault();
    static void setDefault(const WindowDescriptor& descriptor);
    static void loadDefault(WindowDescriptor& descriptor);

    const std::string& title() const { return title_; }
    int16_t x() const { return x_; }
    int16_t y() const { return y_; }
    int16_t width() const { return width_; }
    int16_t height() const { return height_; }
    int16_t display() const { return display_; }
    uint32_t flags() const { return flags_; }

    WindowDescriptor& setTitle(const std::string& title);
    WindowDescriptor& setX(int x);
    WindowDescriptor& setY(int y);
    WindowDescriptor& setWidth(int width);
    WindowDescriptor& setHeight(int height);
    WindowDescriptor& setDisplay(int display);
    WindowDescriptor& setFlags(uint32_t flags);

    bool isFullscreen() const { return flags_ & FULLSCREEN; }
    bool isHidden() const { return flags_ & HIDDEN; }
    bool isBorderless() const { return flags_ & BORDERLESS; }
    bool isResizable() const { return flags_ & RESIZABLE; }
    bool isMinimized() const { return flags_ & MINIMIZED; }
    bool isMaximized() const { return flags_ & MAXIMIZED; }
    bool isInputGrabbed() const { return flags_ & INPUT_GRABBED; }
    bool isAllowHighDpi() const { return flags_ & ALLOW_HIGHDPI; }

    WindowDescriptor& setFullscreen(bool on) { return setBit(FULLSCREEN, on); }
    WindowDescriptor& setHidden(bool on) { return setBit(HIDDEN, on); }
    WindowDescriptor& setBorderless(bool on) { return setBit(BORDERLESS, on); }
    WindowDescriptor& setResizable(bool on) { return setBit(RESIZABLE, on); }
    WindowDescriptor& setMinimized(bool on) { return setBit(MINIMIZED, on); }
    WindowDescriptor& setMaximized(bool on) { return setBit(MAXIMIZED, on); }
    WindowDescriptor& setInputGrabbed(bool on) { return setBit(INPUT_GRABBED, on); }
    WindowDescriptor& setAllowHighDpi(bool on) { return setBit(ALLOW_HIGHDPI, on); }

private:
    WindowDescriptor& setBit(uint32_t bit, bool on);

    std::string title_;
    int16_t x_ = 0;
    int16_t y_ = 0;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t display_ = -1;
    uint32_t flags_ = 0;
};

} // namespace Tulm
