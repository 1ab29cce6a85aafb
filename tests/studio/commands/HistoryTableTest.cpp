/*
 * Runs the history list in real ImGui frames and checks that a click on a row turns into undo or
 * redo steps. The fixture fills the history with numbered commands, puts the pointer on a row and
 * clicks; the click only queues work, so each test flushes the manager before it reads the journal
 * for what ran and in which order. The row text is tested on its own, without a window.
 */
#include "studio/commands/HistoryTable.h"

#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"

#include "RecordingCommand.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>
#include <imgui.h>

using Tulm::Studio::CommandManager;
using Tulm::Studio::CommandPool;
using Tulm::Studio::HistoryTable;
using Journal = std::vector<std::string>;

namespace {

class HistoryWindow : public ::testing::Test {
protected:
    static constexpr float kTop = 20.0f;

    // The pointer starts outside the window, so no row is hovered until draw() moves it there.
    HistoryWindow() {
        pool.grow();
        ui.io().MousePos = ImVec2(-100.0f, -100.0f);
    }
    // Destroyed commands write to the journal, and the journal, declared last, is the first member
    // to go. Clearing here destroys the recorded commands while it still exists.
    ~HistoryWindow() override { manager.clear(); }

    // A push records a command without calling its redo, so the journal is still empty afterwards.
    // Five commands leave the history index at 4.
    void record(int count) {
        for (int i = 0; i < count; ++i) {
            manager.push<RecordingCommand>(&journal, i);
            manager.flush();
        }
    }
    // One frame of the window; with a row given, the pointer moves there, presses and releases in the next
    // frames (a selectable takes the click on release).
    void draw(int clickRow = -1) {
        // The 16 added pixels aim at the middle of the row: row 1 is clicked at y = 20 + 32 + 16 =
        // 68.
        if (clickRow >= 0) {
            ui.io().MousePos = ImVec2(100.0f, rowTop(clickRow) + 16.0f);
            frame();
            ui.io().MouseDown[0] = true;
            frame();
            ui.io().MouseDown[0] = false;
        }
        frame();
    }
    // Rows are 32 pixels high with no spacing in this window.
    static float rowTop(int row) { return kTop + row * 32.0f; }

    void frame() {
        ui.frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, kTop));
            ImGui::SetNextWindowSize(ImVec2(400.0f, 500.0f));
            // Without padding and spacing the first row starts at kTop and the rows touch, which
            // rowTop() counts on.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
            ImGui::Begin("History", nullptr, ImGuiWindowFlags_NoDecoration);
            HistoryTable(manager).render();
            ImGui::End();
            ImGui::PopStyleVar(2);
        });
    }

    HeadlessUI ui;
    CommandPool pool;
    CommandManager manager{&pool, 32};
    Journal journal;
};

} // namespace

TEST_F(HistoryWindow, AClickOnAnEarlierRowUndoesDownToItAtTheNextFlush) {
    record(5);
    draw(1);
    EXPECT_TRUE(journal.empty()); // queued, not yet run
    EXPECT_EQ(manager.history().index(), 4);
    manager.flush();
    // From index 4 down to 1 takes three undos, newest first. Row 1 itself stays done.
    EXPECT_EQ(journal, (Journal{"u4", "u3", "u2"}));
    EXPECT_EQ(manager.history().index(), 1);
}

TEST_F(HistoryWindow, WithEverythingUndoneAClickRedoesUpToTheRow) {
    record(4);
    // Four steps back take the index from 3 to -1, where no command is done.
    manager.execute<Tulm::Studio::CommandUndo>(-1);
    manager.execute<Tulm::Studio::CommandUndo>(-1);
    manager.execute<Tulm::Studio::CommandUndo>(-1);
    manager.execute<Tulm::Studio::CommandUndo>(-1);
    manager.flush();
    journal.clear();
    ASSERT_EQ(manager.history().index(), -1);
    draw(2);
    manager.flush();
    EXPECT_EQ(journal, (Journal{"r0", "r1", "r2"}));
    // The current row does nothing.
    journal.clear();
    draw(2);
    manager.flush();
    EXPECT_TRUE(journal.empty());
}

TEST_F(HistoryWindow, AnEmptyHistoryDrawsNoRow) {
    draw(0);
    manager.flush();
    EXPECT_EQ(manager.history().count(), 0);
    EXPECT_EQ(pool.liveCount(), 0u);
}

TEST(HistoryTable, RowTextIsIconThenNameAndIsCut) {
    RecordingCommand command(nullptr, 0);
    char text[64];
    HistoryTable::rowText(command, text, sizeof text);
    EXPECT_STREQ(text, "    Recording"); // no icon: the name after four spaces
    // Eight bytes hold seven characters and the terminator: the four spaces and "Rec".
    char small[8];
    HistoryTable::rowText(command, small, sizeof small);
    EXPECT_STREQ(small, "    Rec");
}
