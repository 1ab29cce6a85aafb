// A gizmo drag over three selected items: the followers keep their place relative to the target while it moves,
// and the drag is one history entry that undoes all three transforms.
#include "studio/editing/GizmoDragState.h"

#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DocumentTree;
using Tulm::Studio::GizmoDragState;
using Tulm::Studio::IntegrationUI::CommandContext;

namespace {

class GizmoDrag : public TreeFixture {
protected:
    // The command manager belongs to a single shared instance, so history would carry over from
    // one test to the next. It is emptied on both sides of each test.
    GizmoDrag() { manager().clear(); }
    ~GizmoDrag() override { manager().clear(); }
    static Tulm::Studio::CommandManager& manager() { return CommandContext::Instance().manager; }
    // Transforms and history counts are read after this, once the manager has worked through its
    // commands and the tree has had a frame.
    void flush() {
        manager().flush();
        frame();
    }
    // The fourth column of the world matrix is the translation.
    static double3 position(const Item* item) { return item->getWorldTransform()[3].xyz; }
    // Compares by distance, with room for rounding in the matrix products.
    static bool near(const double3& p, const double3& q) { return length(p - q) < 1e-9; }
};

TEST_F(GizmoDrag, ThreeItemsMoveTogetherAndUndoInOneStep) {
    Stage* stage = addStage(nullptr, "S");
    Layer* layer = addLayer(stage, LayerType::Object, "O");
    FakeModel* items[3];
    const double3 starts[3] = {{0, 0, 0}, {4, 0, 0}, {0, 0, -3}};
    for (int i = 0; i < 3; ++i) {
        items[i] = addItem<FakeModel>(layer, std::to_string(i));
    }
    frame();
    for (int i = 0; i < 3; ++i) {
        items[i]->setTransform(mat4::translation(starts[i]));
        project->selection().Add(items[i]);
    }
    frame();
    ASSERT_EQ(project->selection().selected().size(), 3u);

    GizmoDragState state;
    state.begin(items[0], items[0]->getWorldTransform(), project->selection());
    // The target is counted among the followers, so three selected items give three entries.
    ASSERT_EQ(state.followers().size(), 3u);
    const double3 move(1.0, 2.0, 0.5);
    const mat4 M = mat4::translation(move);
    // The gizmo moves its own target; every pivot setting carries a pure translation over to the followers.
    for (int pivot = 0; pivot < 3; ++pivot) {
        // The change is measured from the start of the drag and not added to the last one. Item 1
        // is at (4, 0, 0) + (1, 2, 0.5) = (5, 2, 0.5) after each pass, where adding up would put
        // it at (7, 6, 1.5) after the third.
        state.change(M, 1, pivot);
        EXPECT_TRUE(near(position(items[1]), starts[1] + move)) << pivot;
        EXPECT_TRUE(near(position(items[2]), starts[2] + move)) << pivot;
    }
    // Plays the gizmo's part: change() is checked only for items 1 and 2, and the target is placed
    // here before the drag ends.
    items[0]->setTransform(mat4::translation(starts[0] + move));
    const int32_t before = manager().history().count();
    // The end of the drag gets the target's final matrix as well as the change, so that the one
    // entry can cover the target together with its followers.
    state.end(manager(), mat4::translation(starts[0] + move), M, 1, 0);
    flush();
    EXPECT_EQ(manager().history().count(), before + 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(position(items[i]), starts[i] + move)) << i;
    }

    // A single undo has to bring back all three starting places, and a single redo all three moved
    // ones.
    manager().execute<Tulm::Studio::CommandUndo>();
    flush();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(position(items[i]), starts[i])) << i;
    }
    manager().execute<Tulm::Studio::CommandRedo>();
    flush();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(position(items[i]), starts[i] + move)) << i;
    }
}

TEST_F(GizmoDrag, RotationAboutEachOwnOriginKeepsThePositions) {
    Stage* stage = addStage(nullptr, "S");
    Layer* layer = addLayer(stage, LayerType::Object, "O");
    auto* target = addItem<FakeModel>(layer, "t");
    auto* follower = addItem<FakeModel>(layer, "f");
    frame();
    follower->setTransform(mat4::translation(double3(3, 0, 0)));
    project->selection().Add(target);
    project->selection().Add(follower);
    frame();
    GizmoDragState state;
    state.begin(target, target->getWorldTransform(), project->selection());
    // A quarter turn about y takes the x axis to -z.
    const mat4 turn = mat4::rotation(M_PI / 2, double3(0, 1, 0));
    // Pivot settings 1 and 2 turn every follower about its own origin.
    const mat4 own = state.followerWorld(state.followers()[1], turn, 2, 1);
    // Turned about the world origin instead, (3, 0, 0) would have landed at (0, 0, -3).
    EXPECT_TRUE(near(own[3].xyz, double3(3, 0, 0)));
    // The first column is the turned x axis, which shows that the rotation did reach the follower
    // and was not simply skipped.
    EXPECT_NEAR(own[0].z, -1.0, 1e-12);
}

TEST_F(GizmoDrag, AnEmptySelectionIssuesNothing) {
    GizmoDragState state;
    // Neither a target nor a selected item: begin() and end() both have to cope with an empty list
    // of followers.
    state.begin(nullptr, mat4(), project->selection());
    const int32_t before = manager().history().count();
    state.end(manager(), mat4(), mat4(), 1, 0);
    // Flushed before counting, so that a command still waiting in the manager would be seen.
    flush();
    EXPECT_EQ(manager().history().count(), before);
}

} // namespace
