#pragma once

#include "Tulm/GestureReceiver.h"
#include "Tulm/InputReceiver.h"

namespace Tulm {

class Screen;

// Turns a screen's pointer input and taps into picks of its scene's nodes. Each screen owns one and offers it the
// input and the gestures that the gesture lock did not take. This one picks nothing yet.
class PickHandler : public InputReceiver, public GestureReceiver {
public:
    explicit PickHandler(Screen* screen) : screen(screen) {}
    ~PickHandler() override = default;

    bool receive(InputHandler& from, const InputState& state, float dt) override;
    bool receive(InputHandler& from, GestureHandler& handler, Gesture& gesture) override;

    Screen* getScreen() const { return screen; }

private:
    Screen* screen;
};

} // namespace Tulm
