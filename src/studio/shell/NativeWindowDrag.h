#pragma once

#include <cstdint>

namespace Tulm {
class Window;
}

namespace Tulm::Studio {

// Moves an engine window with the mouse on the user's behalf, as a title-bar drag would. Under a window manager
// that supports EWMH `_NET_WM_MOVERESIZE` the manager takes the drag over; without one the window follows the
// global mouse, moved once a frame by `follow` between frames, until the left button is up, so that the frames
// go on and see where it is dropped. Main thread only.
class NativeWindowDrag {
public:
    // Starts the drag with the mouse held at (grabX, grabY) window pixels. False when the window cannot be
    // dragged (no X11 window).
    bool start(Tulm::Window* window, int grabX, int grabY);
    // One step of the drag that follows the mouse; false once the drag is over (the button is up or the window is
    // gone). Under a window manager it only watches the button.
    bool follow(Tulm::Window* window);
    void stop() { active_ = false; }

    bool isActive() const { return active_; }
    bool byWindowManager() const { return managed_; }

    // Tells SDL that the pointer is over `window` where it is: after a drag it may still take the pointer for the
    // window that was dragged, and give the next presses to that one.
    static void refocusPointer(Tulm::Window* window);

private:
    bool handOver(Tulm::Window* window);
    bool managerIgnoresDrag(Tulm::Window* window) const;

    // Pointer travel, in pixels, after which a window the manager has not moved is taken back.
    static constexpr int kIgnoredAfter = 24;

    bool active_ = false;
    bool managed_ = false;
    // The manager has taken the drag over.
    bool handedOver_ = false;
    bool takenBack_ = false;
    int handOverMouse_[2] = {0, 0};
    int handOverWindow_[2] = {0, 0};
    int grab_[2] = {0, 0};
};

} // namespace Tulm::Studio
