#pragma once

namespace Tulm {

class GestureHandler;
class InputHandler;
struct Gesture;

// Something a screen offers its recognised gestures to: the gesture lock, the pick handler, a camera manipulator.
// A receiver that takes a gesture sets its `consumed`.
class GestureReceiver {
public:
    virtual ~GestureReceiver() = default;
    virtual bool receive(InputHandler& from, GestureHandler& handler, Gesture& gesture) = 0;
};

} // namespace Tulm
