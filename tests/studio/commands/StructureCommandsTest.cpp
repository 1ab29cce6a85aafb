// The stage, stage-group and layer commands on small trees: each worked example redone, undone and redone again,
// with the group and stage updates of a frame in between, and the history labels they show.
#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/commands/CommandLayer.h"
#include "studio/commands/CommandStageGroupable.h"

#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPool.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace DocumentTree;
using Tulm::Studio::CommandBase;
using Tulm::Studio::CommandFacing;
using Tulm::Studio::CommandManager;
using Tulm::Studio::CommandPool;

namespace {

// Adds a command pool and a manager to the tree fixture. The members are public because the
// examples' lambdas reach them through a StructureCommands reference, and a derived test class may
// not use protected members through a reference to its base.
class StructureCommands : public TreeFixture {
public:
    // The examples build their trees through these.
    using TreeFixture::addGroup;
    using TreeFixture::addItem;
    using TreeFixture::addLayer;
    using TreeFixture::addStage;
    using TreeFixture::project;

    StructureCommands() { pool.grow(); }
    // Recorded commands hold pointers into the project's tree. This body runs before the members
    // and the base fixture are destroyed, so the history is emptied while the tree still exists.
    ~StructureCommands() override { manager.clear(); }

    // "name[member,member]" for groups, the name for stages; removed objects are marked with "~".
    static std::string describe(const StageGroupable* object) {
        // Only the object's own Removed bit gives the mark: a removed group G with the stage S1
        // reads "~G[S1]".
        std::string text = (object->state & Statable::Removed ? "~" : "") + object->name;
        if (const StageGroup* group = object->asStageGroup()) {
            text += "[";
            for (size_t i = 0; i < group->members.size(); ++i) {
                text += (i ? "," : "") + describe(group->members[i]);
            }
            text += "]";
        }
        return text;
    }
    // Lists the items in their stored order, as in "T:S1,T1"; an empty layer reads "S:".
    static std::string describe(const Layer* layer) {
        std::string text = layer->name + ":";
        for (size_t i = 0; i < layer->items.size(); ++i) {
            text += (i ? "," : "") + layer->items[i]->name;
        }
        return text;
    }
    // Every member's parent must be its group, all the way down.
    static bool parentsAgree(const StageGroup* group) {
        // describe() follows the member lists only, so a wrong parent pointer would not show in
        // its text. This checks the other direction.
        for (const StageGroupable* member : group->members) {
            if (member->group() != group) {
                return false;
            }
            if (member->asStageGroup() && !parentsAgree(member->asStageGroup())) {
                return false;
            }
        }
        return true;
    }

    CommandPool pool;
    CommandManager manager{&pool, 32};
};

// One row of the table below. The reader is handed out through a reference because it has to
// capture objects that make() has only just created. Both strings are compared with what it
// returns, and the caller must release the command.
struct Example {
    const char* name;
    // Builds the tree, returns the command and how to read the part of the tree it changes.
    std::function<CommandBase*(StructureCommands&, std::function<std::string()>&)> make;
    const char* before;
    const char* after;
};

TEST_F(StructureCommands, WorkedExamplesRedoUndoAndRedoAgain) {
    const Example examples[] = {
        {"ungroup G(S1, S2) standing first in the root (G, S3)",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             // The members do not take the place of G, they go to the end of the parent: S3 comes
             // first, then S1 and S2. Undo has to bring G back to the front with both stages
             // inside.
             StageGroup* g = t.addGroup(t.project->root, "G");
             t.addStage(g, "S1");
             t.addStage(g, "S2");
             t.addStage(nullptr, "S3");
             read = [&t] { return describe(t.project->root); };
             return t.pool.create<CommandStageGroupUngroup>(g);
         },
         "root[G[S1,S2],S3]", "root[S3,S1,S2]"},
        {"S moved from A (A1, S, A2) to B at 0",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             StageGroup* a = t.addGroup(t.project->root, "A");
             StageGroup* b = t.addGroup(t.project->root, "B");
             t.addStage(a, "A1");
             Stage* s = t.addStage(a, "S");
             t.addStage(a, "A2");
             t.addStage(b, "B1");
             read = [&t] { return describe(t.project->root); };
             // Position 1 in A is where S comes from and 0 in B is where it goes, ahead of B1.
             // Undo needs the first number to put S back between A1 and A2.
             return t.pool.create<CommandStageGroupableMove>(s, b, 1, 0);
         },
         "root[A[A1,S,A2],B[B1]]", "root[A[A1,A2],B[S,B1]]"},
        {"a stage reordered in front of a group ends behind it",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             t.addGroup(t.project->root, "G1");
             Stage* s = t.addStage(nullptr, "S1");
             t.addStage(nullptr, "S2");
             read = [&t] { return describe(t.project->root); };
             // Groups stand ahead of stages in a member list. S1 asks for position 0, but G1 keeps
             // it, so S1 is at 1 again and the text before and after is the same.
             return t.pool.create<CommandStageGroupableReorder>(s, 1, 0);
         },
         "root[G1[],S1,S2]", "root[G1[],S1,S2]"},
        {"a stage moved behind its neighbour",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             Stage* s = t.addStage(nullptr, "S1");
             t.addStage(nullptr, "S2");
             t.addStage(nullptr, "S3");
             read = [&t] { return describe(t.project->root); };
             // Position 99 is past the end of three stages and means the last place. Undo must
             // still return S1 to 0.
             return t.pool.create<CommandStageGroupableReorder>(s, 0, 99);
         },
         "root[S1,S2,S3]", "root[S2,S3,S1]"},
        {"a stage created in a group with G1, S1 is appended",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             StageGroup* group = t.addGroup(t.project->root, "P");
             t.addGroup(group, "G1");
             t.addStage(group, "S1");
             // Created in the project but not yet in a group, so the text before does not show it.
             // The command is given no position, and the stage lands behind S1.
             Stage* made = t.project->create<Stage>("new");
             read = [&t] { return describe(t.project->root); };
             return t.pool.create<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(made, group);
         },
         "root[P[G1[],S1]]", "root[P[G1[],S1,new]]"},
        {"a removed group leaves its parent and keeps its stages",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             StageGroup* group = t.addGroup(t.project->root, "G");
             t.addStage(group, "S1");
             t.addStage(nullptr, "S2");
             // Once removed, the group can no longer be reached from the root, so it is described
             // separately. The pointer is captured by value because the local variable is gone
             // when the reader runs.
             read = [&t, group] { return describe(t.project->root) + " " + describe(group); };
             return t.pool.create<CommandStageGroupableAddOrRemove<CommandFacing::Remove>>(group, t.project->root);
         },
         "root[G[S1],S2] G[S1]", "root[S2] ~G[S1]"},
        {"merging S1, S2 into T1, T2",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             Stage* stage = t.addStage(nullptr, "S");
             Layer* target = t.addLayer(stage, LayerType::General, "T");
             Layer* source = t.addLayer(stage, LayerType::General, "S");
             t.addItem<FakeModel>(target, "T1");
             t.addItem<FakeModel>(target, "T2");
             t.addItem<FakeModel>(source, "S1");
             t.addItem<FakeModel>(source, "S2");
             // Adds " !" and the name for an item whose layer() is not the layer that lists it.
             // The expected texts contain no such mark, so a stale back pointer fails the
             // comparison.
             read = [target, source] {
                 std::string text = describe(target) + " " + describe(source);
                 for (const Item* item : target->items) {
                     text += item->layer() == target ? "" : " !" + item->name;
                 }
                 for (const Item* item : source->items) {
                     text += item->layer() == source ? "" : " !" + item->name;
                 }
                 return text;
             };
             // The source's items go in front of the target's own, and the source stays behind
             // empty.
             return t.pool.create<CommandLayerMerge>(t.project, target, source);
         },
         "T:T1,T2 S:S1,S2", "T:S1,S2,T1,T2 S:"},
        {"a layer added at position 1 of A, B",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             Stage* stage = t.addStage(nullptr, "S");
             t.addLayer(stage, LayerType::General, "A");
             t.addLayer(stage, LayerType::General, "B");
             Layer* made = t.project->create<Layer>("new");
             read = [stage] {
                 std::string text;
                 for (const Layer* layer : stage->layers) {
                     // The order number is written next to the name, so the text also shows that B
                     // is renumbered from 1 to 2 when the new layer takes position 1, and back
                     // again on undo.
                     text += layer->name + std::to_string(layer->orderNumber) + " ";
                 }
                 return text;
             };
             return t.pool.create<CommandLayerAddOrRemove<CommandFacing::Add>>(t.project, stage, made, 1);
         },
         "A0 B1 ", "A0 new1 B2 "},
        {"a layer reordered past the end goes last",
         [](StructureCommands& t, std::function<std::string()>& read) -> CommandBase* {
             Stage* stage = t.addStage(nullptr, "S");
             Layer* a = t.addLayer(stage, LayerType::General, "A");
             t.addLayer(stage, LayerType::General, "B");
             t.addLayer(stage, LayerType::General, "C");
             read = [stage] {
                 std::string text;
                 for (const Layer* layer : stage->layers) {
                     text += layer->name;
                 }
                 return text;
             };
             // Position 7 is past the end of three layers: A is taken out, which leaves B and C,
             // and goes in behind them.
             return t.pool.create<CommandLayerReorder>(a, 0, 7);
         },
         "ABC", "BCA"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        StructureCommands& t = *this;
        // A fresh project per example.
        Project::dispose(project);
        // The new project gets its context and root before make() runs, since the examples add to
        // the root. The reader is also new each time, so it holds no pointers into the project
        // just disposed of.
        project = new Project();
        project->context = sharedContext();
        project->root = project->create<StageGroup>("root");
        std::function<std::string()> read;
        CommandBase* command = example.make(t, read);
        frame();
        // Stops here if the tree was not built as the example says, because the later comparisons
        // would then mean nothing.
        ASSERT_EQ(read(), example.before);
        ASSERT_TRUE(command->redo());
        frame();
        EXPECT_EQ(read(), example.after);
        EXPECT_TRUE(parentsAgree(project->root));
        ASSERT_TRUE(command->undo());
        frame();
        EXPECT_EQ(read(), example.before);
        EXPECT_TRUE(parentsAgree(project->root));
        // The second redo gives the same text only if the undo left the command's own positions
        // and lists fit for another run.
        ASSERT_TRUE(command->redo());
        frame();
        EXPECT_EQ(read(), example.after);
        // The command was never handed to the manager, so it is released here, before the next
        // example disposes of the project it points into.
        pool.release(command);
    }
}

TEST_F(StructureCommands, RemovedLayerTakesItsItemsOutOfTheSceneWithoutMarkingThem) {
    Stage* stage = addStage(nullptr, "S");
    Layer* a = addLayer(stage, LayerType::General, "A");
    Layer* b = addLayer(stage, LayerType::General, "B");
    Item* item = addItem<FakeModel>(b, "I");
    frame();
    auto* remove = pool.create<CommandLayerAddOrRemove<CommandFacing::Remove>>(project, stage, b, 1);
    remove->redo();
    EXPECT_EQ(stage->layers, (std::vector<Layer*>{a}));
    // The item counts as removed through its layer, while its own bit stays clear. Undo therefore
    // has only the layer to restore.
    EXPECT_TRUE(item->isRemoved());
    EXPECT_EQ(item->state & Statable::Removed, 0u);
    EXPECT_EQ(b->stage, nullptr);
    // Taking the layer out also detaches its scene node; undo hangs it under the stage's node
    // again.
    EXPECT_EQ(b->getNode()->getParent(), nullptr);
    remove->undo();
    EXPECT_EQ(stage->layers, (std::vector<Layer*>{a, b}));
    EXPECT_FALSE(item->isRemoved());
    EXPECT_EQ(b->getNode()->getParent(), stage->getNode());
    // A stale position is searched for; a layer no longer in the list is still taken out.
    remove->index = 0;
    // B stands at 1, while position 0 holds A. Trusting the number would take out the wrong layer;
    // the command finds B instead and corrects its index to 1.
    remove->redo();
    EXPECT_EQ(stage->layers, (std::vector<Layer*>{a}));
    EXPECT_EQ(remove->index, 1u);
    // B is already out of the list by now. Running again must neither touch A nor clear the
    // Removed bit.
    remove->redo();
    EXPECT_EQ(stage->layers, (std::vector<Layer*>{a}));
    EXPECT_TRUE(b->state & Statable::Removed);
    pool.release(remove);
}

TEST_F(StructureCommands, MergeRebuildsFromItsCopiesAndRefusesALayerIntoItself) {
    Stage* stage = addStage(nullptr, "S");
    Layer* target = addLayer(stage, LayerType::General, "T");
    Layer* source = addLayer(stage, LayerType::General, "S");
    addItem<FakeModel>(target, "T1");
    addItem<FakeModel>(source, "S1");
    auto* merge = pool.create<CommandLayerMerge>(project, target, source);
    merge->redo();
    merge->undo();
    // An item that came into the source in between, and went again, does not change what redo gives.
    Item* late = addItem<FakeModel>(source, "late");
    merge->redo();
    // The target is rebuilt from the item lists that the command copied, so the late item does not
    // get into it and keeps the source as its layer.
    EXPECT_EQ(describe(target), "T:S1,T1");
    EXPECT_EQ(late->layer(), source);
    pool.release(merge);

    // With one layer as both target and source, moving the items could double or lose them. Redo
    // and undo must both leave the list as it is.
    auto* self = pool.create<CommandLayerMerge>(project, target, target);
    self->redo();
    EXPECT_EQ(describe(target), "T:S1,T1");
    self->undo();
    EXPECT_EQ(describe(target), "T:S1,T1");
    pool.release(self);
}

TEST_F(StructureCommands, RunsClearTheRemovalQueuedMark) {
    StageGroup* group = addGroup(project->root, "G");
    Stage* stage = addStage(group, "S");
    Layer* layer = addLayer(stage, LayerType::General, "L");
    // The marks are set by hand here, as if a removal were already waiting for each object.
    stage->state |= kRemovalQueued;
    layer->state |= kRemovalQueued;
    // Both removals are queued and run in this order at the flush: first the stage leaves its
    // group, then the layer leaves the stage.
    manager.execute<CommandStageGroupableAddOrRemove<CommandFacing::Remove>>(stage, group);
    manager.execute<CommandLayerAddOrRemove<CommandFacing::Remove>>(project, stage, layer, 0);
    manager.flush();
    // The mask picks out the two bits in question, so one comparison shows that Removed is set and
    // the queued mark is gone, whatever other bits are set.
    EXPECT_EQ(stage->state & (kRemovalQueued | Statable::Removed), Statable::Removed);
    EXPECT_EQ(layer->state & (kRemovalQueued | Statable::Removed), Statable::Removed);
}

TEST_F(StructureCommands, HistoryShowsEachCommandsLabelAndIcon) {
    Stage* stage = addStage(nullptr, "S");
    StageGroup* group = addGroup(project->root, "G");
    Layer* layer = addLayer(stage, LayerType::General, "L");
    struct Label {
        CommandBase* command;
        const char* name;
        const char* icon;
    };
    // A push only records, it does not run the command, so the arguments need not make sense
    // together, such as a layer merged with itself. Braced initializers are evaluated from left to
    // right, which gives the history the order of this table.
    const Label labels[] = {
        {manager.push<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(stage, project->root),
         "Stage/StageGroup - Add", Tulm::Icons::Add},
        {manager.push<CommandStageGroupableAddOrRemove<CommandFacing::Remove>>(stage, project->root),
         "Stage/StageGroup - Remove", Tulm::Icons::Delete},
        {manager.push<CommandStageGroupableReorder>(stage, 0, 0), "Stage/StageGroup - Reorder", Tulm::Icons::Reorder},
        {manager.push<CommandStageGroupableMove>(stage, group, 0, 0), "Stage/StageGroup - Move", Tulm::Icons::Reorder},
        {manager.push<CommandStageGroupUngroup>(group), "Ungroup", Tulm::Icons::Reorder},
        {manager.push<CommandLayerAddOrRemove<CommandFacing::Add>>(project, stage, layer, 0), "Layer - Add",
         Tulm::Icons::Add},
        {manager.push<CommandLayerAddOrRemove<CommandFacing::Remove>>(project, stage, layer, 0), "Layer - Remove",
         Tulm::Icons::Delete},
        {manager.push<CommandLayerReorder>(layer, 0, 0), "Layer - Reorder", Tulm::Icons::Reorder},
        {manager.push<CommandLayerMerge>(project, layer, layer), "Layer - Merge", Tulm::Icons::Merge},
    };
    manager.flush();
    // Equal counts show that no two neighbouring commands were merged into one entry. The loop
    // also uses the history index for the table, so it must not go on with more entries than
    // labels.
    ASSERT_EQ(manager.history().count(), int32_t(std::size(labels)));
    for (int32_t i = 0; i < manager.history().count(); ++i) {
        EXPECT_STREQ(manager.history().command(i)->name(), labels[i].name);
        EXPECT_STREQ(manager.history().command(i)->icon(), labels[i].icon);
        // The history holds the very object that push returned, not a copy.
        EXPECT_EQ(manager.history().command(i), labels[i].command);
    }
}

} // namespace
