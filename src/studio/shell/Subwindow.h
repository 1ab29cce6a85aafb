#pragma once

#include <cstdint>

namespace Tulm {
class Context;
class Window;
class WindowDescriptor;
} // namespace Tulm

namespace Tulm::Studio {

// A further native window of the editor, which hosts an editor window dragged out of the main window. It opens
// one engine window with the sub-window event handler (closing the window hides it) and finds it again by id,
// since the window manager may have destroyed it in the meantime. Main thread only.
class Subwindow {
public:
    // Opens the window once (later calls do nothing and answer true) with `descriptor`, or the process-wide
    // default: "Studio Subwindow ", at (0, 0), 1200 by 800, high DPI, resizable. False when it cannot be opened.
    bool create(Tulm::Context* context, const Tulm::WindowDescriptor* descriptor = nullptr);
    // Asks the window to close; the window manager destroys it at the start of the next frame.
    void close();
    // The engine window, or null when it no longer exists; `id` receives the window id when given.
    Tulm::Window* window(int32_t* id = nullptr) const;

    bool isCreated() const { return created; }
    int32_t getWindowId() const { return windowId; }

    static const Tulm::WindowDescriptor& defaultDescriptor();

private:
    bool created = false;
    Tulm::Context* context = nullptr;
    int32_t windowId = -1;
    Tulm::Window* window_ = nullptr;
};

} // namespace Tulm::Studio
