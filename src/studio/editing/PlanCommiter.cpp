/*
 * Turns finished drawings and edge drags into document items and commands. New items are created
 * through ItemAction, filled in, marked as changed and then updated before they are returned. Mode
 * changes during a drawing and edge moves go through the shared command manager, with a command
 * group around the steps that belong together.
 */
#include "studio/editing/PlanCommiter.h"

#include "studio/core/ActionSupport.h"
#include "studio/editing/CommandModeChange.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/commands/CommandGraphNodeMerge.h"
#include "studio/commands/CommandPlanObjectTranslate.h"
#include "studio/commands/CommandPlanShapeConfirmOrCancel.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"

#include <tsl/ordered_set.h>

namespace Tulm::Studio::IntegrationUI::PlanCommiter {

namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;

Item* createGeometryItem(const DrawnShape& drawn, Layer* layer, const std::string& name) {
    Item* item = ItemAction::CreateItem(layer, typeid(GeometryItem), ItemType::Geometry, name, true);
    GeometryItem* geometry = item ? item->asGeometryItem() : nullptr;
    // Covers a refused creation, where null is returned, as well as an item of another type, which
    // is returned unfilled.
    if (!geometry) {
        return item;
    }
    Tulm::Plan::Shape* shape = geometry->shape();
    shape->feature.setKind(drawn.asLines ? FeatureType::Lines : FeatureType::Polygons);
    // Without a vertex pointer the count is forced to 0, whatever drawn.count says, so no vertex
    // is read through null.
    Tulm::Impl::Feature::appendSegment(shape->feature, drawn.asLines ? SegmentType::Polyline : SegmentType::Ring,
                                       drawn.vertices, drawn.vertices ? int32_t(drawn.count) : 0);
    shape->flags |= Tulm::Plan::Object::CHANGED;
    // Setting every bit before update() makes sure that no kind of pending change is missed for
    // the new shape.
    geometry->pendingFlags = ~0u;
    geometry->update();
    return item;
}

Item* createPOIItem(const double3& position, Layer* layer) {
    Item* item = ItemAction::CreateItem(layer, typeid(POIItem), ItemType::POI, "", true);
    if (item) {
        item->setPosition(position);
        item->pendingFlags = ~0u;
        item->update();
    }
    return item;
}

void changeMode(Tulm::Plan::Shape* drawing, int32_t newMode) {
    GlobalContext* context = GlobalContext::Instance();
    // With nothing drawn there is nothing to restore, so the mode is written directly and no
    // command is pushed.
    if (!drawing || drawing->vertexCount() == 0) {
        context->interactionMode = newMode;
        return;
    }
    CommandManager& manager = MapCommands();
    CommandGroup group(manager, nullptr, nullptr);
    manager.push<CommandPlanShapeCancel>(drawing)->redo();
    // The present mode is read as an argument before redo() replaces it, so the command receives
    // both the old and the new mode.
    manager.push<CommandModeChange>(context->interactionMode, newMode)->redo();
}

void commitEdgeMove(const std::vector<Tulm::Plan::Object*>& dragged, const double3& translation) {
    // The set drops repeated nodes but keeps the order of first appearance. Dragging the edges A-B
    // and B-C gives A, B, C, so B gets one translation; two would move it twice as far on undo.
    tsl::ordered_set<const Tulm::Plan::GraphNode*> nodes;
    for (const Tulm::Plan::Object* object : dragged) {
        if (const Tulm::Plan::GraphEdge* edge = object ? object->asGraphEdge() : nullptr) {
            for (const Tulm::Plan::GraphNode* end : {edge->from, edge->to}) {
                if (end) {
                    nodes.insert(end);
                }
            }
        }
    }
    CommandManager& manager = MapCommands();
    CommandGroup group(manager, commandText("Graph - Move Edge"), GeometryIcon::NodeLink);
    for (const Tulm::Plan::GraphNode* node : nodes) {
        auto* movable = const_cast<Tulm::Plan::GraphNode*>(node);
        // Pushed without redo(), unlike the unlinking below, because this records a drag that has
        // already been made.
        manager.push<CommandPlanObjectTranslate>(movable, translation);
        Item* owner = ownerItem(movable);
        GraphNodeItem* item = owner ? owner->asGraphNodeItem() : nullptr;
        // A node without a linked geometry gets just the translation.
        if (item && item->linkedGeometry()) {
            manager.push<CommandGraphNodeLinkGeometry>(item, item->linkedGeometry(), nullptr)->redo();
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI::PlanCommiter
