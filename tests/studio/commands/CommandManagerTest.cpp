/*
 * Pins down how the command manager queues, runs and records commands. push and execute both
 * queue, and flush turns the queue into history entries, running redo for the executed ones; undo
 * and redo are themselves commands that take their turn in the queue. A table of cases drives the
 * manager and compares a journal of calls, the number of entries and the index of the last applied
 * one. Further tests cover groups, two managers sharing one pool, a redo that queues, and the
 * named managers.
 */
#include "studio/commands/CommandManager.h"

#include "studio/commands/CommandBatch.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandUndoGroup.h"
#include "studio/commands/ControlCommands.h"

#include "RecordingCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using Tulm::Studio::CommandBatch;
using Tulm::Studio::CommandCloseMergeSession;
using Tulm::Studio::CommandGroup;
using Tulm::Studio::CommandManager;
using Tulm::Studio::CommandOpenMergeSession;
using Tulm::Studio::CommandPool;
using Tulm::Studio::CommandRedo;
using Tulm::Studio::CommandUndo;
using Journal = std::vector<std::string>;

namespace {

// The members are public because the functions in the case table are not members and reach record,
// journal and next through a reference.
class History : public ::testing::Test {
public:
    History() { pool.grow(); }

    // One recorded command per flush, numbered from 0.
    void record(int count) {
        for (int i = 0; i < count; ++i) {
            // A pushed command is not run, so recording writes nothing to the journal. An r in an
            // expected journal therefore comes from execute or from a redo.
            manager.push<RecordingCommand>(&journal, next++);
            manager.flush();
        }
    }

    // The journal outlives the manager: the manager's destructor releases commands that still write to it.
    Journal journal;
    // The manager gives its commands back to the pool, so the pool too has to be declared before
    // it and destroyed after it.
    CommandPool pool;
    CommandManager manager{&pool, 32};
    int next = 0;
};

// Journal entries are a letter and the command's number: r for redo, u for undo, d for the command
// being destroyed. An index of -1 means that no entry is applied.
struct HistoryCase {
    const char* what;
    std::function<void(History&, CommandManager&)> act;
    Journal journal; // after the set-up's own recording
    int count;
    int index;
};

void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.what; }

class HistoryTable : public History, public ::testing::WithParamInterface<HistoryCase> {};

} // namespace

// Only a class that keeps the base's commit is committed without its table; one below an overriding class is not.
namespace {
struct UndoToStart : CommandUndo {
    UndoToStart() : CommandUndo(0) {}
};
} // namespace
static_assert(Tulm::Studio::KeepsRecordCommit<RecordingCommand>);
static_assert(!Tulm::Studio::KeepsRecordCommit<CommandUndo> && !Tulm::Studio::KeepsRecordCommit<UndoToStart>);
static_assert(!Tulm::Studio::KeepsRecordCommit<CommandOpenMergeSession>);
// Likewise for the release: a batch, which gives its children back with it, keeps its own.
static_assert(Tulm::Studio::KeepsBaseReleaseOf<RecordingCommand> && !Tulm::Studio::KeepsBaseReleaseOf<CommandBatch>);

TEST_P(HistoryTable, Case) {
    const HistoryCase& c = GetParam();
    // The function has to flush what it queues, since the history is checked as soon as it
    // returns.
    c.act(*this, manager);
    EXPECT_EQ(journal, c.journal) << c.what;
    EXPECT_EQ(manager.history().count(), c.count) << c.what;
    EXPECT_EQ(manager.history().index(), c.index) << c.what;
    EXPECT_EQ(manager.canUndo(), c.index >= 0) << c.what;
    // With 6 entries and index 0 a redo is possible, as 0 < 5. For an empty history the test is -1
    // < -1, so there is none.
    EXPECT_EQ(manager.canRedo(), c.index < c.count - 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    CommandManager, HistoryTable,
    ::testing::Values(
        HistoryCase{"push only records",
                    [](History& h, CommandManager&) { h.record(1); }, {}, 1, 0},
        HistoryCase{"execute runs redo once",
                    [](History& h, CommandManager& m) {
                        m.execute<RecordingCommand>(&h.journal, 0);
                        m.flush();
                        // Finds the queue already emptied, so the journal keeps a single r0.
                        m.flush();
                    },
                    {"r0"}, 1, 0},
        HistoryCase{"33 flushes keep 32, the first is released",
                    [](History& h, CommandManager&) { h.record(33); }, {"d0"}, 32, 31},
        HistoryCase{"undo twice of five, then a new command cuts two",
                    [](History& h, CommandManager& m) {
                        // Entries 0 to 4 exist and two undos leave the index at 2. The new command
                        // releases 3 and 4, oldest first, and becomes entry 3, which makes 4
                        // entries.
                        h.record(5);
                        m.execute<CommandUndo>();
                        m.execute<CommandUndo>();
                        m.flush();
                        h.record(1);
                    },
                    {"u4", "u3", "d3", "d4"}, 4, 3},
        HistoryCase{"undo then a new command in one flush: undo runs before the cut entry goes",
                    [](History& h, CommandManager& m) {
                        h.record(2);
                        // The undo is ahead in the queue, so entry 1 is reverted while it still
                        // exists. Command 9 then takes its place, and the count stays at 2.
                        m.execute<CommandUndo>();
                        m.push<RecordingCommand>(&h.journal, 9);
                        m.flush();
                    },
                    {"u1", "d1"}, 2, 1},
        HistoryCase{"undo to 0 from 5 reverts 5 to 1, newest first",
                    [](History& h, CommandManager& m) {
                        h.record(6);
                        // The target is the index to end on, and the entry at that index stays
                        // applied. That is why the journal stops at u1 and has no u0.
                        m.execute<CommandUndo>(0);
                        m.flush();
                    },
                    {"u5", "u4", "u3", "u2", "u1"}, 6, 0},
        HistoryCase{"undo at or above the index does nothing",
                    [](History& h, CommandManager& m) {
                        h.record(3);
                        // Three entries leave the index at 2. Neither 2 nor 7 lies below it, so
                        // there is nothing to revert.
                        m.execute<CommandUndo>(2);
                        m.execute<CommandUndo>(7);
                        m.flush();
                    },
                    {}, 3, 2},
        HistoryCase{"undo of everything then more undo stays at -1",
                    [](History& h, CommandManager& m) {
                        h.record(2);
                        // Two undos take the index from 1 to -1, and the third finds nothing left.
                        for (int i = 0; i < 3; ++i) {
                            m.execute<CommandUndo>();
                        }
                        m.flush();
                    },
                    {"u1", "u0"}, 2, -1},
        HistoryCase{"a redo target past the end redoes all",
                    [](History& h, CommandManager& m) {
                        h.record(4);
                        m.execute<CommandUndo>(0);
                        m.flush();
                        // From index 0 with four entries this redoes 1, 2 and 3 and ends at the
                        // last one.
                        m.execute<CommandRedo>(99);
                        m.flush();
                    },
                    {"u3", "u2", "u1", "r1", "r2", "r3"}, 4, 3},
        HistoryCase{"redo with the current index as target does nothing; one step redoes one",
                    [](History& h, CommandManager& m) {
                        h.record(3);
                        m.execute<CommandUndo>(0);
                        m.flush();
                        // Index 0 is where the history already stands, so only the redo without a
                        // target moves it, to 1.
                        m.execute<CommandRedo>(0);
                        m.execute<CommandRedo>();
                        m.flush();
                    },
                    {"u2", "u1", "r1"}, 3, 1},
        HistoryCase{"a group gives one entry: undo in reverse, redo in order, all released with it",
                    [](History& h, CommandManager& m) {
                        {
                            CommandGroup group(m, "Group", nullptr);
                            for (int i = 0; i < 3; ++i) {
                                m.push<RecordingCommand>(&h.journal, i);
                            }
                        }
                        m.flush();
                        m.execute<CommandUndo>();
                        m.flush();
                        m.execute<CommandRedo>();
                        m.flush();
                        // Releasing the group's entry also destroys the three commands in it,
                        // which gives d0 to d2 at the end.
                        m.clear();
                    },
                    {"u2", "u1", "u0", "r0", "r1", "r2", "d0", "d1", "d2"}, 0, -1},
        HistoryCase{"nested groups give one entry that closes with the outermost end",
                    [](History& h, CommandManager& m) {
                        {
                            CommandGroup outer(m, "Outer", nullptr);
                            m.push<RecordingCommand>(&h.journal, 0);
                            {
                                CommandGroup inner(m, "Inner", nullptr);
                                m.push<RecordingCommand>(&h.journal, 1);
                            }
                            m.push<RecordingCommand>(&h.journal, 2);
                        }
                        h.next = 3;
                        m.flush();
                        // Both groups have ended, so this becomes a second entry and not a further
                        // command in the first.
                        h.record(1);
                    },
                    {}, 2, 1},
        HistoryCase{"an empty group is one entry that does nothing",
                    [](History& h, CommandManager& m) {
                        { CommandGroup group(m, "Empty", nullptr); }
                        m.flush();
                        // The empty entry still counts as a step: the undo takes the index to -1
                        // and the redo brings it back to 0.
                        m.execute<CommandUndo>();
                        m.flush();
                        m.execute<CommandRedo>();
                        m.flush();
                    },
                    {}, 1, 0},
        HistoryCase{"control and unmergeable commands never enter the history",
                    [](History& h, CommandManager& m) {
                        m.execute<CommandOpenMergeSession>();
                        m.execute<CommandCloseMergeSession>();
                        // Created with false, this command is run but not kept: r5 and d5 come
                        // from the same flush, and the count stays 0.
                        m.execute<RecordingCommand>(&h.journal, 5, false);
                        m.flush();
                    },
                    {"r5", "d5"}, 0, -1}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(History, GroupEntryIsNamedAfterItsLabelOrItsFirstCommand) {
    {
        // Without a label the entry takes the name of the first command pushed into it.
        CommandGroup group(manager, nullptr, nullptr);
        manager.push<RecordingCommand>(&journal, 0);
    }
    {
        // Nothing is pushed here, so the name and the icon can only come from the group itself.
        CommandGroup group(manager, "Labelled", "\xee\xa7\xb1");
    }
    manager.flush();
    ASSERT_EQ(manager.history().count(), 2);
    EXPECT_STREQ(manager.history().command(0)->name(), "Recording");
    EXPECT_STREQ(manager.history().command(0)->icon(), "");
    EXPECT_STREQ(manager.history().command(1)->name(), "Labelled");
    EXPECT_STREQ(manager.history().command(1)->icon(), "\xee\xa7\xb1");
    // The cast relies on a group's entry being a CommandBatch even when it holds a single command.
    EXPECT_EQ(static_cast<const CommandBatch*>(manager.history().command(0))->children().size(), 1u);
}

TEST_F(History, AScopeGuardClosesTheGroupWhateverWayTheActionLeaves) {
    auto failingAction = [this] {
        CommandGroup group(manager, "Action", nullptr);
        manager.push<RecordingCommand>(&journal, 0);
        throw std::runtime_error("action failed");
    };
    // The exception unwinds the lambda, and the destructor of the group object ends the group on
    // the way out.
    EXPECT_THROW(failingAction(), std::runtime_error);
    EXPECT_EQ(manager.groupDepth(), 0);
    manager.flush();
    record(1); // its own entry, not adopted by a group left open
    EXPECT_EQ(manager.history().count(), 2);
    // A stray end at depth 0 changes nothing.
    manager.endGroup();
    EXPECT_EQ(manager.groupDepth(), 0);
}

TEST_F(History, ClearReleasesEverythingAndKeepsTheOtherManager) {
    Journal otherJournal;
    CommandManager other(&pool, 32);
    record(3);
    other.push<RecordingCommand>(&otherJournal, 0);
    other.flush();
    manager.push<RecordingCommand>(&journal, 10); // still queued
    manager.clear();
    // The history is released first, from the oldest entry on, and then the command that was still
    // queued.
    EXPECT_EQ(journal, (Journal{"d0", "d1", "d2", "d10"}));
    EXPECT_EQ(manager.history().count(), 0);
    // The one command left alive belongs to the other manager, which clear must not touch although
    // both use this pool.
    EXPECT_EQ(pool.liveCount(), 1u);
    other.execute<CommandUndo>();
    other.flush();
    EXPECT_EQ(otherJournal, (Journal{"u0"}));
    record(1);
    // Clearing also resets the index, so the next entry is numbered 0 again.
    EXPECT_EQ(manager.history().index(), 0);
}

TEST_F(History, ARedoThatQueuesWaitsForTheNextFlush) {
    struct Queuing : RecordingCommand {
        Queuing(Journal* journal, CommandManager* manager) : RecordingCommand(journal, 1), manager(manager) {}
        bool redo() override {
            // This push reaches the manager in the middle of its flush, so the queue has to cope
            // with growing while it is being run.
            manager->push<RecordingCommand>(journal, 2);
            return RecordingCommand::redo();
        }
        CommandManager* manager;
    };
    manager.execute<Queuing>(&journal, &manager);
    manager.flush();
    // Taking in the new command during the same flush would make this 2.
    EXPECT_EQ(manager.history().count(), 1);
    manager.flush();
    EXPECT_EQ(manager.history().count(), 2);
}

TEST(CommandContext, NamedManagersShareThePoolAndStayApart) {
    auto& context = Tulm::Studio::IntegrationUI::CommandContext::Instance();
    // The context is one shared instance, so this holds only while its commands still fit into the
    // first block.
    EXPECT_EQ(context.pool.blockCount(), 1u);
    CommandManager* fsm = context.get("VisualFSM");
    // Asking for the same name again has to return the same manager, or the history kept under
    // that name would be lost to the caller.
    EXPECT_EQ(fsm, context.get("VisualFSM"));
    EXPECT_NE(fsm, &context.manager);
    EXPECT_EQ(fsm->commandPool(), &context.pool);
    EXPECT_EQ(fsm->history().limit(), 32);
}

TEST_F(History, TheDocumentsUndoGroupIsAGroupOfTheManager) {
    // Passes the document's own undo groups on to the manager: the scope below opens and closes a
    // manager group, so its two commands become one entry named after the scope.
    Tulm::Studio::IntegrationUI::CommandUndoGroup undoGroup(manager);
    {
        Tulm::Studio::IntegrationUI::UndoGroupScope scope(&undoGroup, "Import");
        manager.push<RecordingCommand>(&journal, 0);
        manager.push<RecordingCommand>(&journal, 1);
    }
    manager.flush();
    ASSERT_EQ(manager.history().count(), 1);
    EXPECT_STREQ(manager.history().command(0)->name(), "Import");
    EXPECT_EQ(manager.groupDepth(), 0);
}
