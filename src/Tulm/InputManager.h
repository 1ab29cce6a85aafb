#pragma once

#include "Tulm/InputState.h"

#include <mutex>
#include <vector>

namespace Tulm {

class InputHandler;

// The input collector of one window: it keeps the window's input handlers and the current input state. Window
// nodes register their screens here; the window manager reads the last pointer position.
//
// The handler list may be changed from any thread (under `handlerMutex`); the state is main-thread only.
class InputManager {
public:
    InputManager() = default;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Appends the handler and marks the list changed; returns the handler.
    InputHandler* addHandler(InputHandler* handler);
    // Removes the first occurrence and marks the list changed; false when it is not listed.
    bool removeHandler(InputHandler* handler);
    // A copy of the handler list, in registration order.
    std::vector<InputHandler*> handlerList() const;
    bool handlersChanged() const;

    // The current state; its pointer position is the last one recorded.
    const InputState& buildState() const { return state; }
    InputState& currentState() { return state; }

private:
    InputState state;
    std::vector<InputHandler*> handlers;
    bool changed = false;
    mutable std::mutex handlerMutex;
};

} // namespace Tulm
