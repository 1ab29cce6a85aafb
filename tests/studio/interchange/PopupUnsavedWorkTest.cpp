// The question before New, Open or Quit on a changed project: Save, Discard or Cancel.
#include "studio/interchange/PopupUnsavedWork.h"

#include "studio/widgets/ConfirmBoxManager.h"

#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>

using namespace Tulm::Studio;
using Tulm::Studio::IntegrationUI::AskUnsavedWork;
using Tulm::Studio::IntegrationUI::PopupUnsavedWork;

namespace {

// One UI pass for HeadlessUI: its frames and clicks call this to draw whatever boxes the manager
// holds.
void pass() {
    ConfirmBoxManager::instance().renderAll();
}

// The centre of answer `k` (Save, Discard, Cancel) in the open question.
ImVec2 answer(int k) {
    char name[48];
    // The id in the window name is the one the manager gives this popup type. The window exists
    // once a frame has drawn it, and `box` is used without a null check, so run frames before
    // calling this.
    std::snprintf(name, sizeof(name), "###confirm.box.%d", ConfirmBoxManager::idOf<PopupUnsavedWork>());
    ImGuiWindow* box = ImGui::FindWindowByName(name);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float spacing = style.ItemSpacing.x * 2;
    // Three equal buttons share the inner width with two gaps. With a box 400 wide, padding 8 and
    // item spacing 8, the gap is 16 and a button (400 - 16 - 32) / 3 = 117.3; answer 1 then lies
    // at 8 + 58.7 + 133.3 = 200, the middle of the box.
    const float width = (box->Size.x - style.WindowPadding.x * 2 - spacing * 2) / 3;
    return ImVec2(box->Pos.x + style.WindowPadding.x + width * 0.5f + float(k) * (width + spacing),
                  box->Pos.y + box->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f);
}

} // namespace

TEST(PopupUnsavedWork, AnswersDecideWhetherTheActionGoesOn) {
    struct Case {
        const char* name;
        int answer; // 0 Save, 1 Discard, 2 Cancel
        bool saveSucceeds;
        int saves, proceeds;
    } cases[] = {
        {"save", 0, true, 1, 1},
        {"failing save keeps the project", 0, false, 1, 0},
        {"discard", 1, true, 0, 1},
        {"cancel keeps everything", 2, true, 0, 0},
    };
    for (const Case& c : cases) {
        HeadlessUI ui;
        int saves = 0;
        int proceeds = 0;
        const bool asked = AskUnsavedWork(
            true, "Open Project",
            [&] {
                ++saves;
                return c.saveSucceeds;
            },
            [&] { ++proceeds; });
        EXPECT_TRUE(asked);
        // Asking must not run the action yet; it waits for the click below.
        EXPECT_EQ(proceeds, 0) << c.name;
        // The click position is computed from the drawn box, so the box needs its frames first.
        ui.frames(3, pass);
        ui.click(answer(c.answer), pass);
        EXPECT_EQ(saves, c.saves) << c.name;
        EXPECT_EQ(proceeds, c.proceeds) << c.name;
        EXPECT_TRUE(ConfirmBoxManager::instance().empty()) << c.name;
        // The manager is shared by all cases, so a box left by a failed case must not reach the
        // next one.
        ConfirmBoxManager::instance().clear();
    }
}

TEST(PopupUnsavedWork, UnchangedProjectGoesOnWithoutAsking) {
    int saves = 0;
    int proceeds = 0;
    EXPECT_FALSE(AskUnsavedWork(
        false, "New Project",
        [&] {
            ++saves;
            return true;
        },
        [&] { ++proceeds; }));
    // With nothing to save the action runs inside the call itself, so no UI or frame is needed
    // here.
    EXPECT_EQ(proceeds, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(ConfirmBoxManager::instance().empty());
}
