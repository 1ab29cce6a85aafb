// Key S in and out of street-view editing, LEFT and RIGHT turning to the neighbouring frame of the group, and the
// gizmo option step of key D.
#include "studio/editing/StreetViewAction.h"
#include "studio/editing/ViewAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/commands/CommandContext.h"

#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/ItemContentFakes.h"
#include "studio/document/StreetViewItem.h"

#include "Tulm/Draw/Gizmo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
namespace StreetViewAction = Tulm::Studio::IntegrationUI::StreetViewAction;

namespace {

// Plays a street view in the editing tests without being a StreetViewItem. It behaves like the
// fake model but carries the street-view item type, which is enough for key S to find and select
// it. Its factory and the registration below make the class known to the document under its own
// type, before any test runs.
class FakeStreetView : public FakeModel {
public:
    FakeStreetView() { itemType = ItemType::StreetView; }
    const std::type_info& typeInfo() const override { return typeid(FakeStreetView); }
    TypeFactoryBase* typeFactory() const override;
};
// Defined after the item because create() needs the complete class. For the same reason the item's
// typeFactory() is only declared above and gets its body below.
class FakeStreetViewFactory final : public DocumentTypeFactory<FakeStreetView, FakeStreetViewFactory> {
public:
    const char* typeName() const override { return "FakeStreetView"; }
    Statable* create() const override { return new FakeStreetView(); }
};
TypeFactoryBase* FakeStreetView::typeFactory() const {
    return &FakeStreetViewFactory::instance();
}
// The variable exists for its initialiser, which registers the type while the program's statics
// are set up. The returned value has no further use.
const bool registeredStreetView = [] {
    TypeFactoryRegistry::instance().add(typeid(FakeStreetView), &FakeStreetViewFactory::instance(), "FakeStreetView");
    return true;
}();

// Starts outside street-view editing, with a model selected in the object layer, so that leaving
// the mode has a layer and a selection to restore. The command history, the current project and
// the interaction mode are shared by the whole process, so both constructor and destructor reset
// them.
class StreetViewEditing : public TreeFixture {
protected:
    StreetViewEditing() {
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        GlobalContext::Instance()->SetProject(project);
        GlobalContext::Instance()->interactionMode = 0;
        stage = addStage(nullptr, "stage");
        objects = addLayer(stage, LayerType::Object, "objects");
        arrows = addLayer(stage, LayerType::Arrow, "arrows");
        model = addItem<FakeModel>(objects, "model");
        streetView = addItem<FakeStreetView>(arrows, "street view");
        frame();
        selection().setCurrentStage(stage);
        selection().setCurrentLayer(objects);
        selection().Add(model);
    }
    ~StreetViewEditing() override {
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        // The project belongs to the fixture, so the global context must let go of it before it is
        // destroyed.
        GlobalContext::Instance()->SetProject(nullptr);
        GlobalContext::Instance()->interactionMode = 0;
    }
    Selection& selection() { return project->selection(); }
    std::vector<Identifiable*> selected() { return {selection().selected().begin(), selection().selected().end()}; }

    Stage* stage = nullptr;
    Layer* objects = nullptr;
    Layer* arrows = nullptr;
    FakeModel* model = nullptr;
    FakeStreetView* streetView = nullptr;
};

// Entering switches to the arrow layer and selects its street view; leaving brings back the
// earlier layer and selection.
TEST_F(StreetViewEditing, EntersAndLeavesWithTheSelectionRestored) {
    StreetViewAction::ToggleEditing();
    EXPECT_EQ(selection().currentLayer(), arrows);
    EXPECT_EQ(selected(), std::vector<Identifiable*>{streetView});
    // Not a street view first in the selection: the arrows do nothing.
    StreetViewAction::TurnToNeighbour(1);

    StreetViewAction::ToggleEditing();
    EXPECT_EQ(selection().currentLayer(), objects);
    EXPECT_EQ(selected(), std::vector<Identifiable*>{model});
}

// The model is part of the remembered selection when it is removed. Leaving must still return to
// the object layer but must not select the removed model again.
TEST_F(StreetViewEditing, LeavingDropsObjectsRemovedMeanwhile) {
    StreetViewAction::ToggleEditing();
    ASSERT_EQ(selection().currentLayer(), arrows);
    ASSERT_TRUE(Tulm::Studio::IntegrationUI::ItemAction::RemoveObject(project, model, true));
    frame();
    StreetViewAction::ToggleEditing();
    EXPECT_EQ(selection().currentLayer(), objects);
    EXPECT_TRUE(selected().empty());
}

TEST_F(StreetViewEditing, OnlyInTheSelectTool) {
    // The toggle acts in mode 0 only. In any other tool, here 5, neither the layer nor the
    // selection may change.
    GlobalContext::Instance()->interactionMode = 5;
    StreetViewAction::ToggleEditing();
    EXPECT_EQ(selection().currentLayer(), objects);
    EXPECT_EQ(selected(), std::vector<Identifiable*>{model});
}

} // namespace

namespace {

using Tulm::Studio::IntegrationUI::double3;
using Tulm::Studio::IntegrationUI::StreetViewItem;
using Tulm::Studio::IntegrationUI::StreetViewMaker;

// Frames of one group looking north (the current one), east, south and west, as arrow outlines.
class TurningMaker : public ItemFakes::FakeStreetViewMaker {
public:
    TurningMaker() {
        for (const double3& f : {double3(0, 0, -1), double3(1, 0, 0), double3(0, 0, 1), double3(-1, 0, 0)}) {
            // The cross product of the heading with the up axis points to its right: for north (0,
            // 0, -1) it gives east (1, 0, 0).
            const double3 s = cross(f, double3(0, 1, 0));
            // Seven corners of an arrow lying flat, going up the left side and down the right: the
            // tail at 0.4 along the heading, a shaft 0.2 wide, wings 0.4 wide at 0.9 and the tip
            // at 1.4.
            poses.push_back({0.4 * f - 0.1 * s, 0.9 * f - 0.1 * s, 0.9 * f - 0.2 * s, 1.4 * f, 0.9 * f + 0.2 * s,
                             0.9 * f + 0.1 * s, 0.4 * f + 0.1 * s});
        }
    }
    bool isLoaded(const Tulm::Node&) const override { return true; }
    // Hands out addresses of the stored outlines, so poses must not change while they are in use.
    // The number of frames can be lowered to make the group smaller, and with none the result is
    // false.
    bool framePoses(const Tulm::Node&, std::vector<const std::vector<double3>*>& out, size_t& at) const override {
        out.clear();
        for (size_t i = 0; i < frames; ++i) {
            out.push_back(&poses[i]);
        }
        at = current;
        return frames > 0;
    }
    // Only records the request. The current frame does not move, so a test that wants to look from
    // another frame sets it itself.
    void selectFrame(Tulm::Node&, size_t index) override { selected = int(index); }

    std::vector<std::vector<double3>> poses;
    size_t frames = 4;
    size_t current = 0;
    int selected = -1;
};

class StreetViewTurning : public TreeFixture {
protected:
    StreetViewTurning() {
        // The maker is installed before the item is created, so that the item meets this one from
        // the start.
        StreetViewMaker::install(&maker);
        GlobalContext::Instance()->SetProject(project);
        stage = addStage(nullptr, "stage");
        arrows = addLayer(stage, LayerType::Arrow, "arrows");
        item = addItem<StreetViewItem>(arrows, "walk");
        frame();
        selection().setCurrentStage(stage);
        selection().setCurrentLayer(arrows);
        selection().SelectOnly(item);
    }
    ~StreetViewTurning() override {
        GlobalContext::Instance()->SetProject(nullptr);
        // The maker is a member of this fixture, so the installed pointer has to be cleared before
        // the member is destroyed.
        StreetViewMaker::install(nullptr);
    }
    Selection& selection() { return project->selection(); }
    int turn(int direction) {
        // Resetting to -1 first keeps the answer of an earlier turn from being taken for this one.
        // A result of -1 therefore means that no frame was selected.
        maker.selected = -1;
        StreetViewAction::TurnToNeighbour(direction);
        return maker.selected;
    }

    TurningMaker maker;
    Stage* stage = nullptr;
    Layer* arrows = nullptr;
    StreetViewItem* item = nullptr;
};

} // namespace

// Direction 1 turns right and 0 turns left. The frames 0 to 3 look north, east, south and west, so
// left of north is frame 3 and the search has to go around the full circle.
TEST_F(StreetViewTurning, RightAndLeftTurnToTheNearestFrameOnThatSide) {
    ASSERT_NE(item->streetView, nullptr);
    EXPECT_EQ(turn(1), 1) << "from north, right is east";
    EXPECT_EQ(turn(0), 3) << "and left is west";
    maker.current = 1;
    EXPECT_EQ(turn(1), 2) << "from east, right is south";
    EXPECT_EQ(turn(0), 0);
}

// Each obstacle is tested alone: the one before is lifted first, otherwise it could be the reason
// for the missing turn.
TEST_F(StreetViewTurning, NothingWithoutANeighbourOrAVisibleStreetView) {
    maker.frames = 1;
    EXPECT_EQ(turn(1), -1) << "the only frame of its group";
    maker.frames = 4;
    arrows->setVisible(false);
    EXPECT_EQ(turn(1), -1) << "a hidden street-view layer";
    arrows->setVisible(true);
    selection().Clear();
    EXPECT_EQ(turn(1), -1) << "no street view selected";
}

// Angles run counter-clockwise from the first heading and stay positive, which is why east of
// north is three quarters of a turn and not minus one quarter.
TEST(StreetViewHeading, AnglesAboutTheVertical) {
    using Tulm::Studio::IntegrationUI::StreetViewAction::HeadingAngle;
    const double3 north(0, 0, -1), east(1, 0, 0), west(-1, 0, 0), south(0, 0, 1);
    EXPECT_DOUBLE_EQ(HeadingAngle(north, north), 0.0);
    EXPECT_DOUBLE_EQ(HeadingAngle(north, west), M_PI / 2) << "counter-clockwise seen from above";
    EXPECT_DOUBLE_EQ(HeadingAngle(north, south), M_PI);
    EXPECT_DOUBLE_EQ(HeadingAngle(north, east), 3 * M_PI / 2);
    EXPECT_DOUBLE_EQ(HeadingAngle(double3(0.0), east), 0.0) << "no heading";
    // The heading of a pose record: B - (A + C) / 2, normalised.
    const double3 h = Tulm::Studio::IntegrationUI::StreetViewHeading({double3(0), double3(2, 0, 0), double3(0, 0, 2)});
    // B is (2, 0, 0) and the middle of A and C is (0, 0, 1), so the heading is (2, 0, -1) divided
    // by its length, the root of 5.
    EXPECT_NEAR(h.x, 2.0 / std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(h.z, -1.0 / std::sqrt(5.0), 1e-12);
}
