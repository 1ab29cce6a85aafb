/*
 * Runs the interaction states of a pickable node as exclusive groups of flag bits: one state for
 * hover, one for focus, one for press, with tap and long press beside them. Events replace a
 * group's state and call its hook, updates turn a fresh state into its lasting form, and the
 * frame's end drops the states that finish an interaction. A press thus goes from PRESSED to HELD
 * at the next update, to RELEASED on its event, and to no state after endFrame.
 */
#include "Tulm/Scene/InteractableNode.h"

#include "Tulm/Scene/PickEvent.h"

namespace Tulm {

InteractableNode::InteractableNode(Context* context) : Node(context) {
    flags |= PICKABLE | TAKES_PRESS | INPUT;
}

bool InteractableNode::handleEvent(uint32_t bits, PickContext& context) {
    if (bits & PickEvent::HOVER_GROUP) {
        // The whole group is cleared first, so a move while HOVERING replaces that state and the
        // next update has to promote it again.
        flags &= ~HOVER_STATES;
        if (bits & PickEvent::HOVER_ENTER) {
            flags |= HOVER_ENTERED;
            onHoverEnter(context);
        } else if (bits & PickEvent::HOVER_MOVE) {
            flags |= HOVER_MOVED;
            onHoverMove(context);
        } else if (bits & PickEvent::HOVER) {
            flags |= HOVERING;
            onHover(context);
        } else if (bits & PickEvent::HOVER_LEAVE) {
            flags |= HOVER_LEFT;
            onHoverLeave(context);
        } else {
            flags |= HOVER_CANCELLED;
            onHoverCancel(context);
        }
        return true;
    }
    if (bits & PickEvent::FOCUS_GROUP) {
        flags &= ~FOCUS_STATES;
        if (bits & PickEvent::FOCUS) {
            flags |= FOCUSED;
            onFocus(context);
        } else {
            flags |= BLURRED;
            onBlur(context);
        }
        return true;
    }
    if (bits & PickEvent::PRESS_GROUP) {
        if (bits & PickEvent::PRESS) {
            flags = (flags & ~PRESS_STATES) | PRESSED;
            onPress(context);
            return true;
        }
        if (!(flags & PRESS_STATES)) {
            return false;
        }
        flags &= ~PRESS_STATES;
        if (bits & PickEvent::DRAG) {
            flags |= DRAGGED;
            onDrag(context);
        } else if (bits & PickEvent::HOLD) {
            flags |= HELD;
            onHold(context);
        } else if (bits & PickEvent::RELEASE) {
            flags |= RELEASED;
            onRelease(context);
        } else {
            flags |= PRESS_CANCELLED;
            onPressCancel(context);
        }
        return true;
    }
    if (bits & PickEvent::TAP) {
        flags |= TAPPED;
        onTap(context);
    } else if (bits & PickEvent::LONG_PRESS) {
        flags |= LONG_PRESSED;
        onLongPress(context);
    }
    return true;
}

void InteractableNode::update() {
    if (flags & HOVERING) {
        // One update either runs the hook or promotes, never both: after an enter, the first
        // update sets HOVERING and the second is the first to call whileHovering.
        whileHovering();
    } else if (flags & (HOVER_ENTERED | HOVER_MOVED)) {
        flags = (flags & ~HOVER_STATES) | HOVERING;
    }
    if (flags & HELD) {
        whileHeld();
    } else if (flags & (PRESSED | DRAGGED)) {
        flags = (flags & ~PRESS_STATES) | HELD;
    }
}

void InteractableNode::endFrame() {
    Node::endFrame();
    if (flags & (HOVER_LEFT | HOVER_CANCELLED)) {
        flags &= ~HOVER_STATES;
    }
    // FOCUSED outlasts the frame and needs no promotion; it stays until a blur replaces it.
    if (flags & (BLURRED | FOCUS_SPARE)) {
        flags &= ~FOCUS_STATES;
    }
    if (flags & (RELEASED | PRESS_CANCELLED)) {
        flags &= ~PRESS_STATES;
    }
    flags &= ~(TAPPED | LONG_PRESSED);
}

} // namespace Tulm
