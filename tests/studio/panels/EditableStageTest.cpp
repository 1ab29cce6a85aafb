// The stage panel: Paste Transform opens the box and a confirmed paste moves the stage's content as one step; an
// uneditable stage disables the button; the clip range keeps its minimum at or below its maximum.
#include "studio/panels/EditableStage.h"

#include "studio/panels/ConfirmBoxDelegatorPasteTransform.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/commands/CommandContext.h"

#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentTree;

namespace {

// Fixture with a stage holding one model, so that a change made through the stage's panel can be
// read off its content.
class EditableStagePanel : public TreeFixture {
protected:
    void SetUp() override {
        stage = addStage(nullptr, "Lobby");
        model = addItem<FakeModel>(addLayer(stage));
        frame();
    }
    void TearDown() override {
        // The boxes and the command history outlive the fixture; the tests check for no open box
        // and for exactly one step.
        Tulm::Studio::ConfirmBoxManager::instance().clear();
        CommandContext::Instance().manager.clear();
    }
    std::function<void()> panelWindow(const std::function<void()>& ids) {
        return HeadlessUI::inWindow("panel", ImVec2(500, 600), [this, ids] {
            ids();
            panel.render(stage, false);
        });
    }
    ImVec2 find(ImGuiID id, const std::function<void()>& draw) {
        return ui.locate(id, ImVec2(0, 0), ImVec2(500, 600), draw, 5.0f);
    }
    static void fold(const char* key) { ImGui::GetStateStorage()->SetInt(ImGui::GetID(key), 0); }

    HeadlessUI ui;
    EditableStage panel;
    Stage* stage = nullptr;
    FakeModel* model = nullptr;
};

} // namespace

TEST_F(EditableStagePanel, PasteButtonOpensTheBoxUnlessUneditable) {
    ImGuiID button = 0;
    auto draw = panelWindow([&] {
        fold("###Stage");
        fold("###Label");
        button = ImGui::GetID("###button.paste.transform");
    });
    ui.frame(draw);
    const ImVec2 at = find(button, draw);
    ASSERT_GE(at.x, 0);
    // The flag changes only between clicks, and the point found while the button was enabled
    // serves both. Without the check for no box, a box opened by the first click could pass for
    // the second's.
    stage->state |= Statable::Uneditable;
    ui.click(at, draw);
    EXPECT_TRUE(Tulm::Studio::ConfirmBoxManager::instance().empty()) << "the button is disabled";
    stage->state &= ~Statable::Uneditable;
    ui.click(at, draw);
    auto* box = static_cast<ConfirmBoxDelegatorPasteTransform*>(Tulm::Studio::ConfirmBoxManager::instance().find(
        Tulm::Studio::ConfirmBoxManager::idOf<ConfirmBoxDelegatorPasteTransform>()));
    ASSERT_NE(box, nullptr);
    // Sixteen numbers, row by row: the 5 ends the third row, so the matrix is a translation by 5
    // along Z. With zUp off it is taken as it stands.
    box->text = "1 0 0 0 0 1 0 0 0 0 1 5 0 0 0 1";
    box->zUp = false;
    // The text has to be parsed before the box is confirmed.
    ASSERT_TRUE(box->parse());
    box->onClose(1);
    EXPECT_EQ(model->getTransform(), mat4()) << "Cancel changes nothing";
    box->onClose(2);
    // The paste is given to the stage and the model in its layer moves with it. It started at
    // mat4(), so it ends at exactly the pasted matrix.
    EXPECT_EQ(model->getTransform(), mat4::translation(double3(0, 0, 5)));
    CommandContext::Instance().manager.flush();
    // Opening the box and cancelling it add nothing to the history.
    EXPECT_EQ(CommandContext::Instance().manager.history().count(), 1);
}

TEST_F(EditableStagePanel, ClipRangeMinimumNeverPassesTheMaximum) {
    stage->clipRangeY = float2(-10.0f, 20.0f);
    ImGuiID low = 0;
    auto draw = panelWindow([&] {
        fold("###Stage");
        fold("###Label");
        ImGui::PushID("###ClipRangeY");
        low = ImGui::GetID("##min");
        ImGui::PopID();
    });
    ui.frame(draw);
    const ImVec2 at = find(low, draw);
    ASSERT_GE(at.x, 0);
    // Cleared after the search, so that the bit checked below comes from the drag.
    stage->pendingFlags = 0;
    // Dragging right raises the minimum from -10. It has to stop at the maximum instead of pushing
    // it up, so the maximum is still exactly 20 afterwards.
    ui.drag(at, ImVec2(at.x + 400.0f, at.y), 20, draw);
    EXPECT_LE(stage->clipRangeY.x, stage->clipRangeY.y);
    EXPECT_EQ(stage->clipRangeY.y, 20.0f);
    EXPECT_GT(stage->clipRangeY.x, -10.0f);
    // Tested as a mask, so other bits may be set as well.
    EXPECT_NE(stage->pendingFlags & 0x20u, 0u);
    // Goes far past the left edge of the window; even then the minimum must not fall below -300.
    ui.drag(at, ImVec2(at.x - 1200.0f, at.y), 40, draw);
    EXPECT_GE(stage->clipRangeY.x, -300.0f);
}
