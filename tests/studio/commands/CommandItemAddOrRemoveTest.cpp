/*
 * Exercises the commands that add, remove and reorder a layer's items, and detachItem and
 * attachItem called directly. A test builds items named by letters, applies a command at once with
 * push and redo or queues it with execute, flushes, and compares the layer's order before and
 * after undo and redo. The tests also follow what has to change with the order: the removed mark,
 * the item's layer, the link notifications, the edge sets of graph nodes and the positions stored
 * in the commands.
 */
#include "studio/commands/CommandItemAddOrRemove.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"
#include "studio/commands/CommandItemReorder.h"
#include "studio/commands/CommandText.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"

#include "CommandFixture.h"

using namespace CommandTests;
using Tulm::Studio::CommandFacing;
using CommandItemAdd = CommandItemAddOrRemove<CommandFacing::Add>;
using CommandItemRemove = CommandItemAddOrRemove<CommandFacing::Remove>;

namespace {

class ItemCommands : public CommandFixture {};

} // namespace

TEST_F(ItemCommands, RemovedAtTwoOfFiveReturnsToTwo) {
    auto items = addItems(layer, "ABCDE");
    LinkedModel* c = items[2];
    // push does not run the command, so redo() takes C out here and the flush only files the
    // entry.
    manager.push<CommandItemRemove>(c, 2)->redo();
    manager.flush();
    EXPECT_EQ(order(layer), "ABDE");
    EXPECT_TRUE(c->isRemoved());
    EXPECT_EQ(c->layer(), nullptr);
    EXPECT_NE(layer->pendingFlags & Layer::ItemsChanged, 0u);
    undo();
    EXPECT_EQ(order(layer), "ABCDE");
    EXPECT_FALSE(c->isRemoved());
    EXPECT_EQ(c->layer(), layer);
    redo();
    EXPECT_EQ(order(layer), "ABDE");
}

TEST_F(ItemCommands, AnAppendedItemComesBackToItsOwnPosition) {
    addItems(layer, "AB");
    auto* c = project->create<LinkedModel>("C");
    // Puts C into the state that undoing the add returns it to: it exists, but is marked removed.
    c->setRemoved(true);
    manager.execute<CommandItemAdd>(project, layer, c);
    manager.flush();
    EXPECT_EQ(order(layer), "ABC");
    undo();
    EXPECT_EQ(order(layer), "AB");
    EXPECT_TRUE(c->isRemoved());
    // Another item appended outside the history while C is out; C goes back to where it stood.
    addItems(layer, "D");
    // The layer reads ABD at this point. C goes in at position 2, before D; appending it again
    // would give ABDC.
    redo();
    EXPECT_EQ(order(layer), "ABCD");
}

TEST_F(ItemCommands, LinksHearOfEachChangeOnce) {
    LinkedModel* a = addItems(layer, "A")[0];
    uint64_t index = 0;
    // Called without a command, so the count shows the notifications of detachItem and attachItem
    // alone.
    detachItem(layer, a, index);
    EXPECT_EQ(a->notified, 1);
    detachItem(layer, a, index); // already removed: no second word
    EXPECT_EQ(a->notified, 1);
    attachItem(layer, a, index);
    EXPECT_EQ(a->notified, 2);
    EXPECT_EQ(order(layer), "A");
}

TEST_F(ItemCommands, AQueuedRemovalClearsItsMarkWhenItRuns) {
    LinkedModel* a = addItems(layer, "AB")[0];
    a->state |= kRemovalQueued;
    manager.execute<CommandItemRemove>(a, 0);
    // execute only queues the removal, so the mark has to stand until the flush runs it.
    EXPECT_NE(a->state & kRemovalQueued, 0u);
    manager.flush();
    EXPECT_EQ(a->state & kRemovalQueued, 0u);
    EXPECT_EQ(order(layer), "B");
}

TEST_F(ItemCommands, ARemovedGraphEdgeLeavesAndReentersBothEdgeSets) {
    auto* from = addItem<GraphNodeItem>(layer, "N");
    auto* to = addItem<GraphNodeItem>(layer, "M");
    auto* edge = addItem<GraphEdgeItem>(layer, "E");
    edge->from = from;
    edge->to = to;
    from->edges.insert(edge);
    to->edges.insert(edge);
    // Clears what the set-up may have flagged, so an EdgesChanged bit seen below comes from the
    // removal.
    from->pendingFlags = to->pendingFlags = 0;

    manager.push<CommandItemRemove>(edge, 2)->redo();
    manager.flush();
    EXPECT_FALSE(from->edges.contains(edge));
    EXPECT_FALSE(to->edges.contains(edge));
    EXPECT_NE(from->pendingFlags & GraphNodeItem::EdgesChanged, 0u);
    EXPECT_NE(to->pendingFlags & GraphNodeItem::EdgesChanged, 0u);
    from->pendingFlags = to->pendingFlags = 0;
    undo();
    EXPECT_TRUE(from->edges.contains(edge));
    EXPECT_TRUE(to->edges.contains(edge));
    EXPECT_NE(from->pendingFlags & GraphNodeItem::EdgesChanged, 0u);
    EXPECT_EQ(order(layer), "NME");

    // An edge without an end skips it.
    edge->to = nullptr;
    uint64_t index = 2;
    detachItem(layer, edge, index);
    EXPECT_FALSE(from->edges.contains(edge));
    // The undo above had put the edge back into both sets, and with no end to follow, the detach
    // leaves this one alone.
    EXPECT_TRUE(to->edges.contains(edge));
}

TEST_F(ItemCommands, ReorderFromZeroToThreeAndItsOrderNumbers) {
    auto items = addItems(layer, "ABCD");
    // The target counts positions after A has been taken out: BCD with A put in at 3 gives BCDA.
    manager.execute<CommandItemReorder>(project, items[0], 0, 3);
    manager.flush();
    EXPECT_EQ(order(layer), "BCDA");
    // The list is in order after the flush already; the order numbers are compared only once a
    // frame has run.
    frame();
    for (size_t i = 0; i < layer->items.size(); ++i) {
        EXPECT_EQ(layer->items[i]->orderNumber, static_cast<int32_t>(i));
    }
    undo();
    EXPECT_EQ(order(layer), "ABCD");
    // 40 lies past the end, so B simply goes last: ACD, then B.
    manager.execute<CommandItemReorder>(project, items[1], 1, 40);
    manager.flush();
    EXPECT_EQ(order(layer), "ACDB");
}

TEST_F(ItemCommands, AStaleReorderMovesNoOtherItem) {
    auto items = addItems(layer, "ABCD");
    // Queued for the next flush; meanwhile A leaves the layer at once.
    manager.execute<CommandItemReorder>(project, items[0], 0, 3);
    // The reorder is queued first but runs after this removal, when A no longer stands at 0.
    // Moving whatever is at 0 instead would turn BCD into CDB.
    manager.push<CommandItemRemove>(items[0], 0)->redo();
    manager.flush();
    EXPECT_EQ(order(layer), "BCD");
    undo(); // the removal
    undo(); // the reorder
    EXPECT_EQ(order(layer), "ABCD");
}

TEST_F(ItemCommands, InsideAGroupOneEntryOutsideOneEach) {
    auto items = addItems(layer, "ABC");
    {
        Tulm::Studio::CommandGroup group(manager, "Remove Three", nullptr);
        // Going from the back keeps i correct for each item: taking C out at 2 leaves B at 1 and A
        // at 0.
        for (int i = 2; i >= 0; --i) {
            manager.push<CommandItemRemove>(items[i], i)->redo();
        }
    }
    manager.flush();
    EXPECT_EQ(manager.history().count(), 1);
    EXPECT_STREQ(manager.history().command(0)->name(), "Remove Three");
    undo();
    EXPECT_EQ(order(layer), "ABC");

    manager.push<CommandItemRemove>(items[0], 0)->redo();
    // With A gone the layer is BC, so B now stands at 0, and moving it to 1 gives CB.
    manager.push<CommandItemReorder>(project, items[1], 0, 1)->redo();
    manager.flush();
    // The undone group is cut; then one entry each.
    ASSERT_EQ(manager.history().count(), 2);
    EXPECT_STREQ(manager.history().command(0)->name(), "Item - Remove");
    EXPECT_STREQ(manager.history().command(0)->icon(), Tulm::Icons::Delete);
    EXPECT_STREQ(manager.history().command(1)->name(), "Item - Reorder");
    EXPECT_EQ(order(layer), "CB");
}

TEST_F(ItemCommands, NamesComeFromTheTextTable) {
    // The table is a shared instance, so the entry set here has to be erased again, or later tests
    // that compare the English name would see the translation.
    auto* dictionary = Tulm::Studio::TextTable::instance().current();
    (*dictionary)["Item - Add"] = "Objekt hinzufuegen";
    auto* a = project->create<LinkedModel>("A");
    // Made straight from the pool and not pushed, so no manager owns it and the test has to
    // release it.
    auto* add = pool.create<CommandItemAdd>(project, layer, a);
    EXPECT_STREQ(add->name(), "Objekt hinzufuegen");
    EXPECT_STREQ(add->icon(), Tulm::Icons::Add);
    dictionary->erase("Item - Add");
    pool.release(add);
}

// A group of removals redoes and undoes as the removals one by one would: the same lists, the same stored
// positions, whatever order the items were taken in, with a stale position or a removal from another layer between.
TEST_F(ItemCommands, GroupedRemovalsRunAsOneByOne) {
    struct Removal {
        char name;
        bool otherLayer;
        int stalePosition; // -1: the item's position when it is removed
    };
    struct Case {
        const char* label;
        std::vector<Removal> removals;
    };
    // The positions follow from the removals before them. In the first case A goes at 0, C at 1, E
    // at 2 and K at 7, since each removal moves the letters behind it one place down.
    const std::vector<Case> cases = {
        {"every other, in order", {{'A', false, -1}, {'C', false, -1}, {'E', false, -1}, {'K', false, -1}}},
        {"adjacent, then the last", {{'D', false, -1}, {'E', false, -1}, {'F', false, -1}, {'L', false, -1}}},
        {"backwards", {{'K', false, -1}, {'G', false, -1}, {'C', false, -1}, {'A', false, -1}}},
        {"forwards, then back", {{'B', false, -1}, {'C', false, -1}, {'A', false, -1}, {'L', false, -1}}},
        {"a stale position", {{'B', false, -1}, {'F', false, 0}, {'H', false, -1}}},
        {"another layer between", {{'A', false, -1}, {'y', true, -1}, {'C', false, -1}, {'D', false, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Layer* first = addLayer(stage);
        Layer* second = addLayer(stage);
        addItems(first, "ABCDEFGHIJKL");
        addItems(second, "xyz");
        const std::string before = order(first) + "|" + order(second);
        std::vector<CommandItemRemove*> commands;
        {
            Tulm::Studio::CommandGroup group(manager, "Remove", nullptr);
            for (const Removal& removal : c.removals) {
                Layer* from = removal.otherLayer ? second : first;
                // Read anew for each removal, because the earlier ones have shifted the letters.
                const std::string names = order(from);
                const auto at = names.find(removal.name);
                ASSERT_NE(at, std::string::npos);
                // In the stale case B leaves first, so F stands at 4 while its command is told 0.
                // The undo can match the starting list only if F returns to 4.
                const uint64_t position = removal.stalePosition < 0 ? at : uint64_t(removal.stalePosition);
                commands.push_back(manager.push<CommandItemRemove>(from->items[at], position));
                commands.back()->redo();
            }
        }
        manager.flush();
        const std::string after = order(first) + "|" + order(second);
        std::vector<uint64_t> positions;
        // Taken after the first run, so the rounds below compare with the positions the commands
        // held once their items were out.
        for (const CommandItemRemove* command : commands) {
            positions.push_back(command->index);
        }
        // Two rounds, because a position spoiled by one undo or redo would upset the order only
        // when it is next used.
        for (int round = 0; round < 2; ++round) {
            undo();
            EXPECT_EQ(order(first) + "|" + order(second), before);
            redo();
            EXPECT_EQ(order(first) + "|" + order(second), after);
            for (size_t i = 0; i < commands.size(); ++i) {
                EXPECT_EQ(commands[i]->index, positions[i]) << i;
                EXPECT_TRUE(commands[i]->item->isRemoved());
                EXPECT_EQ(commands[i]->item->layer(), nullptr);
            }
        }
        undo();
        for (const CommandItemRemove* command : commands) {
            EXPECT_FALSE(command->item->isRemoved());
            EXPECT_EQ(command->item->layer(), command->layer);
        }
        // Releases the commands, so the pointers collected above are dead from here on, and the
        // next case starts with an empty history.
        manager.clear();
    }
}
