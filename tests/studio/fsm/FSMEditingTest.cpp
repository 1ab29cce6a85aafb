// The state-machine editor's commands and composite edits on a manager over a pool of its own, with a canvas that
// holds node positions as the real one does.
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/NodeCanvas.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPool.h"
#include "studio/commands/ControlCommands.h"
#include "studio/fsm/CommandFSMAddOrRemove.h"
#include "studio/fsm/CommandFSMSetCurrent.h"
#include "studio/fsm/CommandStateUpdatePosition.h"
#include "studio/fsm/CommandTransitionAddOrRemove.h"
#include "studio/fsm/CommandTransitionReconnect.h"
#include "studio/fsm/FSMEditing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tulm::VisualFSM;
using Tulm::Studio::CommandFacing;
using filament::math::float2;

namespace {

// A map stands in for the drawn canvas: looking up an unknown node returns false and leaves the
// output untouched, while setting a position creates or overwrites the entry. The fields are
// public so that a test can play the user's part directly, dragging a node by writing to `nodes`
// or moving the pointer through `mouse` and `inside`.
class FakeCanvas : public NodeCanvas {
public:
    const FSM* shownFSM() const override { return shown; }
    bool nodeGridPosition(int32_t node, float2& position) const override {
        const auto found = nodes.find(node);
        if (found == nodes.end()) {
            return false;
        }
        position = found->second;
        return true;
    }
    void setNodeGridPosition(int32_t node, float2 position) override { nodes[node] = position; }
    bool mouseInside() const override { return inside; }
    float2 mouseGridPosition() const override { return mouse; }

    const FSM* shown = nullptr;
    std::map<int32_t, float2> nodes;
    bool inside = true;
    float2 mouse{0, 0};
};

// Links leave from output pin 0, so a state joined through this helper should have one outgoing
// transition at most.
Link link(int32_t from, int32_t to) {
    return Link{from, 0, to, Link::kInputPin};
}

class FSMEditing : public ::testing::Test {
protected:
    // The canvas is installed as the current one because the edits under test are not handed it;
    // they reach it through NodeCanvas.
    FSMEditing() : manager(&pool, 32) {
        pool.grow();
        fsm = project.createFSM("m", Uuid{}, -1);
        canvas.shown = fsm;
        NodeCanvas::setCurrent(&canvas);
    }
    // Members are destroyed in reverse order, so the project goes before the manager. Clearing
    // here drops the commands while the states and transitions they point to still exist, and
    // uninstalling keeps the global pointer from outliving `canvas`.
    ~FSMEditing() override {
        NodeCanvas::setCurrent(nullptr);
        manager.clear();
    }

    // States 101, 102, ... in order, each at (10 * id, 0) on the canvas too.
    std::vector<State*> addStates(int count) {
        std::vector<State*> made;
        for (int i = 0; i < count; ++i) {
            int32_t id = 0;
            fsm->takeNextId(id);
            State* state = fsm->addState("s" + std::to_string(id), Uuid{}, id, nullptr);
            state->position = {float(10 * id), 0};
            canvas.nodes[id] = state->position;
            made.push_back(state);
        }
        return made;
    }
    // Goes straight to the machine, so the history has no step for it. Ids come from the counter
    // that states use too: after states 101 to 103 the first transition is 104.
    Transition* join(State* from, State* to) {
        int32_t id = 0;
        fsm->takeNextId(id);
        return fsm->addTransition("on_tapped", Uuid{}, id, link(from->id, to->id), nullptr);
    }
    // Undo is itself a queued command, so it takes effect only in the flush.
    void undo() {
        manager.execute<Tulm::Studio::CommandUndo>();
        manager.flush();
    }
    void redo() {
        manager.execute<Tulm::Studio::CommandRedo>();
        manager.flush();
    }
    std::string order() const {
        std::string text;
        for (const State* state : fsm->states) {
            text += (text.empty() ? "" : " ") + state->name;
        }
        return text;
    }
    // Every index of the machine, as text: states, links, each state's set, the transitions by id.
    std::string indexes() const {
        std::string text = order() + " |";
        // Prints the ends from the map's key, not from the transition's own link, so an entry left
        // under an old key shows up in the comparison.
        for (const auto& [l, t] : fsm->transitions) {
            text += " " + std::to_string(l.prevState) + ">" + std::to_string(l.nextState) + "=" + std::to_string(t->id);
        }
        for (const State* state : fsm->states) {
            text += " |" + std::to_string(state->id) + ":";
            for (const Transition* t : state->connected) {
                text += " " + std::to_string(t->id);
            }
        }
        text += " | ids:";
        // Copied into an ordered map so the text does not depend on the iteration order of `ids`.
        std::map<int32_t, const Component*> sorted(fsm->ids.begin(), fsm->ids.end());
        for (const auto& [id, component] : sorted) {
            text += " " + std::to_string(id);
        }
        return text;
    }

    // Declared before the manager, which takes its address: it is constructed first and destroyed
    // last.
    Tulm::Studio::CommandPool pool;
    Tulm::Studio::CommandManager manager;
    FSMProject project;
    FSM* fsm = nullptr;
    FakeCanvas canvas;
};

} // namespace

TEST_F(FSMEditing, AddedStateComesBackToItsPlaceAndItsNodesLastPosition) {
    addStates(2);
    canvas.inside = false;
    EXPECT_EQ(addStateAtCursor(manager, fsm, "(new state)"), nullptr);
    canvas.inside = true;
    canvas.shown = nullptr; // the canvas shows another machine
    EXPECT_EQ(addStateAtCursor(manager, fsm, "(new state)"), nullptr);
    canvas.shown = fsm;
    canvas.mouse = {40, 50};
    State* added = addStateAtCursor(manager, fsm, "(new state)");
    ASSERT_NE(added, nullptr);
    // The two refused attempts used up no id: after 101 and 102 the next is still 103.
    EXPECT_EQ(added->id, 103);
    EXPECT_EQ(added->position, float2(40, 50));
    EXPECT_EQ(canvas.nodes[103], float2(40, 50));
    manager.flush();
    EXPECT_TRUE(manager.canUndo());
    EXPECT_EQ(order(), "s101 s102 (new state)");

    canvas.nodes[103] = {70, 80}; // dragged, not yet recorded
    undo();
    EXPECT_EQ(order(), "s101 s102");
    EXPECT_EQ(added->fsm, nullptr);
    EXPECT_TRUE(added->editorFlags & Component::Removed);
    EXPECT_EQ(fsm->find(103), added); // still found by id while removed

    // With the node's entry gone, the position expected after the redo can only come from what the
    // undo saved, (70, 80), not from a leftover in the canvas or the original (40, 50).
    canvas.nodes.erase(103);
    redo();
    EXPECT_EQ(order(), "s101 s102 (new state)");
    EXPECT_EQ(added->fsm, fsm);
    EXPECT_FALSE(added->editorFlags & Component::Removed);
    EXPECT_EQ(canvas.nodes[103], float2(70, 80));
    EXPECT_EQ(manager.groupDepth(), 0);
}

// The ring is 101 to 102 (id 104), 102 to 103 (id 105) and 103 to 101 (id 106). Deleting 102 must
// take 104 and 105 and leave 106.
TEST_F(FSMEditing, DeletingAStateTakesItsTransitionsInOneStep) {
    std::vector<State*> s = addStates(3);
    Transition* ab = join(s[0], s[1]);
    join(s[1], s[2]);
    Transition* ca = join(s[2], s[0]);
    fsm->initialState = s[0];
    const std::string before = indexes();

    project.selection.insert(s[1]);
    project.selection.insert(ab); // selected with one of its ends: removed once
    deleteSelection(manager, &project);
    EXPECT_TRUE(project.selection.empty());
    EXPECT_EQ(indexes(), before); // nothing happens before the flush
    manager.flush();
    // The ids of the removed transitions, 104 and 105, are gone, but 102 stays listed, since a
    // removed state can still be found by id.
    EXPECT_EQ(indexes(), "s101 s103 | 103>101=106 |101: 106 |103: 106 | ids: 101 102 103 106");
    EXPECT_EQ(fsm->findTransition(101, 102), nullptr);
    EXPECT_EQ(manager.history().count(), 1);
    EXPECT_EQ(manager.groupDepth(), 0);
    EXPECT_EQ(ca->fsm, fsm);

    undo();
    EXPECT_EQ(indexes(), before);
    EXPECT_EQ(ab->fsm, fsm);
    EXPECT_FALSE(ab->editorFlags & Component::Removed);
    // A second round trip shows that the redo leaves the commands able to restore everything
    // again.
    redo();
    undo();
    EXPECT_EQ(indexes(), before);

    // An empty selection queues nothing.
    deleteSelection(manager, &project);
    manager.flush();
    // The deletion is undone at this point and still counted: the count includes steps that could
    // be redone.
    EXPECT_EQ(manager.history().count(), 1);
}

// The rows agree on one rule: the nearest earlier state that stays becomes initial, or, with none
// earlier, the nearest later one. Deleting 0 and 1 of three gives 2; deleting 2 and 1 gives 0.
TEST_F(FSMEditing, TheInitialStatePassesOnlyToAStateThatStays) {
    const struct {
        const char* what;
        int initial;
        std::vector<int> deleted;
        int expected; // index of the new initial state; -1 keeps the deleted one
    } cases[] = {
        {"first of three", 0, {0}, 1},
        {"third of three", 2, {2}, 1},
        {"middle of three", 1, {1}, 0},
        {"first with its successor", 0, {0, 1}, 2},
        {"last with its predecessor", 2, {2, 1}, 0},
        {"all of them", 1, {0, 1, 2}, -2},
        {"a state that is not initial", 0, {2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FSM* machine = project.createFSM(c.what, Uuid{}, -1);
        // `addStates` and `order` work on the fixture's `fsm`, so it is pointed at this case's
        // machine. Each new machine numbers its states from 101 again.
        fsm = machine;
        canvas.shown = machine;
        std::vector<State*> s = addStates(3);
        machine->initialState = s[size_t(c.initial)];
        for (int i : c.deleted) {
            project.selection.insert(s[size_t(i)]);
        }
        deleteSelection(manager, &project);
        manager.flush();
        EXPECT_EQ(manager.groupDepth(), 0);
        // Any negative value, such as the -2 of the last row, means that the initial state is
        // unchanged although it was deleted.
        const State* expected = c.expected >= 0 ? s[size_t(c.expected)] : s[size_t(c.initial)];
        EXPECT_EQ(machine->initialState, expected);
        if (c.expected >= 0) {
            EXPECT_EQ(machine->initialState->fsm, machine); // never a removed state
        }
        undo();
        EXPECT_EQ(machine->initialState, s[size_t(c.initial)]);
        EXPECT_EQ(order(), "s101 s102 s103");
    }
}

// With no other state to take over, `initialState` goes on pointing at the removed one, so the
// undo needs only to put it back in the list.
TEST_F(FSMEditing, RemovingTheOnlyStateKeepsItInitial) {
    State* only = addStates(1)[0];
    fsm->initialState = only;
    removeState(manager, only);
    manager.flush();
    EXPECT_TRUE(fsm->states.empty());
    EXPECT_EQ(fsm->initialState, only);
    undo();
    EXPECT_EQ(order(), "s101");
    // Removing a state that is no longer in its machine does nothing.
    redo();
    removeState(manager, only);
    manager.flush();
    EXPECT_EQ(manager.history().count(), 1);
}

TEST_F(FSMEditing, ReconnectAndLinkCommandsKeepEveryIndex) {
    std::vector<State*> s = addStates(3);
    Transition* t = join(s[0], s[1]);
    const std::string before = indexes();
    // Only the input end changes. Transition 104 must move from the set of 102 to that of 103 and
    // get a new key in the map, while output pin 0 of 101 keeps it.
    const Link next{101, 0, 103, Link::kInputPin};
    manager.execute<CommandTransitionReconnect>(fsm, t, t->link, next);
    manager.flush();
    EXPECT_EQ(indexes(), "s101 s102 s103 | 101>103=104 |101: 104 |102: |103: 104 | ids: 101 102 103 104");
    undo();
    EXPECT_EQ(indexes(), before);
    EXPECT_EQ(fsm->findTransitionAtOutput(101, 0), t);

    // A new link, as the canvas makes it: added first, recorded as done.
    Transition* made = join(s[1], s[2]);
    manager.push<CommandTransitionAddOrRemove<CommandFacing::Add>>(fsm, made);
    manager.flush();
    undo();
    // Equality with the earlier text also means that the new transition's id, 105, has left `ids`.
    EXPECT_EQ(indexes(), before);
    EXPECT_TRUE(made->editorFlags & Component::Removed);
    redo();
    EXPECT_EQ(fsm->findTransition(102, 103), made);
    EXPECT_EQ(made->fsm, fsm);
}

TEST_F(FSMEditing, NodeMovesAndMachineCommandsUndo) {
    State* state = addStates(1)[0];
    manager.execute<CommandStateUpdatePosition>(state, state->position, float2(5, 6));
    manager.flush();
    EXPECT_EQ(state->position, float2(5, 6));
    EXPECT_EQ(canvas.nodes[state->id], float2(5, 6));
    undo();
    // State 101 was placed at 10 * 101 = 1010.
    EXPECT_EQ(state->position, float2(1010, 0));
    EXPECT_EQ(canvas.nodes[state->id], float2(1010, 0));

    FSM* other = project.createFSM("other", Uuid{}, -1);
    project.current = fsm;
    {
        // The block ends the group before the flush, so one undo reverts both commands. The
        // current machine is switched first, so `current` is not left on the machine being
        // removed.
        Tulm::Studio::CommandGroup group(manager, nullptr, nullptr);
        manager.execute<CommandFSMSetCurrent>(&project, fsm, other);
        manager.execute<CommandFSMAddOrRemove<CommandFacing::Remove>>(&project, fsm);
    }
    manager.flush();
    EXPECT_EQ(project.current, other);
    EXPECT_EQ(project.findFSM(fsm->uuid), nullptr);
    EXPECT_EQ(project.names.count("m"), 0u);
    EXPECT_EQ(fsm->project, nullptr);
    undo();
    EXPECT_EQ(project.current, fsm);
    EXPECT_EQ(project.findFSM(fsm->uuid), fsm);
    EXPECT_EQ(project.names.count("m"), 1u);
    EXPECT_EQ(fsm->project, &project);
}

// The editor's manager is the one registered under this key and a different object from the
// context's own `manager`.
TEST(FSMEditingManager, IsTheCommandContextsVisualFSMManager) {
    auto& context = Tulm::Studio::IntegrationUI::CommandContext::Instance();
    EXPECT_EQ(&commandManager(), context.get("VisualFSM"));
    EXPECT_NE(&commandManager(), &context.manager);
}
