#pragma once

namespace Tulm {

class InputHandler;
struct InputState;

// Something that an input handler (a screen) offers its frame's input state to: the pick handler, a camera
// manipulator, the gesture handler, the user interface.
class InputReceiver {
public:
    virtual ~InputReceiver() = default;
    virtual bool receive(InputHandler& from, const InputState& state, float dt) = 0;
};

} // namespace Tulm
