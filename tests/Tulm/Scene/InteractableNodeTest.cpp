// Interaction states of interactable nodes across frames: each frame is end of frame, the frame's notification,
// then the update, as the frame driver runs them.
#include "Tulm/Scene/InteractableNode.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"

#include "SharedContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tulm::InteractableNode;
using Tulm::PickEvent;

// Each hook appends one word to `hooks`, so a test sees both which hooks ran and in what order.
// The two while-hooks only count, because they can run on every frame. The overrides do not call
// the base class.
class Recorder : public InteractableNode {
public:
    explicit Recorder(Tulm::Context* context) : InteractableNode(context) {}
    std::vector<std::string> hooks;
    int hovering = 0;
    int held = 0;

protected:
    void onHoverEnter(Tulm::PickContext&) override { hooks.push_back("enter"); }
    void onHoverMove(Tulm::PickContext&) override { hooks.push_back("move"); }
    void onHoverLeave(Tulm::PickContext&) override { hooks.push_back("leave"); }
    void onFocus(Tulm::PickContext&) override { hooks.push_back("focus"); }
    void onBlur(Tulm::PickContext&) override { hooks.push_back("blur"); }
    void onPress(Tulm::PickContext&) override { hooks.push_back("press"); }
    void onDrag(Tulm::PickContext&) override { hooks.push_back("drag"); }
    void onHold(Tulm::PickContext&) override { hooks.push_back("hold"); }
    void onRelease(Tulm::PickContext&) override { hooks.push_back("release"); }
    void onPressCancel(Tulm::PickContext&) override { hooks.push_back("cancel"); }
    void onTap(Tulm::PickContext&) override { hooks.push_back("tap"); }
    void onLongPress(Tulm::PickContext&) override { hooks.push_back("long"); }
    void whileHovering() override { ++hovering; }
    void whileHeld() override { ++held; }
};

// Flags also hold lasting bits such as PICKABLE, which a new node already has. Masking with this
// set leaves only the interaction states, so they can be compared with ==.
constexpr uint64_t STATES = InteractableNode::HOVER_STATES | InteractableNode::FOCUS_STATES |
                            InteractableNode::PRESS_STATES | InteractableNode::TAPPED |
                            InteractableNode::LONG_PRESSED;

// One frame: the notification (0: none), the states right after it and after the update, and the while-hooks
// run so far.
struct Frame {
    // With 0, `play` makes no handleEvent call in that frame, which is how a frame without a
    // notification is written.
    uint32_t bits;
    uint64_t afterEvent;
    uint64_t afterUpdate;
    // A running total since the first row, not a count for this frame: a row that repeats the
    // number of the row before says that the hook did not run.
    int hovering;
    int held;
};

// One node lives through all rows, so each row starts from the flags the previous row left. Rows
// cannot be reordered or removed without changing the expectations of those after them.
void play(const std::vector<Frame>& frames, const char* what) {
    Recorder node(sharedContext());
    Tulm::PickContext context;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        // This comes before the notification because it clears the states that last one frame.
        // HOVER_LEFT, for example, is still set after the update and is gone in the next frame,
        // even when that frame brings no notification.
        node.endFrame();
        if (f.bits) {
            EXPECT_TRUE(node.handleEvent(f.bits, context)) << what << " frame " << i;
        }
        EXPECT_EQ(node.flags & STATES, f.afterEvent) << what << " frame " << i << " after the notification";
        node.update();
        EXPECT_EQ(node.flags & STATES, f.afterUpdate) << what << " frame " << i << " after the update";
        EXPECT_EQ(node.hovering, f.hovering) << what << " frame " << i;
        EXPECT_EQ(node.held, f.held) << what << " frame " << i;
    }
}

} // namespace

TEST(InteractableNode, StartsPickableTakingPressesWithInput) {
    Recorder node(sharedContext());
    const uint64_t want = InteractableNode::PICKABLE | InteractableNode::TAKES_PRESS | InteractableNode::INPUT;
    EXPECT_EQ(node.flags & want, want);
    EXPECT_EQ(node.flags & STATES, 0u);
}

TEST(InteractableNode, HoverGroupPromotesAndClearsAcrossFrames) {
    using N = InteractableNode;
    // The first row sets HOVER_ENTERED, and the update turns it into HOVERING without counting.
    // Only a frame that reaches the update already in HOVERING counts, so the total goes 0, 0, 0,
    // 1, 2 and then stays at 2 once the pointer leaves.
    play({
             {PickEvent::HOVER_ENTER, N::HOVER_ENTERED, N::HOVERING, 0, 0},
             // A move every frame keeps the group at moved before the update: no while-hook.
             {PickEvent::HOVER_MOVE, N::HOVER_MOVED, N::HOVERING, 0, 0},
             {PickEvent::HOVER_MOVE, N::HOVER_MOVED, N::HOVERING, 0, 0},
             // No notification (the pointer left the screen): still hovering, the while-hook runs.
             {0, N::HOVERING, N::HOVERING, 1, 0},
             {0, N::HOVERING, N::HOVERING, 2, 0},
             {PickEvent::HOVER_LEAVE, N::HOVER_LEFT, N::HOVER_LEFT, 2, 0},
             {0, 0, 0, 2, 0},
         },
         "hover");
}

TEST(InteractableNode, PressGroupPromotesAndClearsAcrossFrames) {
    using N = InteractableNode;
    // A HOLD notification leaves the group at HELD before the update, so whileHeld runs and the
    // total goes from 1 to 2. DRAG puts the group at DRAGGED for that moment, so its frame adds
    // nothing, and the update returns it to HELD.
    play({
             {PickEvent::PRESS, N::PRESSED, N::HELD, 0, 0},
             {0, N::HELD, N::HELD, 0, 1},
             {PickEvent::DRAG, N::DRAGGED, N::HELD, 0, 1},
             {PickEvent::HOLD, N::HELD, N::HELD, 0, 2},
             {PickEvent::RELEASE, N::RELEASED, N::RELEASED, 0, 2},
             {0, 0, 0, 0, 2},
             // A press cancel ends a press the same way.
             {PickEvent::PRESS, N::PRESSED, N::HELD, 0, 2},
             {PickEvent::PRESS_CANCEL, N::PRESS_CANCELLED, N::PRESS_CANCELLED, 0, 2},
             {0, 0, 0, 0, 2},
         },
         "press");
}

TEST(InteractableNode, FocusTapAndLongPressStates) {
    using N = InteractableNode;
    // FOCUSED has no second form to be promoted to: it reads the same before and after the update
    // and stays until BLUR replaces it.
    play({
             {PickEvent::FOCUS, N::FOCUSED, N::FOCUSED, 0, 0},
             // Tap and long press add their bit to whatever is set, for one frame.
             {PickEvent::TAP, N::FOCUSED | N::TAPPED, N::FOCUSED | N::TAPPED, 0, 0},
             {PickEvent::LONG_PRESS, N::FOCUSED | N::LONG_PRESSED, N::FOCUSED | N::LONG_PRESSED, 0, 0},
             {0, N::FOCUSED, N::FOCUSED, 0, 0},
             {PickEvent::BLUR, N::BLURRED, N::BLURRED, 0, 0},
             {0, 0, 0, 0, 0},
         },
         "focus");
}

TEST(InteractableNode, APressNotificationWithoutAPressChangesNothing) {
    Recorder node(sharedContext());
    Tulm::PickContext context;
    // Hover and focus are set on purpose: the notifications below must be refused for want of a
    // press state, not because the node is idle.
    node.flags |= InteractableNode::FOCUSED | InteractableNode::HOVERING;
    const uint64_t before = node.flags;
    for (uint32_t bits : {PickEvent::DRAG, PickEvent::HOLD, PickEvent::RELEASE, PickEvent::PRESS_CANCEL}) {
        EXPECT_FALSE(node.handleEvent(bits, context)) << bits;
    }
    // The whole flag word is compared, without the STATES mask, so a refused notification may not
    // touch the lasting bits either.
    EXPECT_EQ(node.flags, before);
    EXPECT_TRUE(node.hooks.empty());
}

// The cases give the order of precedence: hover, focus, press, then tap and long press. Within a
// group it is move before leave, focus before blur and press before release, whatever order the
// bits are written in.
TEST(InteractableNode, OnlyTheFirstGroupOfABitSetIsHandled) {
    struct Case {
        uint32_t bits;
        const char* hook;
        uint64_t state;
    };
    const Case cases[] = {
        {PickEvent::HOVER_ENTER | PickEvent::FOCUS | PickEvent::PRESS | PickEvent::TAP, "enter",
         InteractableNode::HOVER_ENTERED},
        {PickEvent::HOVER_MOVE | PickEvent::HOVER_LEAVE, "move", InteractableNode::HOVER_MOVED},
        {PickEvent::BLUR | PickEvent::FOCUS | PickEvent::TAP, "focus", InteractableNode::FOCUSED},
        {PickEvent::PRESS | PickEvent::RELEASE | PickEvent::TAP, "press", InteractableNode::PRESSED},
        {PickEvent::TAP | PickEvent::LONG_PRESS, "tap", InteractableNode::TAPPED},
    };
    for (const Case& c : cases) {
        // A new node for each case, since hooks and states left by one case would show up in the
        // next.
        Recorder node(sharedContext());
        Tulm::PickContext context;
        EXPECT_TRUE(node.handleEvent(c.bits, context));
        // The expected list has exactly one entry, so a second hook run for another bit of the set
        // fails here too.
        EXPECT_EQ(node.hooks, std::vector<std::string>{c.hook}) << c.bits;
        EXPECT_EQ(node.flags & STATES, c.state) << c.bits;
    }
}
