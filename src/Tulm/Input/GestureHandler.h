#pragma once

#include "Tulm/Input/Gesture.h"
#include "Tulm/Input/GestureRecognizer.h"
#include "Tulm/Input/InputReceiver.h"
#include "Tulm/Input/InputState.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Tulm {

class DragRecognizer;
class GestureReceiver;
class TapRecognizer;

// Runs a screen's gesture recognizers, in the order they were added, over the previous and the current input
// state of the screen's window, and collects this frame's gesture records in `gestures`, which stay valid until
// the next `receive`. A recognizer that claims the pointers is the only one updated until every pointer is lifted.
// Without the screen's pointer capture every recognizer is reset.
//
// Recognizers and receivers may be added from any thread; they take part from the next `receive` or `deliver`.
// Recognition and delivery run on the main thread.
class GestureHandler : public InputReceiver {
public:
    GestureHandler();
    ~GestureHandler() override;

    // Creates a recognizer of class R with these parameters and appends it; the handler owns it.
    template <typename R, typename... Args> R* add(Args&&... args) {
        auto recognizer = std::make_unique<R>(std::forward<Args>(args)...);
        R* raw = recognizer.get();
        append(std::move(recognizer));
        return raw;
    }
    // `tolerance` in pixels, `interval` and `pressLimit` in seconds.
    TapRecognizer* addTapRecognizer(float tolerance, float interval, float pressLimit);
    DragRecognizer* addDragRecognizer();

    void addReceiver(GestureReceiver* receiver);
    void removeReceiver(GestureReceiver* receiver);

    bool receive(InputHandler& from, const InputState& state, float dt) override;
    // Offers every record that is not consumed to this handler's own receivers; true when any took one.
    bool deliver(InputHandler& from);
    void reset();

    InputState previous;
    InputState current;
    std::vector<Gesture> gestures;
    // The recognizer that has claimed the pointers, or null.
    GestureRecognizer* active = nullptr;

private:
    void append(std::unique_ptr<GestureRecognizer> recognizer);
    void refreshRecognizers();

    std::mutex recognizerMutex;
    std::vector<std::unique_ptr<GestureRecognizer>> recognizers;
    std::vector<GestureRecognizer*> workingRecognizers;
    bool recognizersChanged = false;

    std::mutex receiverMutex;
    std::vector<GestureReceiver*> receivers;
    std::vector<GestureReceiver*> workingReceivers;
    bool receiversChanged = false;
    std::vector<GestureReceiver*> delivery;
};

} // namespace Tulm
