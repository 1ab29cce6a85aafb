#pragma once

#include "Tulm/Input/GestureReceiver.h"
#include "Tulm/Input/InputReceiver.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace Tulm {

class Node;
class Screen;

// Turns a screen's pointer input and gestures into picks of its scene's nodes. Once a frame it collects the
// pickable nodes whose projected bounds overlap the screen, tracks the node under the pointer (`hovered`) and the
// node that the last press, tap or long press selected (`captured`), tells both what happens to them through pick
// notifications, and posts the tap and long-press events the editor listens to. Each screen owns one and offers it
// the input and the gestures that the gesture lock did not take, before the camera manipulator. Main thread only.
//
// `hovered` and `captured` are not owned: each use first checks that the node is still alive.
class PickHandler : public InputReceiver, public GestureReceiver {
public:
    // flags
    static constexpr uint32_t ENABLED = 0x01;
    static constexpr uint32_t HOVER_PICKING = 0x02;
    static constexpr uint32_t POST_EVENTS = 0x04;
    static constexpr uint32_t PRIMARY_BUTTON_ONLY = 0x08;
    static constexpr uint32_t CAPTURING = 0x10;
    static constexpr uint32_t BAD_PHASE = 0x20;

    // Events posted for taps and long presses: source the picked node (or null), payload the gesture record, which
    // stays valid until the next frame's input.
    static constexpr uint16_t EVENT_TAP = 30002;
    static constexpr uint16_t EVENT_LONG_PRESS = 30004;

    static constexpr uint32_t MAX_HITS = 8;

    explicit PickHandler(Screen* screen);
    ~PickHandler() override;

    // Gesture types are refused (left to later receivers) until they are added.
    void addGesture(uint16_t type);

    // Collects this frame's candidates and, with HOVER_PICKING, updates the hovered node.
    bool receive(InputHandler& from, const InputState& state, float dt) override;
    bool receive(InputHandler& from, GestureHandler& handler, Gesture& gesture) override;

    Screen* getScreen() const { return screen; }
    // Null when there is none or it no longer exists.
    Node* getHovered();
    Node* getCaptured();
    const PickVisitor& getVisitor() const { return *visitor; }
    const PickContext& getHoverContext() const { return hoverContext; }
    const PickContext& getGestureContext() const { return gestureContext; }

    // Set and cleared directly by the owner.
    uint32_t flags = PRIMARY_BUTTON_ONLY;

private:
    void collect();
    // The first hit of a query at the context's position, or null.
    Node* pickFirst(PickContext& context, uint32_t eventBits);
    void notify(Node* node, uint32_t bits, PickContext& context);
    void post(uint16_t type, Node* source, Gesture& gesture);
    Node* alive(Node*& node);

    Screen* screen;
    Node* hovered = nullptr;
    Node* captured = nullptr;
    PickContext hoverContext;
    PickContext gestureContext;
    std::unordered_set<uint16_t> acceptedGestures;
    std::unique_ptr<PickVisitor> visitor;
    PickQuery query;
};

} // namespace Tulm
