// The shared rows of the property panels: identity, locale texts, coordinates, list moves.
#include "studio/panels/PanelRows.h"

#include "studio/panels/ListElementMove.h"
#include "studio/widgets/StyleScope.h"
#include "studio/document/LocaleString.h"

#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <string>

using namespace DocumentTree;

namespace {

class PanelRows : public TreeFixture {
protected:
    // Runs `rows` in the panel window at the origin.
    static std::function<void()> window(const std::function<void()>& rows) {
        // Without a panel object of its own: each test draws just the rows it is about, and
        // computes their ids in the same closure.
        return HeadlessUI::inWindow("panel", ImVec2(500, 300), rows);
    }
    HeadlessUI ui;
};

} // namespace

TEST_F(PanelRows, IdentityNameEditableUnlessImmutable) {
    for (bool immutable : {false, true}) {
        // A new UI for each pass, hiding the fixture's, so that focus and clipboard of the first
        // pass cannot satisfy the second.
        HeadlessUI ui;
        Stage* stage = addStage(nullptr, "old");
        for (int i = 0; i < 16; ++i) {
            stage->uuid.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        }
        if (immutable) {
            stage->state |= Statable::Immutable;
        }
        ImGuiID nameId = 0;
        ImGuiID copyId = 0;
        auto draw = window([&] {
            nameId = ImGui::GetID("###Name");
            copyId = ImGui::GetID("###button.uuid.copy");
            RenderIdentityPanel(stage, true);
        });
        ui.frame(draw);
        const ImVec2 copy = ui.locate(copyId, ImVec2(0, 0), ImVec2(500, 120), draw);
        ASSERT_GE(copy.x, 0);
        // Copying is expected to work in both passes: Immutable locks the name, not the copy
        // button.
        ui.click(copy, draw);
        EXPECT_EQ(ui.clipboard, "AAECAwQFBgcICQoLDA0ODw=="); // the 16 bytes 0..15 in standard Base64
        const ImVec2 name = ui.locate(nameId, ImVec2(0, 0), ImVec2(500, 120), draw);
        ASSERT_GE(name.x, 0);
        ui.click(name, draw);
        ui.retype("new", draw);
        // The same keys are typed in both passes; on an immutable stage they must leave "old" in
        // place.
        EXPECT_EQ(stage->name, immutable ? "old" : "new");
    }
}

TEST_F(PanelRows, LocaleEditorOffersEnabledLocalesOnly) {
    // A reference to the configuration in use, so the changes below act on the editor at once; the
    // copy is put back at the end.
    LocaleConfig& config = LocaleConfig::current();
    const LocaleConfig saved = config;
    LocaleString text;
    uint32_t edited = 0;
    // Gathers the returned bits over all frames, as a change may be reported in one frame only and
    // be gone in the next.
    auto draw = window([&] { edited |= RenderLocaleStringEditor(text, 0); });

    config.flags.fill(0);
    ui.frames(2, draw);
    EXPECT_EQ(edited, 0u);
    // ImGui moves CursorMaxPos on with every item, so equal heights mean that no row was drawn at
    // all.
    EXPECT_EQ(ImGui::FindWindowByName("panel")->DC.CursorMaxPos.y,
              ImGui::FindWindowByName("panel")->DC.CursorStartPos.y);

    config.flags[6] = 1; // de_DE alone
    ImGuiID field = 0;
    auto drawOne = window([&] {
        field = ImGui::GetID("###de_DE");
        edited |= RenderLocaleStringEditor(text, 0);
    });
    ui.frame(drawOne);
    const ImVec2 at = ui.locate(field, ImVec2(0, 0), ImVec2(500, 60), drawOne);
    ASSERT_GE(at.x, 0);
    ui.click(at, drawOne);
    ui.type("Hallo", drawOne);
    // The bit number is the locale's index: index 6 gives 64, and the text lands in texts[6].
    EXPECT_EQ(edited, 1u << 6);
    EXPECT_EQ(text.texts[6], "Hallo");
    EXPECT_TRUE(text.texts[0].empty());
    config = saved;
}

TEST_F(PanelRows, CoordinateModeIsSharedAndKeepsItsId) {
    const double position[3] = {1.5, 2.0, 3.0};
    ImGuiID button = 0;
    auto draw = window([&] {
        button = ImGui::GetID("###button.coordinate.mode");
        RenderCoordinateText(position);
    });
    // The mode is kept outside the widget and handed out by reference, so the test sets its own
    // start value.
    bool& in2D = CoordinateTextIn2D();
    in2D = false;
    ui.frame(draw);
    const ImVec2 at = ui.locate(button, ImVec2(0, 0), ImVec2(120, 60), draw);
    ASSERT_GE(at.x, 0);
    ui.click(at, draw);
    EXPECT_TRUE(in2D);
    // Same id in the other mode: the next click finds it at the same place.
    ui.click(at, draw);
    EXPECT_FALSE(in2D);
}

TEST_F(PanelRows, StyleScopePopsWhatItPushedOnce) {
    ui.frame([] {
        // The stacks are compared with their sizes on entry, not with zero, as the surrounding
        // frame may have entries of its own.
        const ImGuiContext& g = *GImGui;
        const int vars = g.StyleVarStack.Size;
        const int colors = g.ColorStack.Size;
        StyleScope scope;
        scope.pushVar(ImGuiStyleVar_Alpha, 0.5f);
        scope.pushVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        scope.pushColor(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
        scope.pop();
        // The second pop must find nothing left; otherwise it would take two variables and a
        // colour that others had pushed.
        scope.pop();
        EXPECT_EQ(g.StyleVarStack.Size, vars);
        EXPECT_EQ(g.ColorStack.Size, colors);
    });
}

TEST_F(PanelRows, ListRowDraggedOntoAnother) {
    // Kept outside the closure, because a drag runs over many frames and all three rows write to
    // the same state.
    ListElementMove state;
    ImVec2 rows[3];
    auto draw = window([&] {
        for (int i = 0; i < 3; ++i) {
            // All buttons are called "row"; the index keeps their ids apart.
            ImGui::PushID(i);
            ImGui::Button("row", ImVec2(200, 30));
            // 22 of the button's 30 pixels down is below the middle, which is why the release on
            // this point counts as "after".
            rows[i] = ImVec2(ImGui::GetItemRectMin().x + 100, ImGui::GetItemRectMin().y + 22);
            // Both calls follow the button directly, since ImGui's drag and drop works on the last
            // item submitted.
            ListElementMove::dragSource(i);
            ListElementMove::dropTarget(state, i);
            ImGui::PopID();
        }
    });
    ui.frame(draw);
    ui.drag(rows[0], rows[2], 8, draw, [&] {
        // No source is set until the drag has begun, so the first steps are not checked.
        if (state.source == 0) {
            EXPECT_EQ(state.target, -1); // hovering only
        }
    });
    EXPECT_EQ(state.source, 0);
    EXPECT_EQ(state.target, 2);
    EXPECT_TRUE(state.after); // released in the lower half
}

TEST_F(PanelRows, AxisConventionComboRows) {
    struct Case {
        const char* noneText;
        int start;
        int row;
        // With a none text, row 0 is that entry and gives -1, and the others move down by one: row
        // 5 gives 4. Without it row and index agree: row 7 gives 7.
        int expected;
    } cases[] = {{nullptr, -1, 0, 0}, {nullptr, 3, 7, 7}, {"*", 2, 0, -1}, {"*", -1, 5, 4}};
    for (const Case& c : cases) {
        HeadlessUI ui;
        int index = c.start;
        bool clicked = false;
        ImVec2 frameAt;
        auto draw = window([&] {
            // Read before the combo is drawn, when the cursor is still at its top left corner.
            frameAt = ImVec2(ImGui::GetCursorScreenPos().x + 40, ImGui::GetCursorScreenPos().y + 8);
            clicked |= RenderAxisConventionCombo("Origin", &index, c.noneText);
        });
        ui.frame(draw);
        ui.click(frameAt, draw);
        // The popup's window is known only once the popup has been drawn, so a frame comes before
        // the stack is read.
        ui.frame(draw);
        ASSERT_FALSE(ui.context->OpenPopupStack.empty());
        ImGuiWindow* popup = ui.context->OpenPopupStack.back().Window;
        // Aims at the middle of the row, each being one frame height tall: row 5 is clicked 5.5
        // heights below the popup's top.
        ui.click(ImVec2(popup->Pos.x + 30, popup->Pos.y + ImGui::GetFrameHeight() * (float(c.row) + 0.5f)), draw);
        EXPECT_TRUE(clicked) << c.row;
        EXPECT_EQ(index, c.expected) << c.row;
    }
    EXPECT_STREQ(AxisConventionNames()[4], "Right-handed, Y-Up (Tulm/Maya)");
}
