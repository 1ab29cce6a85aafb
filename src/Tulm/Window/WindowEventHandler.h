#pragma once

namespace Tulm {

class Window;

// Consumes the SDL events that the window manager routed to one window, once per frame after the poll.
class WindowEventHandler {
public:
    virtual void handle(Window* window) = 0;
    virtual ~WindowEventHandler() = default;
};

// The handler every window starts with. For now it takes the window's events so that they do not pile up, and
// releases the text SDL allocated for drops.
class WindowEventHandlerDefault : public WindowEventHandler {
public:
    void handle(Window* window) override;
};

} // namespace Tulm
