#pragma once

#include "Tulm/Scene/Node.h"

#include <cstdint>

namespace Tulm {

struct PickContext;

// A scene node that turns the pick handlers' notifications into interaction states kept in its flag word (hover,
// focus, press and drag, tap, long press), with one hook per notification and one per frame while it stays hovered
// or held. The entered, moved, pressed and dragged states become lasting ones at the next `update`; the one-frame
// states (left, blurred, released, tapped...) end at the next `endFrame`. Derived classes override the hooks they
// need and read the state bits. Main thread only.
//
// Notifications arrive through the node's `Pickable::handleEvent`, which this class overrides.
class InteractableNode : public Node {
public:
    // Flag bits. Bits 14 to 17 read as one number are the pick priority; bit 16 raises a node above ordinary ones.
    static constexpr uint64_t PICK_PRIORITY_HIGH = 1ull << 16;
    static constexpr uint64_t PICKABLE = Node::PICKABLE;   // bit 17
    static constexpr uint64_t TAKES_PRESS = 1ull << 18;    // presses can hit it; without it, it stops a press
    static constexpr uint64_t INPUT = Base::INPUT_ENABLED; // bit 19
    static constexpr uint64_t PICK_SKIP_CHILDREN = Node::NO_PICK_CHILDREN; // bit 20

    static constexpr uint64_t HOVER_ENTERED = 1ull << 21;
    static constexpr uint64_t HOVER_MOVED = 1ull << 22;
    static constexpr uint64_t HOVERING = 1ull << 23;
    static constexpr uint64_t HOVER_LEFT = 1ull << 24;
    static constexpr uint64_t HOVER_CANCELLED = 1ull << 25;
    static constexpr uint64_t FOCUSED = 1ull << 26;
    static constexpr uint64_t BLURRED = 1ull << 27;
    static constexpr uint64_t FOCUS_SPARE = 1ull << 28; // never set here; cleared with the focus group
    static constexpr uint64_t PRESSED = 1ull << 29;
    static constexpr uint64_t DRAGGED = 1ull << 30;
    static constexpr uint64_t HELD = 1ull << 31;
    static constexpr uint64_t RELEASED = 1ull << 32;
    static constexpr uint64_t PRESS_CANCELLED = 1ull << 33;
    static constexpr uint64_t TAPPED = 1ull << 34;
    static constexpr uint64_t LONG_PRESSED = 1ull << 35;
    // Set by the owner: the pick handler then sends no hover, no focus and blur, or no press group notifications.
    static constexpr uint64_t MUTE_HOVER = 1ull << 36;
    static constexpr uint64_t MUTE_FOCUS = 1ull << 37;
    static constexpr uint64_t MUTE_PRESS = 1ull << 38;

    static constexpr uint64_t HOVER_STATES = 0x1Full << 21;
    static constexpr uint64_t FOCUS_STATES = 0x7ull << 26;
    static constexpr uint64_t PRESS_STATES = 0x1Full << 29;

    explicit InteractableNode(Context* context);

    // Handles the first group of `bits` that has a bit set (hover, then focus, then press, then tap and long
    // press), and in it the first bit; the state is stored before the hook runs. False only for a drag, hold,
    // release or press cancel without a press in progress.
    bool handleEvent(uint32_t bits, PickContext& context) override;
    // Promotes entered or moved to hovering and pressed or dragged to held, or runs the while-hooks.
    void update() override;
    // Ends the one-frame states.
    void endFrame() override;

protected:
    virtual void onHoverEnter(PickContext&) {}
    virtual void onHoverMove(PickContext&) {}
    virtual void onHover(PickContext&) {}
    virtual void onHoverLeave(PickContext&) {}
    virtual void onHoverCancel(PickContext&) {}
    virtual void onFocus(PickContext&) {}
    virtual void onBlur(PickContext&) {}
    virtual void onPress(PickContext&) {}
    virtual void onDrag(PickContext&) {}
    virtual void onHold(PickContext&) {}
    virtual void onRelease(PickContext&) {}
    virtual void onPressCancel(PickContext&) {}
    virtual void onTap(PickContext&) {}
    virtual void onLongPress(PickContext&) {}
    // Each update that starts in HOVERING or HELD.
    virtual void whileHovering() {}
    virtual void whileHeld() {}
};

} // namespace Tulm
