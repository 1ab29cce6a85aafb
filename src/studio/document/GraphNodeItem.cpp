/*
 * Keeps a route graph node of the document in step with the plan node it owns, and answers
 * questions about its joints and edges. The link setter and the link callbacks change the item's
 * own field and raise pending bits; update() later consumes those bits and writes the plan node's
 * flags and anchor. A joint is stored twice, once in the table of each node, so the methods that
 * read or set a direction look at both tables and give up when one side is missing. The geometry
 * link is a plain pointer, mirrored in the project's link registry.
 */
#include "studio/document/GraphNodeItem.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

GraphNodeItem::GraphNodeItem() : joints(16), edges(16) {
    itemType = ItemType::GraphNode;
    state |= NotDraggable;
    joints.max_load_factor(0.5f);
    edges.max_load_factor(0.5f);
}

// The registry holds this item as a dependent of the geometry, so the entry has to go before the
// item does. Without a project there is no registry to tell.
GraphNodeItem::~GraphNodeItem() {
    if (linked) {
        if (Project* owner = project()) {
            owner->linkRegistry().unlink(linked, this);
        }
    }
}

TypeFactoryBase* GraphNodeItem::typeFactory() const {
    return &GraphNodeItemTypeFactory::instance();
}

// The checks run from cheap to specific: a node without edges is broken whatever its type, and the
// transit demands apply when the type is not 0. The liveness test on the linked geometry comes
// before isAlive(), which must not be called on an object that fails it.
bool GraphNodeItem::isBroken() const {
    if (edges.empty() || Identifiable::isBroken()) {
        return true;
    }
    if (transitType != 0) {
        return !linked || !ReferenceInfo::dispose(linked) || !linked->isAlive() || joints.empty();
    }
    return false;
}

// Calling this again keeps the existing plan node. It has to run before update() for a change to
// reach the plan, since update() clears the pending bits with or without a plan node.
void GraphNodeItem::initialize() {
    if (!graphNode) {
        graphNode = std::make_unique<Tulm::Plan::GraphNode>();
        setOwnerItem(*graphNode, this);
    }
}

// The old geometry is unlinked while the pointer still names it, then the new one is registered.
// Null is accepted and just drops the link. The anchor itself is not touched here: that waits for
// update().
void GraphNodeItem::setLinkedGeometry(GeometryItem* geometry) {
    if (geometry == linked) {
        return;
    }
    Project* owner = project();
    if (linked && owner) {
        owner->linkRegistry().unlink(linked, this);
    }
    linked = geometry;
    if (linked && owner) {
        owner->linkRegistry().link(linked, this);
    }
    pendingFlags |= LinkChanged;
}

void GraphNodeItem::update() {
    if (pendingFlags & TransitChanged) {
        pendingFlags &= ~TransitChanged;
        touch();
        if (graphNode) {
            // Sets or clears the one bit and leaves the other flags alone. Code that writes
            // transitType directly must also raise TransitChanged, or the plan keeps the old flag.
            graphNode->flags = transitType != 0 ? (graphNode->flags | Tulm::Plan::Object::TRANSIT)
                                                : (graphNode->flags & ~Tulm::Plan::Object::TRANSIT);
        }
    }
    if (pendingFlags & LinkChanged) {
        pendingFlags &= ~LinkChanged;
        touch();
        if (graphNode) {
            // A geometry without an edge holds nothing: the node is then as if unlinked.
            if (linked && ReferenceInfo::dispose(linked) && linked->isPresent() && linked->shape() &&
                graphNode->anchor.attachNearestSegment(linked->shape(), graphNode->point)) {
                // Reached when every condition above holds, ending with an anchor that found a
                // segment. Any failure goes to the other branch, so the flag and the anchor change
                // together.
                graphNode->flags |= Tulm::Plan::Object::ANCHORED;
            } else {
                graphNode->anchor.clear();
                graphNode->flags &= ~Tulm::Plan::Object::ANCHORED;
            }
        }
    }
}

// Just marks the link, so several changes before the next update() cost one new search for the
// nearest segment.
void GraphNodeItem::onLinkChanged(Identifiable* target) {
    if (target == linked) {
        pendingFlags |= LinkChanged;
    }
}

void GraphNodeItem::onLinkRemoved(Identifiable* target) {
    // The registry is walking the target's dependents: only the own field changes here.
    if (target == linked) {
        linked = nullptr;
        pendingFlags |= LinkChanged;
    }
}

// Types must match and be non-zero: 6 joins 6, but 6 does not join 7, and 0 joins nothing. The
// liveness test must precede any other access to the other node.
bool GraphNodeItem::canJoin(const GraphNodeItem* other) const {
    if (!other || transitType == 0) {
        return false;
    }
    if (!ReferenceInfo::dispose(other) || !other->isAlive()) {
        return false;
    }
    return other->transitType == transitType;
}

// Counts from this node's table alone: a joint counts even if the other node has no entry back, or
// if its weight is Blocked.
unsigned GraphNodeItem::countJoints() const {
    unsigned count = 0;
    for (const auto& [other, w] : joints) {
        count += canJoin(other) ? 1 : 0;
    }
    return count;
}

bool GraphNodeItem::jointDirection(const GraphNodeItem* other, int& direction) const {
    auto mine = joints.find(const_cast<GraphNodeItem*>(other));
    if (!other || mine == joints.end()) {
        return false;
    }
    auto theirs = other->joints.find(const_cast<GraphNodeItem*>(this));
    if (theirs == other->joints.end()) {
        return false;
    }
    // A blocked way back leaves just the way out: with 3 here and -1 there the answer is
    // ThisToOther. The other side is tested first, so it decides if both are Blocked.
    if (theirs->second == Blocked) {
        direction = ThisToOther;
    } else if (mine->second == Blocked) {
        direction = OtherToThis;
    } else {
        direction = Both;
    }
    return true;
}

bool GraphNodeItem::setJointDirection(GraphNodeItem* other, int direction) {
    auto mine = joints.find(other);
    if (!other || mine == joints.end()) {
        return false;
    }
    auto theirs = other->joints.find(this);
    if (theirs == other->joints.end()) {
        return false;
    }
    // Blocked is -1, so the larger value is the weight of an open direction: 3 and -1 give 3, and
    // setting Both then stores 3 on each side. Two different open weights, such as 3 and 5, both
    // become 5 under Both.
    const float w = std::max(mine->second, theirs->second);
    switch (direction) {
    case ThisToOther:
        // The map's iterators give read-only access through ->, so writing a weight goes through
        // value(). Nothing is inserted, so both iterators stay valid.
        mine.value() = w;
        theirs.value() = Blocked;
        break;
    case OtherToThis:
        mine.value() = Blocked;
        theirs.value() = w;
        break;
    case Both:
        mine.value() = w;
        theirs.value() = w;
        break;
    default:
        break;
    }
    return true;
}

GraphNodeItem::Link GraphNodeItem::findLink(GraphNodeItem* other) {
    Link link;
    auto mine = joints.find(other);
    if (!other || mine == joints.end()) {
        return link;
    }
    // Filled in even when the other node has no entry back; callers must test a and b before they
    // take the result as a joint.
    link.weightAB = mine->second;
    auto theirs = other->joints.find(this);
    if (theirs != other->joints.end()) {
        link.a = this;
        link.b = other;
        link.weightBA = theirs->second;
    }
    return link;
}

// The list is shared by all nodes, so a call on another node overwrites it too. Being a copy, it
// lets the caller change the edge table while walking it.
const std::vector<GraphEdgeItem*>& GraphNodeItem::collectEdges() const {
    static std::vector<GraphEdgeItem*> list;
    list.assign(edges.begin(), edges.end());
    return list;
}

const std::vector<GraphEdgeItem*>& GraphNodeItem::redundantEdges() const {
    static std::vector<GraphEdgeItem*> list;
    list.clear();
    std::vector<std::pair<const GraphNodeItem*, const GraphNodeItem*>> seen;
    for (GraphEdgeItem* edge : edges) {
        const std::pair<const GraphNodeItem*, const GraphNodeItem*> ends{edge->from, edge->to};
        // An end merged away (removed) is no end: the edge that joined the two nodes goes with it.
        const bool endless = !edge->from || !edge->to || edge->from->isRemoved() || edge->to->isRemoved();
        // Pairs are ordered: of A-B, A-B and B-A, the second A-B is listed and B-A is kept. Which
        // of two equal edges counts as the repeat depends on the order of the hash table.
        if (endless || edge->from == edge->to ||
            std::find(seen.begin(), seen.end(), ends) != seen.end()) {
            list.push_back(edge);
            continue;
        }
        seen.push_back(ends);
    }
    return list;
}

const Tulm::Plan::Object* GraphNodeItem::getPlanObject() const {
    return graphNode.get();
}

Tulm::Plan::Object* GraphNodeItem::getPlanObject() {
    return graphNode.get();
}

} // namespace Tulm::Studio::IntegrationUI
