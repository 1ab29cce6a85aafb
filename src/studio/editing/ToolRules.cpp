/*
 * Maps a tool to the item type it creates and uses that to decide whether the current stage can
 * take the tool. The answer is worked out again on each call from the stage's layers.
 */
#include "studio/editing/ToolRules.h"

#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

#include <algorithm>
#include <unordered_map>

namespace Tulm::Studio::IntegrationUI {

int32_t ToolInteractionMode(int32_t tool) {
    int32_t itemType = 0;
    // Asked first, so an expansion can also override a built-in tool.
    if (ExpansionRegistry::instance().toolItemType(tool, itemType)) {
        return itemType;
    }
    static const std::unordered_map<int32_t, int32_t> table = {
        {Tool::Select, -1},
        {Tool::ShapeDrawing, ItemType::Geometry},
        {Tool::RectangleDrawing, ItemType::Geometry},
        {Tool::EllipseDrawing, ItemType::Geometry},
        {Tool::ShapeStamping, ItemType::Geometry},
        {Tool::GraphDrawing, ItemType::GraphNode},
        {Tool::ShapeEditing, ItemType::Geometry},
        {Tool::POIStamping, ItemType::POI},
        {Tool::ObjectLabeling, ItemType::Annotation},
        {Tool::Link, -1},
    };
    auto it = table.find(tool);
    // PathFinding and PanelStamping have no entry, so without an expansion's answer they yield 0.
    return it == table.end() ? 0 : it->second;
}

bool IsToolAvailable(int32_t tool) {
    const int32_t itemType = ToolInteractionMode(tool);
    // Both values pass without a look at the stage, so tools unknown to the table count as
    // available even with no project open.
    if (itemType == -1 || itemType == 0) {
        return true;
    }
    const GlobalContext* global = GlobalContext::Instance();
    const Project* project = global ? global->project : nullptr;
    const Stage* stage = project ? project->selection().currentStage() : nullptr;
    if (!stage || stage->layers.empty()) {
        return false;
    }
    return std::any_of(stage->layers.begin(), stage->layers.end(),
                       [itemType](const Layer* layer) { return Layer::Accepts(layer, itemType); });
}

} // namespace Tulm::Studio::IntegrationUI
