#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace Tulm {

class InputReceiver;
struct InputState;

// Receives a window's input state once a frame from the window's `InputManager`, highest `order` first; a
// handler that returns false from `handleInput` stops delivery to the handlers below it. Screens are input
// handlers. A handler also keeps a list of extra receivers that it offers the state to.
//
// Receivers may be added and removed from any thread; the registrations reach the working list at the next
// `copyReceivers`, so a receiver may register or unregister while the list is being walked.
class InputHandler {
public:
    // flags: the handler holds the pointer capture.
    static constexpr uint32_t CAPTURE = 0x4;

    InputHandler() = default;
    virtual ~InputHandler();

    InputHandler(const InputHandler&) = delete;
    InputHandler& operator=(const InputHandler&) = delete;

    // Whether the window position (drawable pixels, origin bottom left) lies inside the handler's area.
    virtual bool contains(float x, float y) const = 0;
    // `above` holds the flags of the handlers that were called before this one in this frame.
    virtual bool handleInput(const InputState& state, uint32_t above, float dt) = 0;

    void addReceiver(InputReceiver* receiver);
    // Removes the first registration of the receiver.
    void removeReceiver(InputReceiver* receiver);
    // Refreshes the working list when the registrations changed, then copies it into `out`.
    void copyReceivers(std::vector<InputReceiver*>& out);

    uint32_t flags = 0;
    uint32_t order = 0;

private:
    std::mutex receiverMutex;
    std::vector<InputReceiver*> receivers;
    std::vector<InputReceiver*> workingReceivers;
    bool receiversChanged = false;
};

} // namespace Tulm
