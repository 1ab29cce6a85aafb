#include "studio/document/ItemNode.h"

#include "studio/document/DocumentFlags.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

namespace Tulm::Studio::IntegrationUI {

std::unique_ptr<ItemNode> ItemNode::create(ItemNodable* object) {
    return std::make_unique<ItemNode>(object);
}

ItemNode::ItemNode(ItemNodable* object) : item(object) {
    flags |= ITEM_NODE;
}

void ItemNode::accept(NodeVisit& visit, float seconds) {
    if (item->blocksVisit(visit.visitor)) {
        visit.skipChildren = true;
        return;
    }
    // The first view that visits the node in a frame sees the bit clear; later views draw only what must always
    // be drawn.
    const bool updated = (flags & UPDATED) != 0;
    if (!updated || (item->state & Statable::OverlayAlwaysDrawn)) {
        item->renderOverlay(visit.visitor, seconds);
    }
    if (!visit.stop) {
        item->renderAppendixOverlays(visit.visitor, updated, seconds);
    }
}

Box ItemNode::localBounds() const {
    return item->contentBounds();
}

ScreenRect ItemNode::screenBounds(const mat4& viewProjection, const Box* box) const {
    return item->screenBounds(viewProjection, box);
}

bool ItemNode::pick(NodeVisit& visit, const PickRay& ray, double* distance) {
    const Project* project = item->project();
    const Selection* selection = project ? &project->selection() : nullptr;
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
    if (claimsPick) {
        visit.stop = true;
        return true;
    }
    return item->pick(visit, ray, distance);
}

} // namespace Tulm::Studio::IntegrationUI
