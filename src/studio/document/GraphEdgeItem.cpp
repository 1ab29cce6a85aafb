/*
 * Keeps a plan edge in step with its graph edge item. initialize creates the plan edge once; after
 * the ends are set, EndsChanged makes the next update attach it to the plan nodes of both ends and
 * register this item with them. Presence and life are not stored but asked of the ends each time.
 */
#include "studio/document/GraphEdgeItem.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/ReferenceInfo.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// An end is used only while it still exists: nothing tells an edge that one of its nodes was deleted.
GraphNodeItem* existing(GraphNodeItem* end) {
    // The call serves here as the test of whether the node still exists, and must come before any
    // use of the pointer.
    return end && ReferenceInfo::dispose(end) ? end : nullptr;
}

} // namespace

GraphEdgeItem::GraphEdgeItem() {
    itemType = ItemType::GraphEdge;
    state |= NotDraggable;
}

GraphEdgeItem::~GraphEdgeItem() = default;

TypeFactoryBase* GraphEdgeItem::typeFactory() const {
    return &GraphEdgeItemTypeFactory::instance();
}

bool GraphEdgeItem::isPresent() const {
    if (state & Removed) {
        return false;
    }
    return checkPresent(from) && checkPresent(to);
}

bool GraphEdgeItem::isAlive() const {
    if (isRemoved()) {
        return false;
    }
    return checkAlive(from) && checkAlive(to);
}

void GraphEdgeItem::initialize() {
    if (!graphEdge) {
        graphEdge = std::make_unique<Tulm::Plan::GraphEdge>();
        setOwnerItem(*graphEdge, this);
    }
}

void GraphEdgeItem::update() {
    if (!(pendingFlags & EndsChanged)) {
        return;
    }
    pendingFlags &= ~EndsChanged;
    touch();
    if (!graphEdge) {
        return;
    }
    if (GraphNodeItem* start = existing(from)) {
        graphEdge->from = start->planNode();
        start->edges.insert(this);
    }
    if (GraphNodeItem* end = existing(to)) {
        graphEdge->to = end->planNode();
        end->edges.insert(this);
    }
    // weights.y is the way back, so weights (1, -1) leave the edge open forward only, and (-1, 1)
    // backward only.
    uint32_t direction = Tulm::Plan::Object::BOTH_WAYS;
    if (weights.y == GraphNodeItem::Blocked) {
        direction = Tulm::Plan::Object::FORWARD_ONLY;
    } else if (weights.x == GraphNodeItem::Blocked) {
        direction = Tulm::Plan::Object::BACKWARD_ONLY;
    }
    // The old direction bits are cleared first, and the plan edge's other flags are kept.
    graphEdge->flags = (graphEdge->flags & ~Tulm::Plan::Object::DIRECTION_MASK) | direction;
}

const Tulm::Plan::Object* GraphEdgeItem::getPlanObject() const {
    return graphEdge.get();
}

Tulm::Plan::Object* GraphEdgeItem::getPlanObject() {
    return graphEdge.get();
}

} // namespace Tulm::Studio::IntegrationUI
