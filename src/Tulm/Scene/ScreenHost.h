#pragma once

namespace Tulm {

class InputManager;
class Screen;

// What places a screen in a window (a window node of the window library). The screen asks it for the input manager
// of that window, so that screens joining the screen's share group are registered there too, and tells it when the
// screen goes.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;

    // The input manager of the window the host is in; null while it is in none.
    virtual InputManager* inputManager() const = 0;
    // Binds the share-group root of `screen`, or no screen.
    virtual void setScreen(Screen* screen) = 0;
};

} // namespace Tulm
