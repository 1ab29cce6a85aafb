// The property panels of a transition, a state and a machine on a headless UI: the trigger choice and its time
// and flag settings, the initial-state check box, the panel a selection shows, and Remove FSM.
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/PropertyPanels.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <gtest/gtest.h>

#include <string>
#include "Tulm/UI/Icons.h"

using namespace Tulm::VisualFSM;

namespace {

class PropertyPanels : public ::testing::Test {
protected:
    PropertyPanels() {
        fsm = project.createFSM("m", Uuid{}, 1);
        a = fsm->addState("a", Uuid{}, 101, nullptr);
        b = fsm->addState("b", Uuid{}, 102, nullptr);
        t = fsm->addTransition("", Uuid{}, 103, Link{101, 0, 102, Link::kInputPin}, nullptr);
    }
    std::function<void()> body(Component* shown) {
        return HeadlessUI::inWindow("panel", ImVec2(400, 560), [shown] { shown->renderProperties(); });
    }
    // Chooses an entry of the combo with `label` ("###id") from its popup, by the entry's id.
    void choose(Component* shown, const char* comboLabel, const std::string& entry, ImGuiID pushed) {
        auto draw = body(shown);
        ui.frame(draw);
        ImGuiWindow* panel = ImGui::FindWindowByName("panel");
        const ImGuiID combo = ImHashStr(comboLabel, 0, pushed);
        ui.click(ui.locate(combo, panel->Pos, panel->Pos + panel->Size, draw), draw);
        ui.frames(2, draw);
        ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
        ASSERT_NE(list, nullptr);
        const ImVec2 at = ui.locate(list->GetID(entry.c_str()), list->Pos, list->Pos + list->Size, draw, 4.0f);
        ASSERT_GE(at.x, 0.0f) << entry;
        ui.click(at, draw);
    }
    ImGuiID idScope(const char* window, int32_t id) {
        ImGuiWindow* panel = ImGui::FindWindowByName(window);
        return ImHashData(&id, sizeof(int), panel->ID);
    }

    HeadlessUI ui;
    FSMProject project;
    FSM* fsm = nullptr;
    State* a = nullptr;
    State* b = nullptr;
    Transition* t = nullptr;
};

} // namespace

TEST_F(PropertyPanels, ATriggerChoiceSetsItsSettingsAndDropsTheOthers) {
    EXPECT_TRUE(t->isInvalid()); // a new link has no trigger
    ui.frame(body(t));
    choose(t, "###combo.trigger", "Wait For Seconds##0", idScope("panel", 103));
    ui.frames(2, body(t));
    EXPECT_EQ(t->name, kTriggerWaitForSeconds);
    EXPECT_TRUE(t->isAuto);
    // The time-based section, open by default, engaged the setting with Smart Duration.
    ASSERT_TRUE(t->autoSetting);
    EXPECT_TRUE(t->autoSetting->useSmartDuration);
    EXPECT_EQ(t->flagCheck.size(), 1u);

    choose(t, "###combo.trigger", "Beginning##2", idScope("panel", 103));
    EXPECT_EQ(t->name, "Beginning");
    EXPECT_FALSE(t->isAuto);
    EXPECT_FALSE(t->autoSetting);
    EXPECT_FALSE(t->isInvalid());
}

TEST_F(PropertyPanels, FlagChecksNamingOnlyRegisteredFlagsAreValid) {
    project.flags.add("Door");
    t->name = kTriggerCheckFlags;
    t->flagCheck = {FlagCheck{FlagCheck::None, FlagCheck::None, "Door"}};
    EXPECT_FALSE(t->isInvalid());
    project.flags.remove("Door");
    EXPECT_TRUE(t->isInvalid());
}

TEST_F(PropertyPanels, TheMachinePanelShowsTheFirstSelectedComponentsOrItsOwn) {
    EXPECT_EQ(std::string(propertiesTitle(fsm)), std::string(Tulm::Icons::StateMachine) + " FSM");
    project.selection.insert(b);
    EXPECT_EQ(std::string(propertiesTitle(fsm)), std::string(Tulm::Icons::State) + " State");
    // The machine's panel draws the state's: its initial-state box makes it the initial state.
    ImGuiID box = 0;
    auto draw = HeadlessUI::inWindow("panel", ImVec2(400, 560), [&] {
        fsm->renderProperties();
        ImGui::PushID(fsm->id);
        ImGui::PushID(b->id);
        box = ImGui::GetID("###checkbox.set.initial.state");
        ImGui::PopID();
        ImGui::PopID();
    });
    ui.frame(draw);
    ui.click(ui.locate(box, ImVec2(0, 0), ImVec2(400, 560), draw), draw);
    EXPECT_EQ(fsm->initialState, b);
    project.selection.clear();
    project.selection.insert(t);
    EXPECT_EQ(std::string(propertiesTitle(fsm)), std::string(Tulm::Icons::Transition) + " Transition");
}

TEST_F(PropertyPanels, RemoveFSMHandsTheCurrentMachineOver) {
    ImGuiID remove = 0;
    auto draw = HeadlessUI::inWindow("panel", ImVec2(400, 560), [&] {
        fsm->renderProperties();
        ImGui::PushID(fsm->id);
        remove = ImGui::GetID("###button.remove");
        ImGui::PopID();
    });
    project.current = fsm;
    ui.frame(draw);
    // The only machine cannot be removed: its button is disabled.
    const ImVec2 at = ui.locate(remove, ImVec2(0, 0), ImVec2(400, 560), draw);
    ui.click(at, draw);
    EXPECT_EQ(project.findFSM(fsm->uuid), fsm);
    FSM* other = project.createFSM("other", Uuid{}, 2);
    ui.frame(draw);
    ui.click(at, draw);
    // Without a recorder the removal is made at once.
    EXPECT_EQ(project.current, other);
    EXPECT_EQ(project.findFSM(fsm->uuid), nullptr);
}
