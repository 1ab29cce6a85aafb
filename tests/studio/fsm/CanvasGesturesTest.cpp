// The machine's canvas view on a headless UI with the editor's command recorder: links made, dropped and
// reconnected, node moves, the pins a state shows, and the undo of each.
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/VisualFSM/EditRecorder.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPool.h"
#include "studio/commands/ControlCommands.h"
#include "studio/fsm/CommandRecorder.h"

#include <gtest/gtest.h>

using namespace Tulm::VisualFSM;

namespace {

class CanvasGestures : public ::testing::Test {
protected:
    CanvasGestures() : manager(&pool, 32), recorder(manager) {
        pool.grow();
        fsm = project.createFSM("m", Uuid{}, -1);
        for (int32_t id : {101, 102, 103}) {
            State* state = fsm->addState("s" + std::to_string(id), Uuid{}, id, nullptr);
            state->position = {float(200 * (id - 101)), float(40 * (id - 101))};
        }
        fsm->incremental = 103;
        fsm->editorFlags |= Component::PlaceNodes;
        editor.makeCurrent();
        EditRecorder::install(&recorder);
        // The first frame places the nodes; the view is then put back, so grid and screen differ by the origin.
        ui.frames(2, body());
        editor.setZoom(1.0f);
        editor.setPanning(ImVec2(20, 20));
        ui.frame(body());
    }
    ~CanvasGestures() override {
        EditRecorder::install(nullptr);
        manager.clear();
    }

    std::function<void()> body() {
        return HeadlessUI::inWindow("canvas", ImVec2(780, 560), [this] { fsm->renderNode(); });
    }
    ImVec2 pin(int32_t state, int32_t index) {
        ImVec2 at(-1, -1);
        EXPECT_TRUE(editor.pinScreenPosition(pinId(state, index), at)) << state << ":" << index;
        return at;
    }
    void flush() { manager.flush(); }
    void undo() {
        manager.execute<Tulm::Studio::CommandUndo>();
        manager.flush();
    }
    void redo() {
        manager.execute<Tulm::Studio::CommandRedo>();
        manager.flush();
    }
    Transition* join(int32_t from, int32_t pinIndex, int32_t to) {
        int32_t id = 0;
        fsm->takeNextId(id);
        return fsm->addTransition("on_tapped", Uuid{}, id, Link{from, pinIndex, to, Link::kInputPin}, nullptr);
    }

    HeadlessUI ui;
    Tulm::Studio::CommandPool pool;
    Tulm::Studio::CommandManager manager;
    CommandRecorder recorder;
    FSMProject project;
    FSM* fsm = nullptr;
    NodeEditor editor;
};

} // namespace

TEST_F(CanvasGestures, ANewLinkAddsOneTransitionAndUndoRemovesIt) {
    ui.drag(pin(101, 0), pin(102, Link::kInputPin), 4, body());
    Transition* made = fsm->findTransition(101, 102);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 104);
    EXPECT_TRUE(made->name.empty());
    EXPECT_TRUE(made->isInvalid()); // no trigger yet: drawn red
    flush();
    EXPECT_EQ(manager.history().count(), 1);

    // A second link between the same two states is refused, whichever pins it uses.
    ui.frame(body());
    ui.drag(pin(101, 1), pin(102, Link::kInputPin), 4, body());
    EXPECT_EQ(fsm->transitions.size(), 1u);
    flush();
    EXPECT_EQ(manager.history().count(), 1);

    // From an input pin to another state's output: the link runs from that output.
    ui.frame(body());
    ui.drag(pin(101, Link::kInputPin), pin(103, 0), 4, body());
    EXPECT_NE(fsm->findTransition(103, 101), nullptr);
    flush();
    undo();
    undo();
    EXPECT_TRUE(fsm->transitions.empty());
    EXPECT_TRUE(made->editorFlags & Component::Removed);
    redo();
    EXPECT_EQ(fsm->findTransition(101, 102), made);
}

TEST_F(CanvasGestures, ALinkDroppedOnNothingGoesAndOnAnotherInputMoves) {
    Transition* t = join(101, 0, 102);
    ui.frame(body());
    // Dropped on another state's input pin: reconnected.
    ui.drag(pin(101, 0), pin(103, Link::kInputPin), 4, body());
    flush();
    EXPECT_EQ(t->link.nextState, 103);
    EXPECT_EQ(fsm->findTransition(101, 103), t);
    EXPECT_FALSE(t->editorFlags & Component::LinkDragged);

    // Onto an input of a state already joined from this one: refused.
    Transition* other = join(101, 1, 102);
    ui.frame(body());
    ui.drag(pin(101, 0), pin(102, Link::kInputPin), 4, body());
    flush();
    EXPECT_EQ(t->link.nextState, 103);
    EXPECT_EQ(fsm->findTransition(101, 102), other);

    // Onto empty canvas: removed, undoably.
    ui.frame(body());
    ui.drag(pin(101, 0), ImVec2(700, 520), 4, body());
    EXPECT_EQ(fsm->findTransition(101, 103), t); // the removal waits for the flush
    flush();
    EXPECT_EQ(fsm->findTransition(101, 103), nullptr);
    EXPECT_TRUE(t->editorFlags & Component::Removed);
    undo();
    EXPECT_EQ(fsm->findTransition(101, 103), t);
    undo();
    EXPECT_EQ(fsm->findTransition(101, 102), t);
}

TEST_F(CanvasGestures, ANodeMoveIsOneCommandOnRelease) {
    State* state = fsm->findState(102);
    const filament::math::float2 before = state->position;
    ImVec2 title = editor.gridToScreen(ImVec2(before.x + 40, before.y + 6));
    ui.drag(title, title + ImVec2(30, 15), 5, body());
    flush();
    EXPECT_EQ(state->position, before + filament::math::float2(30, 15));
    EXPECT_EQ(manager.history().count(), 1);
    // A click without a move records nothing.
    title = editor.gridToScreen(ImVec2(state->position.x + 40, state->position.y + 6));
    ui.click(title, body());
    flush();
    EXPECT_EQ(manager.history().count(), 1);
    undo();
    EXPECT_EQ(state->position, before);
    ui.frame(body());
    filament::math::float2 shown;
    ASSERT_TRUE(editor.nodeGridPosition(102, shown));
    EXPECT_EQ(shown, before);
}

TEST_F(CanvasGestures, ANodeMoveIsOneCommandWhereverThePointerIsLetGo) {
    State* state = fsm->findState(102);
    const filament::math::float2 before = state->position;
    // Each drag is pressed on the title bar (the pointer's way there read in the same frame), moved by `move` in
    // one frame and let go after a move `after` further on, read with the release (a fast drag seen by slow
    // frames): the node ends under the pointer, far past the place the canvas last saw it at.
    const struct {
        ImVec2 move;
        ImVec2 after;
    } cases[] = {
        {{260, 180}, {0, 0}},
        {{-90, 120}, {300, 40}},
        {{5, 3}, {-200, -150}},
    };
    filament::math::float2 expected = before;
    int steps = 0;
    for (const auto& c : cases) {
        const ImVec2 title = editor.gridToScreen(ImVec2(state->position.x + 40, state->position.y + 6));
        ui.mouse(title, true);
        ui.frame(body());
        ui.mouse(title + c.move, true);
        ui.frame(body());
        ui.mouse(title + c.move + c.after, false);
        ui.frame(body());
        flush();
        expected += filament::math::float2(c.move.x + c.after.x, c.move.y + c.after.y);
        EXPECT_EQ(state->position, expected) << "moved by " << c.move.x << ", " << c.move.y;
        EXPECT_EQ(manager.history().count(), ++steps);
        ui.frame(body());
    }
    // One undo a drag, the canvas following.
    for (int i = 0; i < steps; ++i) {
        undo();
    }
    EXPECT_EQ(state->position, before);
    ui.frame(body());
    filament::math::float2 shown;
    ASSERT_TRUE(editor.nodeGridPosition(102, shown));
    EXPECT_EQ(shown, before);
}

TEST_F(CanvasGestures, NodesDraggedTogetherMoveInOneCommand) {
    State* first = fsm->findState(101);
    State* second = fsm->findState(102);
    const filament::math::float2 a = first->position;
    const filament::math::float2 b = second->position;
    // A box over both, then a fast drag of one of them let go off both.
    ui.drag(editor.gridToScreen(ImVec2(-15, -15)), editor.gridToScreen(ImVec2(260, 60)), 3, body());
    ASSERT_EQ(editor.selectedNodes().size(), 2u);
    const ImVec2 title = editor.gridToScreen(ImVec2(b.x + 40, b.y + 6));
    ui.drag(title, title + ImVec2(120, 300), 1, body());
    flush();
    EXPECT_EQ(first->position, a + filament::math::float2(120, 300));
    EXPECT_EQ(second->position, b + filament::math::float2(120, 300));
    EXPECT_EQ(fsm->findState(103)->position, filament::math::float2(400, 80));
    EXPECT_EQ(manager.history().count(), 1);
    undo();
    EXPECT_EQ(first->position, a);
    EXPECT_EQ(second->position, b);
    redo();
    EXPECT_EQ(second->position, b + filament::math::float2(120, 300));
}

TEST_F(CanvasGestures, AStateShowsAPinPerOutgoingTransitionAndOneFree) {
    join(101, 0, 102);
    join(101, 2, 103);
    join(102, 0, 101); // incoming to 101: no output pin of 101
    ui.frame(body());
    ImVec2 at;
    for (int32_t index : {0, 2, 3}) {
        EXPECT_TRUE(editor.pinScreenPosition(pinId(101, index), at)) << index;
    }
    EXPECT_FALSE(editor.pinScreenPosition(pinId(101, 1), at));
    EXPECT_FALSE(editor.pinScreenPosition(pinId(101, 4), at));
    // A state without outgoing transitions has the free pin 0.
    EXPECT_TRUE(editor.pinScreenPosition(pinId(103, 0), at));
}

TEST_F(CanvasGestures, TheCanvasSelectionBecomesTheProjects) {
    Transition* t = join(101, 0, 102);
    ui.frame(body());
    const ImVec2 from = editor.gridToScreen(ImVec2(-15, -15));
    const ImVec2 to = editor.gridToScreen(ImVec2(260, 100));
    ui.drag(from, to, 4, body());
    EXPECT_TRUE(project.selection.contains(fsm->findState(101)));
    EXPECT_TRUE(project.selection.contains(fsm->findState(102)));
    EXPECT_TRUE(project.selection.contains(t));
    EXPECT_FALSE(project.selection.contains(fsm->findState(103)));
}
