/*
 * Connects the engine's scene graph to a document object by forwarding visits, bounds and picks to
 * it. The object answers with its content box, its overlays and its own pick test. Picks pass the
 * editor's locks first, which compare the object's layer and stage with the project's current
 * selection.
 */
#include "studio/document/ItemNode.h"

#include "studio/document/DocumentFlags.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/SceneVisitor.h"

namespace Tulm::Studio::IntegrationUI {

ItemNode::Pointer ItemNode::create(ItemNodable* object) {
    Project* project = object ? object->project() : nullptr;
    if (!project || !project->context) {
        Tulm::Logger::warn("ItemNode::create() -> no engine context : {}", object ? object->displayName() : "");
        return nullptr;
    }
    return Pointer(new ItemNode(project->context, object));
}

ItemNode::ItemNode(Tulm::Context* context, ItemNodable* object) : Tulm::Node(context), item(object) {
    // Every view's visit reaches the node, so later views can still draw what must always be drawn.
    flags |= ACCEPT_EVERY_VISIT;
}

void ItemNode::accept(Tulm::SceneVisitor& visitor, float seconds) {
    // Asked before any drawing, so a blocked object shows neither its overlay nor its appendix
    // overlays in this visit.
    if (item->blocksVisit(&visitor)) {
        visitor.prune = 1;
        return;
    }
    // The first view that visits the node in a frame sees the bit clear; later views draw only what must always
    // be drawn.
    const bool updated = (flags & UPDATED) != 0;
    if (!updated || (item->state & Statable::OverlayAlwaysDrawn)) {
        item->renderOverlay(&visitor, seconds);
    }
    // Runs for each visit that isn't blocked; the flag tells the object whether an earlier view
    // has been here.
    item->renderAppendixOverlays(&visitor, updated, seconds);
}

Box ItemNode::localBox() const {
    return item->contentBounds();
}

Tulm::Node::Bounds ItemNode::localBounds() const {
    const Box box = localBox();
    return {{box.center.x, box.center.y, box.center.z}, {box.halfExtent.x, box.halfExtent.y, box.halfExtent.z}};
}

Tulm::Node::ScreenRect ItemNode::screenBounds(const mat4& viewProjection, const mat4* box) const {
    return item->screenBounds(viewProjection, box);
}

bool ItemNode::pick(Tulm::PickQuery& query, const mat4* box, float* distance) {
    const Project* project = item->project();
    const Selection* selection = project ? &project->selection() : nullptr;
    // A stage is exempt, as it belongs to no layer. An object without a layer passes this lock,
    // while one with a layer is refused when there is no project to name a current layer.
    if (DocumentFlags::get("layer.lock", false) && !item->isStage()) {
        const Layer* layer = item->isLayer() ? item->asLayer() : item->layer();
        if (layer && (!selection || layer != selection->currentLayer())) {
            return false;
        }
    }
    if (DocumentFlags::get("stage.lock", false)) {
        const Stage* stage = item->getStage();
        if (stage && (!selection || stage != selection->currentStage())) {
            return false;
        }
    }
    // Tested after both locks, so a claiming node outside the current layer or stage is still
    // refused.
    if (claimsPick) {
        query.stop = true;
        return true;
    }
    return item->pick(query, box, distance);
}

void ItemNode::setVisibilityCategory(uint8_t category) {
    // The category sits in the top byte and the lower 24 bits are kept: 0x01ABCDEF with category 2
    // becomes 0x02ABCDEF. The cast comes before the shift because a uint8_t would otherwise be
    // promoted to signed int.
    visibilityMask = (visibilityMask & 0x00FFFFFFu) | (uint32_t(category) << 24);
}

} // namespace Tulm::Studio::IntegrationUI
