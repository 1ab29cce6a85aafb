// The FSM picker on a headless UI: the preset on demand and apart from the user's machines, the "-" entry, and a
// uuid that names no machine kept until the user picks another.
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"

#include <gtest/gtest.h>

using namespace Tulm::VisualFSM;

namespace {

class FSMPicker : public ::testing::Test {
protected:
    std::function<void()> body() {
        return HeadlessUI::inWindow("picker", ImVec2(400, 400), [this] {
            changed = project.renderFSMPicker("fsm.row", uuid) || changed;
            comboId = ImGui::GetID("###fsm.row");
        });
    }
    // A menu row takes the mouse through an unnamed selectable inside the id of its label.
    static ImGuiID rowId(ImGuiWindow* list, const char* id) {
        return ImHashStr("", 0, list->GetID((std::string("###") + id).c_str()));
    }
    // Opens the list and chooses the entry whose label ends in "###`id`".
    void choose(const char* id) {
        ui.frame(body());
        ui.click(ui.locate(comboId, ImVec2(0, 0), ImVec2(400, 100), body()), body());
        // The list fits itself to its rows over its first frames.
        ui.frames(2, body());
        ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
        ASSERT_NE(list, nullptr);
        const ImVec2 at = ui.locate(rowId(list, id), list->Pos, list->Pos + list->Size, body(), 4.0f);
        ASSERT_GE(at.x, 0.0f) << id;
        ui.click(at, body());
    }

    HeadlessUI ui;
    FSMProject project;
    Uuid uuid;
    bool changed = false;
    ImGuiID comboId = 0;
};

} // namespace

TEST_F(FSMPicker, OffersThePresetApartAndTheUsersMachinesByName) {
    // Drawn once on a project without machines, the picker makes the preset; a nil uuid is no change.
    ui.frames(2, body());
    FSM* preset = project.presetFSM();
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(project.FSMs.size(), 1u);
    EXPECT_FALSE(changed);

    FSM* door = project.createFSM("Door", Uuid{}, 7);
    choose("7");
    EXPECT_TRUE(changed);
    EXPECT_EQ(uuid, door->uuid);
    changed = false;
    choose("default");
    EXPECT_EQ(uuid, preset->uuid);
    // The preset and "-" leave the list open (only a machine's row closes it): the preset is never among the
    // user's machines there.
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(list, nullptr);
    EXPECT_GE(ui.locate(rowId(list, "7"), list->Pos, list->Pos + list->Size, body(), 4.0f).x, 0.0f);
    EXPECT_LT(ui.locate(rowId(list, "-1"), list->Pos, list->Pos + list->Size, body(), 4.0f).x, 0.0f);
    ui.click(ImVec2(390, 390), body());
    choose("null");
    EXPECT_TRUE(uuid.isNil());
}

TEST_F(FSMPicker, KeepsAUuidThatNamesNoMachineUntilAnotherIsChosen) {
    FSM* door = project.createFSM("Door", Uuid{}, 7);
    uuid = door->uuid;
    project.removeFSM(door); // say, removed and not yet put back by undo
    ui.frames(3, body());
    EXPECT_EQ(uuid, door->uuid);
    EXPECT_FALSE(changed);
    project.addFSM(door);
    ui.frame(body());
    EXPECT_EQ(uuid, door->uuid);
}
