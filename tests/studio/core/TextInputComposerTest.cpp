// The text input composer against a headless UI context: compositions over several frames, commits, a cleared
// composition, losing focus mid-composition, and text cut to the entry's size.
#include "studio/core/TextInputComposer.h"

#include "Tulm/UI/CompositionInput.h"
#include "Tulm/UI/HeadlessUI.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

using Composer = Tulm::Studio::TextInputComposer;

namespace {

// One text field, focused in the first frame, holding "ab" with the cursor at its end.
class TextInputComposer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        composer().reset();
        std::strcpy(buffer, "ab");
        focus = true;
        ui.frame(body());
        ui.frame(body());
        ASSERT_NE(field(), nullptr);
        field()->Stb.cursor = field()->Stb.select_start = field()->Stb.select_end = 2;
    }
    void TearDown() override { composer().reset(); }

    static Composer& composer() { return Composer::instance(); }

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

    // One engine frame as the main window's handler runs it, then the UI frame.
    struct Text {
        const char* utf8;
        bool committed;
    };
    void frame(std::initializer_list<Text> texts) {
        composer().update();
        for (const Text& t : texts) {
            composer().receiveText(t.utf8, t.committed);
        }
        composer().flush();
        ui.frame(body());
    }

    // The field's selection as [start, end) with the cursor, and its text.
    void expectField(const std::string& text, int start, int end, const char* when) {
        ASSERT_NE(field(), nullptr) << when;
        EXPECT_EQ(std::string(buffer), text) << when;
        EXPECT_EQ(std::min(field()->Stb.select_start, field()->Stb.select_end), start) << when;
        EXPECT_EQ(std::max(field()->Stb.select_start, field()->Stb.select_end), end) << when;
        EXPECT_EQ(field()->Stb.cursor, end) << when;
    }

    HeadlessUI ui;
    char buffer[64] = {};
    bool focus = false;
};

} // namespace

TEST_F(TextInputComposer, CompositionGrowsSelectedThenCommits) {
    composer().update();
    EXPECT_EQ(composer().getFocusedId(), field()->ID);
    EXPECT_FALSE(composer().isComposing());

    frame({{"k", false}});
    expectField("abk", 2, 3, "first composition frame");
    EXPECT_TRUE(composer().isComposing());

    frame({{"\xE3\x81\x8B", false}}); // か
    expectField("ab\xE3\x81\x8B", 2, 3, "second frame");
    EXPECT_TRUE(composer().isComposing());

    frame({{"\xE3\x81\x8Bn", false}});
    expectField("ab\xE3\x81\x8Bn", 2, 4, "third frame");
    EXPECT_TRUE(composer().isComposing());

    // The commit, followed by the input method clearing its composition.
    frame({{"\xE3\x81\x8B\xE3\x82\x93", true}, {"", false}}); // かん
    expectField("ab\xE3\x81\x8B\xE3\x82\x93", 4, 4, "commit frame");
    EXPECT_FALSE(composer().isComposing());

    // Typing after the commit goes on at the cursor.
    frame({{"!", true}});
    expectField("ab\xE3\x81\x8B\xE3\x82\x93!", 5, 5, "plain typing");
}

TEST_F(TextInputComposer, CommitAndNewCompositionInOneFrame) {
    frame({{"x", true}, {"y", false}});
    expectField("abxy", 3, 4, "committed x, composing y");
    EXPECT_TRUE(composer().isComposing());
    EXPECT_EQ(composer().getCompositionStart(), 1);
    EXPECT_EQ(composer().getCompositionLength(), 1);
}

TEST_F(TextInputComposer, ClearedCompositionIsDeleted) {
    frame({{"kan", false}});
    expectField("abkan", 2, 5, "composing");
    frame({{"", false}, {"", false}});
    expectField("ab", 2, 2, "cleared");
    EXPECT_FALSE(composer().isComposing());
}

TEST_F(TextInputComposer, DeactivateKeepsTheCompositionAsText) {
    frame({{"kan", false}});
    expectField("abkan", 2, 5, "composing");
    composer().deactivate();
    EXPECT_EQ(composer().getFocusedId(), 0u);
    EXPECT_FALSE(composer().isComposing());
    ui.frame(body());
    expectField("abkan", 5, 5, "after losing focus");
    // Text arriving before the next update has no field to go to.
    composer().receiveText("z", true);
    EXPECT_TRUE(composer().getTextEntries().empty());
}

TEST_F(TextInputComposer, FollowsTheActiveField) {
    composer().update();
    const uint32_t id = composer().getFocusedId();
    EXPECT_NE(id, 0u);
    ui.frame([this] {
        body()();
        ImGui::ClearActiveID();
    });
    composer().update();
    EXPECT_EQ(composer().getFocusedId(), 0u);
    // The composition ends with the field, but typed text keeps coming: the field that the next click activates
    // takes the keyboard a frame after the click, and the characters typed meanwhile must reach it.
    EXPECT_EQ(SDL_EventState(SDL_TEXTINPUT, SDL_QUERY), SDL_ENABLE);
    // Without a field nothing reaches the composition queue.
    composer().receiveText("q", true);
    composer().flush();
    EXPECT_TRUE(Tulm::UI::compositionInput()->InputQueueComposition.empty());
}

TEST_F(TextInputComposer, LongTextIsCutToWholeCharacters) {
    composer().update();
    // 29 letters and a character outside the basic plane, which needs two units and no longer fits.
    std::string text(29, 'a');
    text += "\xF0\x9F\x98\x80";
    composer().receiveText(text.c_str(), true);
    composer().receiveText("\xF0\x9F\x98\x80\xFF", false);
    const auto& entries = composer().getTextEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].count, 29);
    EXPECT_EQ(entries[0].text[28], 'a');
    EXPECT_EQ(entries[0].text[29], 0);
    EXPECT_EQ(entries[1].count, 2);
    EXPECT_EQ(entries[1].text[0], 0xD83D);
    EXPECT_EQ(entries[1].text[1], 0xDE00);
    EXPECT_EQ(entries[1].text[2], 0xFFFD); // the malformed byte
    EXPECT_FALSE(entries[1].committed);
}

// Where a composition starts is kept inside the field's text, whatever its selection holds.
TEST_F(TextInputComposer, CompositionStartStaysInsideTheText) {
    composer().update();
    struct Case {
        int selectStart, selectEnd, start;
    } cases[] = {{-4, -4, 0}, {-1, 1, 0}, {7, 9, 2}, {1, 2, 1}};
    for (const Case& c : cases) {
        composer().reset();
        composer().update();
        field()->Stb.select_start = c.selectStart;
        field()->Stb.select_end = c.selectEnd;
        composer().receiveText("k", false);
        EXPECT_EQ(composer().getCompositionStart(), c.start) << c.selectStart << ", " << c.selectEnd;
    }
    composer().reset();
}
