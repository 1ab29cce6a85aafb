// Runnables: their one-line descriptions and verdicts, their shared parameter storage and the flag list of the
// Set Flag editor, driven through a headless UI.
#include "Tulm/Core/ScratchText.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FlagRegistry.h"
#include "Tulm/VisualFSM/Runnable.h"
#include "Tulm/VisualFSM/RunnableList.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tulm::VisualFSM;

namespace {

// Checks runnables first as plain values, then through the widgets that edit them. A table of
// inputs runs through describe() and compares text and verdict, and another test probes the text
// limits of setText() and the reset done by setMethod(). The widget tests draw one window per
// frame, pick up widget ids inside the draw callback, and turn those ids into screen points for
// clicks. A frame therefore has to be drawn before an id can be located, and checks on the data
// follow the clicks.
struct DescribeCase {
    const char* what;
    int32_t method;
    bool enabled;
    float amount;
    const char* text;
    // `{}` in a row gives 0, 0, 0.
    float position[3];
    // False leaves the runnable with a null registry, which the flag methods report as INVALID
    // rather than BAD_PARAMETER.
    bool withRegistry;
    const char* description;
    int32_t validity;
};

// A verdict other than NONE is appended after " - ", except where the method itself is unusable:
// then the verdict is the whole text. A fade of 0 seconds is described as 0.001 and still counts
// as valid. "door" passes although "Door" was registered, because flag names match regardless of
// case, while "Window" is unknown and gives BAD_PARAMETER.
const DescribeCase kDescriptions[] = {
    {"new", Runnable::Invalid, false, 0, "", {}, true, "INVALID", Runnable::INVALID},
    {"set active", Runnable::SetActive, false, 0, "", {}, true, "Set Active (false)", Runnable::NONE},
    {"active", Runnable::SetActive, true, 0, "", {}, true, "Set Active (true)", Runnable::NONE},
    {"no animation", Runnable::PlayAnimation, false, 0, "", {}, true,
     "Play Animation (\"\", once) - BAD_PARAMETER", Runnable::BAD_PARAMETER},
    {"looping", Runnable::PlayAnimation, true, 0, "Looping", {}, true, "Play Animation (\"Looping\", loop)",
     Runnable::NONE},
    {"zero fade", Runnable::Fade, false, 0.0f, "", {}, true, "FadeOut (0.001)", Runnable::NONE},
    {"fade in", Runnable::Fade, true, 2.0f, "", {}, true, "FadeIn (2.000)", Runnable::NONE},
    {"opacity", Runnable::SetOpacity, false, 0.5f, "", {}, true, "Set Opacity (0.50)", Runnable::NONE},
    {"auto-rotate", Runnable::SetAutoRotate, true, 0, "", {}, true, "Set Auto-Rotate (true)", Runnable::NONE},
    {"flag", Runnable::SetFlag, false, 0, "door", {}, true, "Set Flag (door)", Runnable::NONE},
    {"unknown flag", Runnable::SetFlag, false, 0, "Window", {}, true, "Set Flag (Window) - BAD_PARAMETER",
     Runnable::BAD_PARAMETER},
    {"no flag", Runnable::UnsetFlag, false, 0, "", {}, true, "Unset Flag () - BAD_PARAMETER",
     Runnable::BAD_PARAMETER},
    {"no registry", Runnable::SetFlag, false, 0, "Door", {}, false, "Set Flag (Door) - INVALID", Runnable::INVALID},
    {"unset, no registry", Runnable::UnsetFlag, false, 0, "Door", {}, false, "Unset Flag (Door) - INVALID",
     Runnable::INVALID},
    {"navigate", Runnable::NavigateTo, false, 0, "Lobby", {1, 2, 3}, true, "Navigate To (\"Lobby\", 1.0,2.0,3.0)",
     Runnable::NONE},
    {"no stage", Runnable::NavigateTo, false, 0, "", {1, 2, 3}, true,
     "Navigate To (\"\", 1.0,2.0,3.0) - BAD_PARAMETER", Runnable::BAD_PARAMETER},
    {"code 8", 8, false, 0, "", {}, true, "INCOMPATIBLE", Runnable::INCOMPATIBLE},
    {"code -2", -2, false, 0, "", {}, true, "INCOMPATIBLE", Runnable::INCOMPATIBLE},
};

} // namespace

TEST(Runnable, DescribesEveryMethodAndVerdict) {
    FlagRegistry flags;
    flags.add("Door");
    for (const DescribeCase& c : kDescriptions) {
        SCOPED_TRACE(c.what);
        Runnable r;
        // Written straight to the field, so codes such as 8 and -2 reach describe() as they are.
        // It comes before setText(), whose length limit depends on the method.
        r.method = c.method;
        r.parameters.enabled = c.enabled;
        r.parameters.amount = c.amount;
        ASSERT_TRUE(r.setText(c.text));
        for (int i = 0; i < 3; ++i) {
            r.parameters.position[i] = c.position[i];
        }
        // The registry is only pointed to, so it is declared outside the loop and outlives each
        // runnable.
        r.flagRegistry = c.withRegistry ? &flags : nullptr;
        const RunnableDescription d = Runnable::describe(r, EditorCatalog::instance());
        EXPECT_STREQ(d.text, c.description);
        EXPECT_EQ(d.validity, c.validity);
    }
    // Codes outside the known range still yield a printable name.
    EXPECT_STREQ(runnableValidityName(9), "INVALID");
    EXPECT_STREQ(runnableMethodName(8), "invalid");
    // Method names, unlike flag names, must match in case: the label is "Set Active", so this
    // lookup gives -1.
    EXPECT_EQ(runnableMethodCode("set active"), -1);
    EXPECT_EQ(runnableMethodCode("Navigate To"), Runnable::NavigateTo);
}

TEST(Runnable, AMethodChangeClearsEveryParameter) {
    Runnable r;
    r.setMethod(Runnable::NavigateTo);
    // The longest stage name that fits: 99 characters and the terminator fill 100 bytes.
    const std::string stage(99, 's');
    ASSERT_TRUE(r.setText(stage));
    EXPECT_FALSE(r.setText(std::string(100, 's'))); // no room for the terminator
    r.parameters.position[0] = 7.0f;
    EXPECT_EQ(r.text(), stage); // the name and the position are stored apart
    EXPECT_EQ(r.parameters.position[0], 7.0f);

    r.setMethod(Runnable::NavigateTo); // the same method keeps them
    EXPECT_EQ(r.text(), stage);
    // The detour through Fade makes the return to NavigateTo a real change, so neither the old
    // stage and position nor the 3.0 set here may show up afterwards.
    r.setMethod(Runnable::Fade);
    r.parameters.amount = 3.0f;
    r.setMethod(Runnable::NavigateTo);
    EXPECT_TRUE(r.text().empty());
    EXPECT_EQ(r.parameters.position[0], 0.0f);
    EXPECT_EQ(r.parameters.amount, 0.0f);

    r.setMethod(Runnable::PlayAnimation);
    // The limit for an animation name is two characters shorter than for a stage: 97 fit, 98 are
    // refused.
    EXPECT_TRUE(r.setText(std::string(97, 'a')));
    EXPECT_FALSE(r.setText(std::string(98, 'a')));
}

class FlagListEditor : public ::testing::Test {
protected:
    // The method is set before the text, since changing it afterwards would clear "Door" again.
    void SetUp() override {
        flags.add("Door");
        flags.add("Alarm");
        runnable.flagRegistry = &flags;
        runnable.setMethod(Runnable::SetFlag);
        runnable.setText("Door");
    }

    std::function<void()> body() {
        return HeadlessUI::inWindow("probe", ImVec2(400, 500), [this] {
            runnable.renderEditor(0);
            ImGui::PushID(0);
            // The id depends on the id stack, so it is taken inside the window and under the same
            // index, 0, that renderEditor() was given.
            comboId = ImGui::GetID("###combo.flags");
            ImGui::PopID();
        });
    }

    // Opens the flag list and gives back its window.
    ImGuiWindow* openList() {
        // This first frame fills in comboId; the one after the click lets the popup appear. The
        // result is null if no such window exists, so callers assert on it.
        ui.frame(body());
        const ImVec2 at = ui.locate(comboId, ImVec2(0, 0), ImVec2(400, 200), body());
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_GE(at.x, 0.0f);
        ui.click(at, body());
        ui.frame(body());
        return ImGui::FindWindowByName("##Combo_00");
    }

    ImVec2 find(ImGuiWindow* window, const char* id) {
        return ui.locate(window->GetID(id), window->Pos, window->Pos + window->Size, body(), 4.0f);
    }

    HeadlessUI ui;
    // Declared before the runnable that points to it, so it is destroyed after it.
    FlagRegistry flags;
    Runnable runnable;
    ImGuiID comboId = 0;
};

TEST_F(FlagListEditor, DeletingTheChosenFlagClearsItsName) {
    ImGuiWindow* list = openList();
    ASSERT_NE(list, nullptr);
    // Alarm is item 0, Door item 1.
    const ImVec2 remove = find(list, "###delete.flag.1");
    ASSERT_GE(remove.x, 0.0f);
    ui.click(remove, body());
    EXPECT_FALSE(flags.contains("Door"));
    EXPECT_TRUE(runnable.text().empty());
    // With its name cleared, the runnable is reported as having a bad parameter, not as INVALID,
    // since the registry is still there.
    EXPECT_EQ(Runnable::describe(runnable, EditorCatalog::instance()).validity, Runnable::BAD_PARAMETER);
}

TEST_F(FlagListEditor, DeletingAnotherFlagKeepsTheChoiceAndAddingTakesTheTypedName) {
    ImGuiWindow* list = openList();
    ASSERT_NE(list, nullptr);
    const ImVec2 remove = find(list, "###delete.flag.0");
    ASSERT_GE(remove.x, 0.0f);
    ui.click(remove, body());
    EXPECT_FALSE(flags.contains("Alarm"));
    EXPECT_EQ(runnable.text(), "Door");

    list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(list, nullptr);
    const ImVec2 field = find(list, "###add.flag.check");
    ASSERT_GE(field.x, 0.0f);
    // The click gives the field keyboard focus, which the typed characters need.
    ui.click(field, body());
    ui.type("Window", body());
    // The name being typed waits after the chosen one, in the same array.
    EXPECT_STREQ(runnable.pendingFlagText(), "Window");
    ui.tap(Tulm::KeyCode::kEnter, body());
    // Enter registers the name and empties the pending text, but the chosen flag stays "Door". The
    // lower-case lookup again relies on case being ignored.
    EXPECT_TRUE(flags.contains("window"));
    EXPECT_EQ(runnable.text(), "Door");
    EXPECT_STREQ(runnable.pendingFlagText(), "");
}

TEST(RunnableList, AddsAndRemovesThroughItsButtons) {
    HeadlessUI ui;
    FlagRegistry flags;
    RunnableList list;
    list.flagRegistry = &flags;
    ImGuiID add = 0;
    ImGuiID header = 0;
    ImGuiID remove = 0;
    auto body = HeadlessUI::inWindow("list", ImVec2(400, 500), [&] {
        list.render();
        add = ImGui::GetID("###button.add");
        remove = ImGui::GetID("###button.remove.0");
        // A section header takes clicks through the selectable inside its own id.
        ImGui::PushOverrideID(ImGui::GetID("###runnable.0"));
        header = ImGui::GetID("###section.header");
        ImGui::PopID();
    });
    ui.frame(body);
    for (int i = 0; i < 2; ++i) {
        // Located anew on each pass, so the second click does not depend on the button staying put
        // once an item is added.
        const ImVec2 at = ui.locate(add, ImVec2(0, 0), ImVec2(400, 500), body);
        ASSERT_GE(at.x, 0.0f);
        ui.click(at, body);
    }
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].method, Runnable::Invalid);
    // New items receive the list's own registry, without which their flag methods would be
    // INVALID.
    EXPECT_EQ(list.items[0].flagRegistry, &flags);
    // Marks the first item: if the one left at the end is Invalid, the right one was removed.
    list.items[0].setMethod(Runnable::SetActive);

    const ImVec2 open = ui.locate(header, ImVec2(0, 0), ImVec2(400, 500), body);
    ASSERT_GE(open.x, 0.0f);
    // The section is opened before its remove button is looked for.
    ui.click(open, body);
    const ImVec2 at = ui.locate(remove, ImVec2(0, 0), ImVec2(400, 500), body);
    ASSERT_GE(at.x, 0.0f);
    ui.click(at, body);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].method, Runnable::Invalid);
}
