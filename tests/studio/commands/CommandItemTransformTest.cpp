/*
 * Covers the commands that change an item's transform, shift it, or move it to another layer.
 * Merge sessions are opened and closed by queued control commands, and the edits between them fold
 * into one history entry per item. The move tests check both layers' orders and the item's own
 * layer after the move and after undo, and that moving a whole selection counts as one step.
 */
#include "studio/commands/CommandItemTransform.h"

#include "studio/commands/CommandItemMove.h"
#include "studio/commands/CommandItemTranslate.h"
#include "studio/commands/ItemActionMoveSelectedTo.h"

#include "CommandFixture.h"

using namespace CommandTests;
using Tulm::Studio::CommandCloseMergeSession;
using Tulm::Studio::CommandOpenMergeSession;

namespace {

class TransformCommands : public CommandFixture {
protected:
    void openSession() { manager.execute<CommandOpenMergeSession>(); }
    void closeSession() { manager.push<CommandCloseMergeSession>(); }
    // The translation part of the matrix, which is the vector at index 3.
    static double3 at(const Item* item) { return item->getTransform()[3].xyz; }
};

} // namespace

TEST_F(TransformCommands, TransformsMergeOnlyForTheSameItem) {
    auto items = addItems(layer, "AB");
    const mat4 start = items[0]->getTransform();
    const mat4 one = mat4::translation(double3(1.0, 0.0, 0.0));
    const mat4 two = mat4::translation(double3(2.0, 0.0, 0.0));
    openSession();
    manager.execute<CommandItemTransform>(items[0], start, one);
    // Folds into the entry before it, which then runs from start to two: one undo takes A from 2
    // straight back to 0.
    manager.execute<CommandItemTransform>(items[0], one, two);
    // Another item in the same session: its own entry, its own undo.
    manager.execute<CommandItemTransform>(items[1], start, one);
    closeSession();
    manager.flush();
    ASSERT_EQ(manager.history().count(), 2);
    EXPECT_EQ(at(items[0]), double3(2.0, 0.0, 0.0));
    undo();
    EXPECT_EQ(at(items[1]), double3(0.0));
    EXPECT_EQ(at(items[0]), double3(2.0, 0.0, 0.0));
    undo();
    EXPECT_EQ(at(items[0]), double3(0.0));
    redo();
    EXPECT_EQ(at(items[0]), double3(2.0, 0.0, 0.0));
    EXPECT_STREQ(manager.history().command(0)->name(), "Item - Transform");
}

TEST_F(TransformCommands, MergedTranslationsUndoTogetherInDoublePrecision) {
    LinkedModel* a = addItems(layer, "A")[0];
    const double3 far(4.0e6, 0.0, 0.0);
    a->setTransform(mat4::translation(far));
    // Applied at once and recorded, as the shape operations do.
    openSession();
    // Opens the session in a flush of its own; it stays open until the close command queued after
    // the edits.
    manager.flush();
    // The two shifts of A add up to (1, 2, 0) in one entry. The shift of B gets its own, hence a
    // count of 2.
    manager.push<CommandItemTranslate>(a, double3(1.0, 0.0, 0.0))->redo();
    manager.push<CommandItemTranslate>(a, double3(0.0, 2.0, 0.0))->redo();
    manager.push<CommandItemTranslate>(addItems(layer, "B")[0], double3(5.0, 0.0, 0.0))->redo();
    closeSession();
    manager.flush();
    ASSERT_EQ(manager.history().count(), 2);
    EXPECT_EQ(at(a), far + double3(1.0, 2.0, 0.0));
    // The first undo takes back B's shift, the second both shifts of A.
    undo();
    undo();
    EXPECT_EQ(at(a), far);
    // 0.3 m at 4,000 km survives: a float delta would round it away.
    manager.execute<CommandItemTranslate>(a, double3(0.3, 0.0, 0.0));
    manager.flush();
    // Floats near 4.0e6 lie 0.25 apart, so a position held in float would miss this tolerance.
    EXPECT_NEAR(at(a).x, far.x + 0.3, 1e-6);
}

TEST_F(TransformCommands, MoveBetweenLayersAndBack) {
    Layer* other = addLayer(stage);
    auto a = addItems(layer, "ABC");
    addItems(other, "DE");
    // The largest index means the end of the target layer, so DE becomes DEB.
    manager.execute<CommandItemMove>(project, a[1], other, ~uint64_t(0));
    manager.flush();
    EXPECT_EQ(order(layer), "AC");
    EXPECT_EQ(order(other), "DEB");
    EXPECT_EQ(a[1]->layer(), other);
    undo();
    EXPECT_EQ(order(layer), "ABC");
    EXPECT_EQ(order(other), "DE");
    EXPECT_EQ(a[1]->layer(), layer);

    // Into its own layer: to the end, nothing lost or doubled.
    manager.execute<CommandItemMove>(project, a[0], layer, ~uint64_t(0));
    manager.flush();
    EXPECT_EQ(order(layer), "BCA");
    // A has to return to position 0, although it never left the layer.
    undo();
    EXPECT_EQ(order(layer), "ABC");
}

TEST_F(TransformCommands, MoveSelectedToIsOneEntryInSelectionOrder) {
    Layer* other = addLayer(stage);
    auto a = addItems(layer, "ABC");
    Selection& selection = project->selection();
    selection.Add(a[2]);
    selection.Add(a[0]);
    selection.Add(a[1]);
    ASSERT_EQ(selection.selected().size(), 3u);
    EXPECT_TRUE(ItemAction::MoveSelectedTo(selection, other, manager));
    manager.flush();
    // The target follows the order of selecting, C, A, B, and not the order in the source layer.
    EXPECT_EQ(order(other), "CAB");
    EXPECT_EQ(order(layer), "");
    ASSERT_EQ(manager.history().count(), 1);
    EXPECT_STREQ(manager.history().command(0)->name(), "Item - Move");
    EXPECT_EQ(manager.groupDepth(), 0);
    // One undo has to sort the items back into their old places, so CAB becomes ABC again.
    undo();
    EXPECT_EQ(order(layer), "ABC");
    EXPECT_EQ(order(other), "");
}
