// The project panel: an origin edit makes the CRS change pending, Cancel drops it, Apply asks and records one
// conversion; the Tilemap section without a base map ends the panel.
#include "studio/panels/EditableProject.h"

#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/PopupApplyCRS.h"
#include "studio/commands/CommandContext.h"

#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include "TestServer.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentTree;

namespace {

// Fixture whose applied and target settings start out equal, so a pending change can come only
// from what a test does.
class EditableProjectPanel : public TreeFixture {
protected:
    void SetUp() override {
        project->crs = Tulm::Coord::CRSCatalog::find("EPSG:3857");
        project->targetCrs = project->crs;
        project->crsOffset = double3(100.0, 5.0, -200.0);
        project->targetCrsOffset = project->crsOffset;
        // The global context outlives the test, so its former project is kept here and put back in
        // TearDown.
        saved = global()->project;
        global()->project = project;
    }
    void TearDown() override {
        global()->project = saved;
        // The boxes and the command history are shared between tests too; an open box or a
        // recorded step would upset the next test's checks.
        Tulm::Studio::ConfirmBoxManager::instance().clear();
        CommandContext::Instance().manager.clear();
    }
    static Tulm::Studio::GlobalContext* global() { return Tulm::Studio::GlobalContext::Instance(); }

    std::function<void()> panelWindow(const std::function<void()>& ids) {
        return HeadlessUI::inWindow("panel", ImVec2(500, 600), [this, ids] {
            ids();
            panel.render(project, false);
        });
    }
    ImVec2 find(ImGuiID id, const std::function<void()>& draw) {
        return ui.locate(id, ImVec2(0, 0), ImVec2(500, 600), draw, 5.0f);
    }
    // Types a value into the target setting's origin field X and ends the edit.
    void editX(const char* value, const std::function<void()>& draw, ImGuiID x) {
        // Located anew on each call, since the test clicks buttons and changes the project between
        // two edits.
        const ImVec2 at = find(x, draw);
        // In GoogleTest a failed ASSERT leaves only this helper; the calling test runs on to its
        // own checks.
        ASSERT_GE(at.x, 0);
        ui.doubleClick(at, draw);
        ui.retype(value, draw);
        ui.tap(Tulm::KeyCode::kEnter, draw);
        ui.frames(2, draw);
    }

    HeadlessUI ui;
    EditableProject panel;
    Project* saved = nullptr;
};

} // namespace

TEST_F(EditableProjectPanel, OriginEditPendsCancelDropsApplyConverts) {
    ImGuiID x = 0, cancel = 0, apply = 0;
    auto draw = panelWindow([&] {
        // The address of the target setting is the id scope of its fields, so the panel has to
        // push the same pointer for "###X" to match.
        ImGui::PushID(&project->targetCrs);
        x = ImGui::GetID("###X");
        ImGui::PopID();
        cancel = ImGui::GetID("###button.cancel");
        apply = ImGui::GetID("###button.apply");
    });
    ui.frame(draw);
    // Drawing alone must not make a change pending.
    EXPECT_FALSE(project->crsChangePending);
    // Only X is typed, so the target goes from (100, 5, -200) to (250, 5, -200).
    editX("250", draw, x);
    EXPECT_TRUE(project->crsChangePending);
    EXPECT_EQ(project->targetCrsOffset, double3(250.0, 5.0, -200.0));
    EXPECT_EQ(project->crsOffset, double3(100.0, 5.0, -200.0)) << "the document keeps the applied setting";

    ImVec2 at = find(cancel, draw);
    ASSERT_GE(at.x, 0);
    ui.click(at, draw);
    EXPECT_FALSE(project->crsChangePending);
    // Cancel puts the applied origin back into the target, so X is 100 again.
    EXPECT_EQ(project->targetCrsOffset, project->crsOffset);

    // Added after the cancelled edit, to give the conversion something to move.
    FakeModel* model = addItem<FakeModel>(addLayer(addStage()));
    model->setPosition(double3(1.0, 2.0, 3.0));
    frame();
    editX("250", draw, x);
    at = find(apply, draw);
    ASSERT_GE(at.x, 0);
    ui.click(at, draw);
    // The box is looked up by the id of its own type, which is what makes the static_cast valid. A
    // null result stays null and is caught by the assert.
    auto* box = static_cast<PopupApplyCRS*>(Tulm::Studio::ConfirmBoxManager::instance().find(
        Tulm::Studio::ConfirmBoxManager::idOf<PopupApplyCRS>()));
    ASSERT_NE(box, nullptr);
    // The test never sets this: converting is what the box starts with.
    EXPECT_TRUE(box->convert);
    // onClose is called directly in place of a click on the box's buttons: 1 cancels, 2 confirms.
    box->onClose(1);
    EXPECT_TRUE(project->crsChangePending) << "Cancel in the box keeps the pending change";
    box->onClose(2);
    EXPECT_FALSE(project->crsChangePending);
    EXPECT_EQ(project->crsOffset, double3(250.0, 5.0, -200.0));
    // The same CRS on both sides with a new origin: CONVERT moves by the origins' difference.
    EXPECT_NEAR(model->getPositionAccurate().x, 1.0 - 150.0, 1e-6);
    // The X origins give 100 - 250 = -150, so the model goes from 1 to -149. Both origins have Y
    // 5, so Y is not shifted and gets a tighter tolerance.
    EXPECT_NEAR(model->getPositionAccurate().y, 2.0, 1e-12);
    CommandContext::Instance().manager.flush();
    // The new origin and the moved model make up a single step; the cancelled edit and the
    // cancelled box left none.
    EXPECT_EQ(CommandContext::Instance().manager.history().count(), 1);
}

TEST_F(EditableProjectPanel, NoBaseMapEndsThePanelAtTheTilemapSection) {
    // The built-in sources load from a server that is not there.
    const Tulm::TilemapSource::Settings saved = Tulm::TilemapSource::settings();
    // Settings, source list and current source are static state shared with other tests, hence the
    // copy taken above and the clean-up at the end.
    Tulm::TilemapSource::Settings settings;
    settings.baseUrl = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort());
    Tulm::TilemapSource::configure(settings);
    Tulm::TilemapSource::sources().clear();
    Tulm::TilemapSource::sources().emplace_back("broken", "Broken", "");
    // The list has an entry, but no source is current: this is the state in which the panel has to
    // stop.
    Tulm::TilemapSource::setCurrent(nullptr);
    ImGuiID locale = 0;
    auto draw = panelWindow([&] {
        // Written on every frame, 0 for closed and 1 for open. Folding the two other sections
        // leaves room for "###Locale" within the 600 pixels that find searches.
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("###Coordinate Reference System"), 0);
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("###Project"), 0);
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("###Tilemap"), 1);
        locale = ImGui::GetID("###Locale");
    });
    ui.frame(draw);
    // A header out of reach would give the same negative x. The second search, with the same
    // folds, shows that it can be reached once the panel goes on.
    EXPECT_LT(find(locale, draw).x, 0);
    // Having a source is enough for the panel to go on, although the server behind it does not
    // answer.
    Tulm::TilemapSource::initializeDefaults();
    EXPECT_GE(find(locale, draw).x, 0) << "with a source the panel goes on";
    // The loads started above get up to ten seconds to end before the list is cleared and the old
    // settings return.
    Tulm::TilemapSource::waitForLoads(std::chrono::seconds(10));
    Tulm::TilemapSource::sources().clear();
    Tulm::TilemapSource::setCurrent(nullptr);
    Tulm::TilemapSource::configure(saved);
}
