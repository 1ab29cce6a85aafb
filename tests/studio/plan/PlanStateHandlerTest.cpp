// The editor's plan state handler over the engine's input state: the tool flags, the modifiers (Ctrl is the
// command modifier on Linux), Space, and a request that lives for one plan update.
#include "PlanFixture.h"

#include "Tulm/Plan/StateHandler.h"

using namespace PlanTests;

namespace {

class PlanStateFlags : public PlanFixture {
protected:
    Tulm::Plan::StateHandler& state() { return *plan->stateHandler; }
};

} // namespace

TEST_F(PlanStateFlags, ToolsModifiersAndSpace) {
    struct Case {
        int32_t tool;
        uint16_t modifiers;
        bool space;
        bool shift, command, alt, rectSelecting, suspended;
    } cases[] = {
        {0, 0, true, false, false, false, true, false},  // Space in navigation: rubber band
        {2, 0, true, false, false, false, false, true},  // Space while drawing: the camera's
        {0, 0x20, false, true, false, false, false, false},
        {0, 0x200, false, true, false, false, false, false}, // either Shift key
        {0, 0x08, false, false, true, false, false, false},  // Ctrl is the command modifier
        {0, 0x80, false, false, true, false, false, false},
        {0, 0x400, false, false, false, false, false, false}, // Super is not
        {0, 0x10, false, false, false, true, false, false},
        {0, 0x100, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        global->interactionMode = c.tool;
        hold(c.modifiers, c.space);
        state().update();
        EXPECT_EQ(state().shiftHeld, c.shift) << c.modifiers;
        EXPECT_EQ(state().commandHeld, c.command) << c.modifiers;
        EXPECT_EQ(state().altHeld, c.alt) << c.modifiers;
        EXPECT_EQ(state().rectSelecting, c.rectSelecting) << c.tool << (c.space ? " space" : "");
        EXPECT_EQ(state().suspended, c.suspended) << c.tool << (c.space ? " space" : "");
    }
    hold(0);

    // The tool flags: stamping is a drawing tool of no flag of its own; labeling and link raise none.
    struct Tool {
        int32_t tool;
        bool navigation, shape, rectangle, ellipse, graph, drawing, shapeEditing, poi;
    } tools[] = {
        {0, true, false, false, false, false, false, false, false},
        {1, false, true, false, false, false, true, false, false},
        {2, false, false, true, false, false, true, false, false},
        {3, false, false, false, true, false, true, false, false},
        {4, false, false, false, false, false, true, false, false},
        {5, false, false, false, false, true, true, false, false},
        {6, false, false, false, false, false, false, true, false},
        {7, false, false, false, false, false, false, false, true},
        {8, false, false, false, false, false, false, false, false},
        {9, false, false, false, false, false, false, false, false},
    };
    for (const Tool& t : tools) {
        global->interactionMode = t.tool;
        state().update();
        const Tulm::Plan::StateHandler& s = state();
        EXPECT_EQ(s.navigationTool, t.navigation) << t.tool;
        EXPECT_EQ(s.shapeTool, t.shape) << t.tool;
        EXPECT_EQ(s.rectangleTool, t.rectangle) << t.tool;
        EXPECT_EQ(s.ellipseTool, t.ellipse) << t.tool;
        EXPECT_EQ(s.graphTool, t.graph) << t.tool;
        EXPECT_EQ(s.drawingTool, t.drawing) << t.tool;
        EXPECT_EQ(s.shapeEditingTool && s.shapeEditingTool2, t.shapeEditing) << t.tool;
        EXPECT_EQ(s.poiTool && s.poiTool2, t.poi) << t.tool;
    }
    global->interactionMode = 0;
}

TEST_F(PlanStateFlags, ARequestLastsOneUpdate) {
    global->interactionMode = 1;
    state().requests |= Tulm::Plan::StateHandler::CONFIRM;
    step();
    EXPECT_TRUE(state().confirmRequested) << "published by the update that saw it";
    EXPECT_EQ(state().requests, 0u) << "and cleared after it";
    step();
    EXPECT_FALSE(state().confirmRequested);
    state().requests |= Tulm::Plan::StateHandler::CANCEL;
    step();
    EXPECT_TRUE(state().cancelRequested);
    EXPECT_FALSE(state().confirmRequested);
    global->interactionMode = 0;
}
