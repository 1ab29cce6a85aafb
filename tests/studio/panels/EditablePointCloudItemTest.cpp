// The point-cloud panel: the gizmo follows the Transform section, the override rows, which pending bit each
// record sets, a pasted transform and its undo, and the multi-selection writes.
#include "studio/panels/EditablePointCloudItem.h"

#include "studio/panels/PanelSupport.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/PointCloudItem.h"

#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentTree;

namespace {

// Fixture with one point cloud on a Reference layer and one panel. The draw closures made here
// hold `this` and references to locals of the test, so they are valid only inside the test that
// builds them.
class EditablePointCloud : public TreeFixture {
protected:
    void SetUp() override {
        cloud = addItem<PointCloudItem>(addLayer(addStage(), LayerType::Reference), "Scan");
        frame();
    }
    void TearDown() override {
        manager().clear();
        // This flag belongs to the class, not to one item, so an open section would otherwise
        // carry over into the next test.
        PointCloudItem::setTransformSectionOpen(false);
    }
    static Tulm::Studio::CommandManager& manager() { return CommandContext::Instance().manager; }

    // The panel in a tall window; `ids` runs inside the window so that ids come out as the panel's.
    std::function<void()> panelWindow(const std::function<void()>& ids) {
        // `ids` is captured by copy because the closure outlives the argument. It runs before
        // render, so a fold written there already holds for the headers drawn in the same frame.
        return HeadlessUI::inWindow("panel", ImVec2(400, 2000), [this, ids] {
            ids();
            panel.render(cloud, false);
        });
    }
    // Folds a section of the panel, so that what comes after it lies within the display.
    static void fold(const char* key) { ImGui::GetStateStorage()->SetInt(ImGui::GetID(key), 0); }
    // Searches the same 400 by 2000 area that panelWindow opens; change both sizes together. The
    // tests read a negative x as "not drawn".
    ImVec2 find(ImGuiID id, const std::function<void()>& draw) {
        return ui.locate(id, ImVec2(0, 0), ImVec2(400, 2000), draw, 8.0f);
    }

    HeadlessUI ui;
    EditablePointCloudItem panel;
    PointCloudItem* cloud = nullptr;
};

} // namespace

TEST_F(EditablePointCloud, GizmoFollowsTheTransformSection) {
    // Filled in by the closure, as an id depends on the window and id stack it is computed in.
    // find takes the id by value, so one frame must have been drawn before it is called.
    ImGuiID header = 0;
    auto draw = panelWindow([&] {
        fold("###Preference (main)");
        fold("###Preference (blueprint)");
        header = ImGui::GetID("###Transform");
    });
    PointCloudItem::setTransformSectionOpen(true); // a previous panel's state
    ui.frame(draw);
    EXPECT_FALSE(cloud->isGizmoTarget()) << "closed by default: the frame clears the flag";
    const ImVec2 at = find(header, draw);
    ASSERT_GE(at.x, 0);
    ui.click(at, draw);
    EXPECT_TRUE(cloud->isGizmoTarget());
    // The same point serves both clicks: opening the section adds rows below its header and does
    // not move it.
    ui.click(at, draw);
    EXPECT_FALSE(cloud->isGizmoTarget());
}

TEST_F(EditablePointCloud, OverrideOffHidesTheClipRowAndKeepsItsValues) {
    cloud->mainPreference.useOverrideClipRangeY = true;
    cloud->mainPreference.clipRangeY = float2(-4.0f, 12.5f);
    ImGuiID toggle = 0;
    ImGuiID rangeMin = 0;
    auto draw = panelWindow([&] {
        // The pushes must repeat the panel's nesting: "main", then "###ClipRangeY", then "##min".
        // With "###", ImGui leaves the text before it out of the id, so a translated label does
        // not matter here.
        ImGui::PushID("main");
        toggle = ImGui::GetID("###OverrideClipRangeY");
        ImGui::PushID("###ClipRangeY");
        rangeMin = ImGui::GetID("##min");
        ImGui::PopID();
        ImGui::PopID();
    });
    ui.frame(draw);
    ASSERT_GE(find(rangeMin, draw).x, 0) << "shown while the override is on";
    const ImVec2 at = find(toggle, draw);
    ASSERT_GE(at.x, 0);
    ui.click(at, draw);
    EXPECT_FALSE(cloud->mainPreference.useOverrideClipRangeY);
    EXPECT_LT(find(rangeMin, draw).x, 0) << "hidden with the override off";
    EXPECT_EQ(cloud->mainPreference.clipRangeY, float2(-4.0f, 12.5f));
}

TEST_F(EditablePointCloud, EachRecordSetsOnlyItsOwnBit) {
    struct Case {
        const char* scope;
        uint32_t bit;
        // Points at the live member, so the same pointer gives the value before and after the
        // click.
        const bool* field;
    } cases[] = {
        {"main", PointCloudItem::MainPreferenceChanged, &cloud->mainPreference.useOverrideColor},
        {"blueprint", PointCloudItem::BlueprintPreferenceChanged, &cloud->blueprintPreference.useOverrideColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        ImGuiID box = 0;
        auto draw = panelWindow([&] {
            // Folded for the blueprint case alone: in the main case the checkbox lies inside this
            // very section and would not be drawn.
            if (c.bit == PointCloudItem::BlueprintPreferenceChanged) {
                fold("###Preference (main)");
            }
            ImGui::PushID(c.scope);
            box = ImGui::GetID("###OverrideColor");
            ImGui::PopID();
        });
        ui.frame(draw);
        const ImVec2 at = find(box, draw);
        ASSERT_GE(at.x, 0);
        // Cleared after the search, so that only the click can set a bit. The check below compares
        // the whole word, so one bit too many fails as well.
        cloud->pendingFlags = 0;
        const bool before = *c.field;
        ui.click(at, draw);
        EXPECT_NE(*c.field, before);
        EXPECT_EQ(cloud->pendingFlags, c.bit);
    }
}

TEST_F(EditablePointCloud, PasteReplacesTheTransformAndOneUndoRestoresIt) {
    // The old transform has a scale of 2 and the pasted one has none, so a paste that kept part of
    // the old matrix would not compare equal.
    const mat4 old = mat4::translation(double3(1, 2, 3)) * mat4::scaling(double3(2.0));
    cloud->setTransform(old);
    const mat4 pasted = mat4::rotation(0.5, double3(0, 1, 0)) * mat4::translation(double3(-7, 0, 4));
    ApplyItemPaste(cloud, pasted);
    EXPECT_EQ(cloud->getTransform(), pasted);
    // The item has its new transform before this call; the history is read only after the flush.
    // Undo is likewise flushed before the item is read.
    manager().flush();
    EXPECT_EQ(manager().history().count(), 1);
    manager().execute<Tulm::Studio::CommandUndo>();
    manager().flush();
    EXPECT_EQ(cloud->getTransform(), old);
}

TEST_F(EditablePointCloud, MultiplePanelWritesConventionToAllAndStarNothing) {
    PointCloudItem* second = addItem<PointCloudItem>(cloud->layer(), "Scan 2");
    cloud->coordinate = 6;
    second->coordinate = 4;
    project->selection().Assign({cloud, second});
    frame();
    EditablePointCloudItemMultiple multiple;
    multiple.sync(project);
    ASSERT_EQ(multiple.clouds.size(), 2u);
    // The two clouds differ, 6 against 4, so there is no common value to show and the panel holds
    // -1.
    EXPECT_EQ(multiple.convention, -1);
    cloud->pendingFlags = 0;
    second->pendingFlags = 0;
    // With -1 neither cloud is written: 6 and 4 stay, and no pending bit is set.
    multiple.applyConvention(-1);
    EXPECT_EQ(cloud->coordinate, 6);
    EXPECT_EQ(second->coordinate, 4);
    EXPECT_EQ(cloud->pendingFlags, 0u);
    multiple.applyConvention(6);
    EXPECT_EQ(second->coordinate, 6);
    // Written even where it was set already.
    EXPECT_EQ(cloud->pendingFlags, PointCloudItem::CoordinateChanged);
    EXPECT_EQ(second->pendingFlags, PointCloudItem::CoordinateChanged);
}
