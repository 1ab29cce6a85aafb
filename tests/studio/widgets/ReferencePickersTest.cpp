// Reference combos: live candidates in source order, the none row, dangling current values.
#include "studio/widgets/ReferencePickers.h"

#include "studio/widgets/ObjectLabel.h"

#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <vector>

using namespace DocumentTree;

namespace {

// Holds three stages in a fixed order. The same vector is passed to the combo as its candidate
// array, so an expected row can be written as an index into stages.
class ReferenceCombo : public TreeFixture {
protected:
    ReferenceCombo() {
        stages = {addStage(nullptr, "first"), addStage(nullptr, "second"), addStage(nullptr, "third")};
        frame();
    }
    // Opens the combo, clicks row `row` of its popup and answers what was chosen (or nothing).
    struct Pick {
        bool chosen = false;
        // The address 1 means "never written". It has to differ from nullptr, which is the answer
        // when the none row is chosen, and it is compared but never followed.
        Identifiable* out = reinterpret_cast<Identifiable*>(1);
    };
    // Draws one frame to learn where the combo is, clicks it open, gives the popup two more
    // frames, then works out the row's position from the popup window and clicks that. A click
    // that hits no row leaves the Pick as it was built.
    Pick pickRow(const Identifiable* current, const ReferenceFilter& filter, bool allowNone, int row) {
        HeadlessUI ui;
        Pick pick;
        ImVec2 frameAt;
        auto draw = HeadlessUI::inWindow("panel", ImVec2(400, 400), [&] {
            // The combo writes to a local, which is copied out when the call returns true. Later
            // frames that return false therefore cannot disturb the pick.
            Identifiable* out = pick.out;
            if (RenderReferenceCombo("Stage", stages.data(), stages.size(), current, &out, filter, "(none)",
                                     allowNone)) {
                pick.chosen = true;
                pick.out = out;
            }
        });
        // The window can be looked up once it has been drawn, and the frame height needs a current
        // ImGui frame, so both are read inside this callback after draw().
        ui.frame([&] {
            draw();
            ImGuiWindow* panel = ImGui::FindWindowByName("panel");
            frameAt = ImVec2(panel->Pos.x + 60, panel->Pos.y + ImGui::GetFrameHeight() + 14);
        });
        ui.click(frameAt, draw);
        ui.frames(2, draw);
        ImGuiContext& g = *ui.context;
        EXPECT_FALSE(g.OpenPopupStack.empty());
        // EXPECT_FALSE records the failure but carries on, so this return keeps back() from being
        // called on an empty stack.
        if (g.OpenPopupStack.empty()) {
            return pick;
        }
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        // The program's combo popups have neither padding nor item spacing: rows are one frame height apart.
        const float rowHeight = ImGui::GetFrameHeight();
        // Half a row is added to hit the middle: row 2 is clicked 2.5 row heights below the
        // popup's top.
        const ImVec2 at(popup->Pos.x + 30, popup->Pos.y + rowHeight * (float(row) + 0.5f));
        ui.click(at, draw);
        return pick;
    }

    std::vector<Identifiable*> stages;
};

} // namespace

TEST_F(ReferenceCombo, RowsAreLiveCandidatesInOrder) {
    struct Case {
        const char* name;
        bool allowNone;
        int row;
        int expected; // index into stages, -1 none chosen, -2 nothing chosen
    } cases[] = {
        {"none row first", true, 0, -1},
        {"then the array's order", true, 1, 0},
        {"without none", false, 0, 0},
        {"last", false, 2, 2},
    };
    for (const Case& c : cases) {
        Pick pick = pickRow(nullptr, nullptr, c.allowNone, c.row);
        ASSERT_TRUE(pick.chosen) << c.name;
        // With the none row shown, the stages move down by one, so row 1 answers stages[0];
        // without it row 0 does.
        EXPECT_EQ(pick.out, c.expected == -1 ? nullptr : stages[static_cast<size_t>(c.expected)]) << c.name;
    }
}

TEST_F(ReferenceCombo, RemovedCurrentIsRedAndNotListed) {
    stages[0]->setRemoved(true);
    frame();
    // The removed stage takes up no row even though it is the current value, so row 0 is already
    // stages[1].
    const Pick pick = pickRow(stages[0], nullptr, false, 0);
    ASSERT_TRUE(pick.chosen);
    EXPECT_EQ(pick.out, stages[1]);
    const ImVec4 color = ObjectStateColor(stages[0]);
    EXPECT_EQ(color.x, 1.0f);
    EXPECT_EQ(color.y, 0.0f);
    EXPECT_EQ(color.z, 0.0f);
}

TEST_F(ReferenceCombo, FilterRejectingAllLeavesTheNoneRow) {
    const ReferenceFilter none = [](const Identifiable*, const Identifiable*) { return false; };
    Pick first = pickRow(stages[1], none, true, 0);
    ASSERT_TRUE(first.chosen);
    EXPECT_EQ(first.out, nullptr);
    // The none row is the popup's whole content here, so a click one row lower lands on nothing.
    Pick second = pickRow(stages[1], none, true, 1);
    EXPECT_FALSE(second.chosen);
}

TEST_F(ReferenceCombo, FilterSeesCurrentAndCandidate) {
    const ReferenceFilter notCurrent = [](const Identifiable* current, const Identifiable* candidate) {
        return candidate != current;
    };
    // The current value is stages[0] and the filter drops it, which moves stages[1] up to row 0.
    const Pick pick = pickRow(stages[0], notCurrent, false, 0);
    ASSERT_TRUE(pick.chosen);
    EXPECT_EQ(pick.out, stages[1]);
}

TEST_F(ReferenceCombo, EditRowButtonAnswersAndLeavesTheChoiceAlone) {
    HeadlessUI ui;
    Identifiable* out = nullptr;
    int pressed = 0;
    ImVec2 button;
    auto draw = HeadlessUI::inWindow("panel", ImVec2(400, 200), [&] {
        button = ImVec2(ImGui::GetCursorScreenPos().x + 5, ImGui::GetCursorScreenPos().y + 5);
        // Adds up the true answers over all frames of the click, so a button that answered in two
        // frames would give 2.
        pressed += RenderReferenceEditRow("Stage", stages.data(), stages.size(), stages[1], &out, nullptr, "-", false);
    });
    ui.frame(draw);
    ui.click(button, draw);
    EXPECT_EQ(pressed, 1);
    // The current value is stages[1], yet pressing the button must not copy it, or anything else,
    // to out.
    EXPECT_EQ(out, nullptr);
}
