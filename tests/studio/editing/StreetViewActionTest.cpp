// Key S in and out of street-view editing, and the gizmo option step of key D.
#include "studio/editing/StreetViewAction.h"
#include "studio/editing/ViewAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/commands/CommandContext.h"

#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Draw/Gizmo.h"

#include <gtest/gtest.h>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
namespace StreetViewAction = Tulm::Studio::IntegrationUI::StreetViewAction;

namespace {

class FakeStreetView : public FakeModel {
public:
    FakeStreetView() { itemType = ItemType::StreetView; }
    const std::type_info& typeInfo() const override { return typeid(FakeStreetView); }
    TypeFactoryBase* typeFactory() const override;
};
class FakeStreetViewFactory final : public DocumentTypeFactory<FakeStreetView, FakeStreetViewFactory> {
public:
    const char* typeName() const override { return "FakeStreetView"; }
    Statable* create() const override { return new FakeStreetView(); }
};
TypeFactoryBase* FakeStreetView::typeFactory() const {
    return &FakeStreetViewFactory::instance();
}
const bool registeredStreetView = [] {
    TypeFactoryRegistry::instance().add(typeid(FakeStreetView), &FakeStreetViewFactory::instance(), "FakeStreetView");
    return true;
}();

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
    GlobalContext::Instance()->interactionMode = 5;
    StreetViewAction::ToggleEditing();
    EXPECT_EQ(selection().currentLayer(), objects);
    EXPECT_EQ(selected(), std::vector<Identifiable*>{model});
}

} // namespace
