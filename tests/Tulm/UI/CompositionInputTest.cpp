// The composition queue against a text field of a headless UI context: positions from outside the text.
#include "Tulm/UI/CompositionInput.h"

#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// A UI context with one text field, focused, holding "abc" with the cursor at its end.
class Field {
public:
    Field() {
        std::strcpy(buffer, "abc");
        focus = true;
        ui.frames(2, body());
        if (ImGuiInputTextState* f = field())
            f->Stb.cursor = f->Stb.select_start = f->Stb.select_end = 3;
    }

    std::function<void()> body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("window");
            if (focus) {
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            ImGui::InputText("##field", buffer, sizeof(buffer));
            ImGui::End();
        };
    }

    ImGuiInputTextState* field() {
        ImGuiContext* g = ImGui::GetCurrentContext();
        return g->InputTextState.ID != 0 && g->InputTextState.ID == g->ActiveId ? &g->InputTextState : nullptr;
    }

    // Queues `units` with the composition at [start, end) and runs the UI frame that takes them.
    void compose(std::initializer_list<uint16_t> units, int start, int end) {
        Tulm::UI::CompositionInput* in = Tulm::UI::compositionInput(ui.context);
        in->InputQueueComposition = units;
        in->InputCompositionStart = start;
        in->InputCompositionEnd = end;
        ui.frame(body());
    }

    HeadlessUI ui;
    char buffer[64] = {};
    bool focus = false;
};

} // namespace

// Positions before the text, past its end or the wrong way round are clamped to the text, so the next Backspace
// deletes inside it (a negative selection used to abort it).
TEST(CompositionInput, PositionsAreClampedToTheText) {
    struct Case {
        int start, end;
        int selectedFrom, selectedTo; // in "abcxy", after the insertion at 3
        const char* afterBackspace;
    };
    const Case cases[] = {
        {0, 2, 3, 5, "abc"},              // the ordinary composition: "xy" selected
        {-5, -1, 0, 2, "cxy"},            // both before the text
        {-1, 100, 2, 5, "ab"},            // one on each side
        {INT_MIN, INT_MAX, 0, 5, ""},     // the extremes, without overflow
        {4, 1, 5, 5, "abcx"},             // an end before its start selects nothing
        {INT_MAX, INT_MAX, 5, 5, "abcx"}, // far past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ", " << c.end);
        Field f;
        ASSERT_NE(f.field(), nullptr);
        f.compose({'x', 'y'}, c.start, c.end);
        ASSERT_NE(f.field(), nullptr);
        EXPECT_EQ(std::string(f.buffer), "abcxy");
        EXPECT_EQ(f.field()->Stb.select_start, c.selectedFrom);
        EXPECT_EQ(f.field()->Stb.select_end, c.selectedTo);
        EXPECT_EQ(f.field()->Stb.cursor, c.selectedTo);

        f.ui.tap(Tulm::KeyCode::kBackspace, f.body());
        EXPECT_EQ(std::string(f.buffer), c.afterBackspace);
    }
}

// The queue of a single 0 deletes the selection; a selection that reaches outside the text deletes only its part
// inside.
TEST(CompositionInput, DeletionStaysInsideTheText) {
    Field f;
    ASSERT_NE(f.field(), nullptr);
    f.field()->Stb.select_start = -3;
    f.field()->Stb.select_end = 2;
    f.compose({0}, 0, 0);
    f.ui.frame(f.body());
    EXPECT_EQ(std::string(f.buffer), "c");
    ASSERT_NE(f.field(), nullptr);
    EXPECT_EQ(f.field()->Stb.cursor, 0);
    f.ui.tap(Tulm::KeyCode::kDelete, f.body());
    EXPECT_EQ(std::string(f.buffer), "");
}

// The deletion goes through the field's own editing: Ctrl+Z brings the composition back instead of replaying an
// undo record that points past the shortened text (which aborted).
TEST(CompositionInput, DeletionCanBeUndone) {
    Field f;
    ASSERT_NE(f.field(), nullptr);
    f.compose({'x', 'y'}, -5, 100); // all of "abcxy" selected
    f.compose({0}, 0, 0);
    f.ui.frame(f.body());
    EXPECT_EQ(std::string(f.buffer), "");
    f.ui.setModifiers(true, false, false, false);
    f.ui.tap(Tulm::KeyCode::letter('Z'), f.body());
    EXPECT_EQ(std::string(f.buffer), "abcxy");
    f.ui.tap(Tulm::KeyCode::letter('Z'), f.body());
    f.ui.tap(Tulm::KeyCode::letter('Z'), f.body());
    f.ui.releaseAll();
    EXPECT_EQ(std::string(f.buffer), "abc");
}
