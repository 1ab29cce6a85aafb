#pragma once

#include "Tulm/Input/InputRecord.h"

#include <vector>

namespace Tulm {

class Window;

// Consumes the SDL events that the window manager routed to one window, once per frame right after the poll, and
// turns them into input records for the window's input manager.
class WindowEventHandler {
public:
    virtual void handle(Window* window) = 0;
    virtual ~WindowEventHandler() = default;
};

// The handler every window starts with: input records from keys, mouse and wheel (keys always translated), and a
// close of the window, asked by the window system, requests the window's close and tells its nodes. Text events
// are only reported on standard output; drops are ignored.
class WindowEventHandlerDefault : public WindowEventHandler {
public:
    void handle(Window* window) override;

private:
    // Reused every frame.
    std::vector<InputRecord> records;
};

} // namespace Tulm
