/*
 * Binds document classes to the panels that draw them, keyed by typeid, in one registry for single
 * objects and another for multiple selections. Both headers of each pair are included because
 * typeid and the registration need complete types.
 */
#include "studio/panels/ObjectPanels.h"

#include "studio/panels/EditableGraphEdgeItem.h"
#include "studio/panels/EditableGraphNodeItem.h"
#include "studio/panels/EditableGraphNodeItemMultiple.h"
#include "studio/panels/EditablePointCloudItem.h"
#include "studio/panels/EditableProject.h"
#include "studio/panels/EditableStage.h"
#include "studio/panels/EditableStreetViewItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"

namespace Tulm::Studio::IntegrationUI {

void RegisterObjectPanels() {
    using Single = Registerable<EditableBase>;
    using Multiple = Registerable<EditableMultipleBase>;
    Single::registerType<EditableProject>(typeid(Project));
    Single::registerType<EditableStage>(typeid(Stage));
    Single::registerType<EditableStageGroup>(typeid(StageGroup));
    Single::registerType<EditableGraphEdgeItem>(typeid(GraphEdgeItem));
    Single::registerType<EditableGraphNodeItem>(typeid(GraphNodeItem));
    // Graph nodes and point clouds are entered twice under the same typeid. The entries do not
    // collide, since the two registries are separate instantiations of Registerable; the other
    // classes here get only a single-object panel.
    Multiple::registerType<EditableGraphNodeItemMultiple>(typeid(GraphNodeItem));
    Single::registerType<EditablePointCloudItem>(typeid(PointCloudItem));
    Multiple::registerType<EditablePointCloudItemMultiple>(typeid(PointCloudItem));
    Single::registerType<EditableStreetViewItem>(typeid(StreetViewItem));
}

} // namespace Tulm::Studio::IntegrationUI
