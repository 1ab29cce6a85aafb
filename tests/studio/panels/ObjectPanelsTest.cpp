// The object panels are what the inspector finds for their classes, single and multiple.
#include "studio/panels/ObjectPanels.h"

#include "studio/panels/EditableGraphEdgeItem.h"
#include "studio/panels/EditableGraphNodeItem.h"
#include "studio/panels/EditableGraphNodeItemMultiple.h"
#include "studio/panels/EditablePointCloudItem.h"
#include "studio/panels/EditableStage.h"
#include "studio/panels/EditableStreetViewItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/TypeFactoryBase.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;

namespace {

// Finds the factory by the exact type of Class and asks whether its panel is a Panel. An unknown
// class or a factory without a panel gives false, since dynamic_cast of null is null. A type
// derived from Panel passes too.
template <typename Panel, typename Class> bool singleIs() {
    TypeFactoryBase* factory = TypeFactoryRegistry::instance().find(typeid(Class));
    return factory && dynamic_cast<Panel*>(factory->editable()) != nullptr;
}

// The same check for the panel that edits several objects at once, which the factory hands out
// separately from the single one.
template <typename Panel, typename Class> bool multipleIs() {
    TypeFactoryBase* factory = TypeFactoryRegistry::instance().find(typeid(Class));
    return factory && dynamic_cast<Panel*>(factory->editableMultiple()) != nullptr;
}

} // namespace

TEST(ObjectPanels, FactoriesFindThePanels) {
    // The lookups below need this call; the test does not count on another one having registered
    // the panels.
    RegisterObjectPanels();
    RegisterObjectPanels(); // repeating changes nothing
    // The extra parentheses keep the preprocessor from reading the comma between the template
    // arguments as a second macro argument.
    EXPECT_TRUE((singleIs<EditableStage, Stage>()));
    EXPECT_TRUE((singleIs<EditableStageGroup, StageGroup>()));
    EXPECT_TRUE((singleIs<EditableGraphEdgeItem, GraphEdgeItem>()));
    EXPECT_TRUE((singleIs<EditableGraphNodeItem, GraphNodeItem>()));
    EXPECT_TRUE((multipleIs<EditableGraphNodeItemMultiple, GraphNodeItem>()));
    EXPECT_TRUE((singleIs<EditablePointCloudItem, PointCloudItem>()));
    EXPECT_TRUE((multipleIs<EditablePointCloudItemMultiple, PointCloudItem>()));
    EXPECT_TRUE((singleIs<EditableStreetViewItem, StreetViewItem>()));
}
