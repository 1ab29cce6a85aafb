/*
 * Merges one graph node into another, or changes a node's geometry link, as undoable commands. The
 * merge constructor records both edge sets, both links and the dropped node's layer position
 * before anything changes. Redo and undo then work from that record through moveEdges, called with
 * the two nodes swapped, so the command must be made while the nodes are still separate. Each step
 * ends by setting pending flags on what it touched.
 */
#include "studio/commands/CommandGraphNodeMerge.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr uint32_t kLayerRenumber = 0x10;

void refill(GraphNodeItem* node, const std::vector<GraphEdgeItem*>& list) {
    node->edges.clear();
    node->edges.insert(list.begin(), list.end());
}

} // namespace

CommandGraphNodeMerge::CommandGraphNodeMerge(GraphNodeItem* keep, GraphNodeItem* drop)
    : keep(keep), drop(drop), edges(std::make_unique<EdgeLists>()) {
    edges->keep.assign(keep->edges.begin(), keep->edges.end());
    edges->drop.assign(drop->edges.begin(), drop->edges.end());
    const auto joins = [&](const GraphEdgeItem* edge) {
        return (edge->from == keep && edge->to == drop) || (edge->from == drop && edge->to == keep);
    };
    // The first match wins, with keep's edges searched first; joiningEdge stays null when no edge
    // runs directly between the nodes.
    for (const auto* list : {&edges->keep, &edges->drop}) {
        for (GraphEdgeItem* edge : *list) {
            if (!joiningEdge && joins(edge)) {
                joiningEdge = edge;
            }
        }
    }
    keepGeometry = keep->linkedGeometry();
    dropGeometry = drop->linkedGeometry();
    dropLayer = drop->layer();
    dropIndex = 0;
    if (dropLayer) {
        auto it = std::find(dropLayer->items.begin(), dropLayer->items.end(), drop);
        // If `drop` is not in the list this equals the list's size, a position that redo checks
        // before it erases.
        dropIndex = uint64_t(it - dropLayer->items.begin());
    }
}

const char* CommandGraphNodeMerge::name() const {
    return commandText("Graph Node - Merge");
}

const char* CommandGraphNodeMerge::icon() const {
    return GeometryIcon::NodeMerge;
}

void CommandGraphNodeMerge::moveEdges(GraphNodeItem* from, GraphNodeItem* to, Layer* into) const {
    // Refilling from the recorded list also takes out, on undo, the edges that redo had added to
    // `keep`.
    refill(keep, edges->keep);
    drop->edges.clear();
    for (GraphEdgeItem* edge : edges->drop) {
        if (edge == joiningEdge) {
            continue;
        }
        edge->setLayer(into);
        // On redo an edge from `drop` to a third node becomes one from `keep` to it; on undo the
        // swapped arguments turn it back. Only edges recorded for `drop` are walked, so undo does
        // not re-point those that were keep's alone.
        if (edge->from == from) {
            edge->from = to;
        } else if (edge->to == from) {
            edge->to = to;
        }
        edge->pendingFlags |= GraphEdgeItem::EndsChanged;
        to->edges.insert(edge);
    }
    if (joiningEdge) {
        keep->edges.insert(joiningEdge);
    }
}

bool CommandGraphNodeMerge::redo() {
    drop->setRemoved(true);
    drop->setLayer(nullptr);
    if (dropLayer) {
        // The history's order puts `drop` back where it was; a list changed behind its back is searched instead.
        auto& items = dropLayer->items;
        if (dropIndex < items.size() && items[dropIndex] == drop) {
            items.erase(items.begin() + ptrdiff_t(dropIndex));
        } else {
            items.erase(std::remove(items.begin(), items.end(), drop), items.end());
        }
        dropLayer->pendingFlags |= kLayerRenumber;
    }
    // The edges go to keep's layer, since `drop` has none by now.
    moveEdges(drop, keep, keep->layer());
    // This replaces keep's link even when dropGeometry is null; the former one survives in
    // keepGeometry for undo.
    keep->setLinkedGeometry(dropGeometry);
    drop->setLinkedGeometry(nullptr);
    keep->pendingFlags |= GraphNodeItem::EdgesChanged;
    drop->pendingFlags |= GraphNodeItem::EdgesChanged;
    return true;
}

bool CommandGraphNodeMerge::undo() {
    drop->setRemoved(false);
    drop->setLayer(dropLayer);
    if (dropLayer) {
        auto& items = dropLayer->items;
        if (std::find(items.begin(), items.end(), drop) == items.end()) {
            // The position is capped at the list's end: with dropIndex 5 and three items left, the
            // node goes in at 3.
            items.insert(items.begin() + ptrdiff_t(std::min<uint64_t>(dropIndex, items.size())), drop);
        }
        dropLayer->pendingFlags |= kLayerRenumber;
    }
    moveEdges(keep, drop, dropLayer);
    // moveEdges puts the joining edge in keep's set alone, so undo adds it to drop's set as well.
    if (joiningEdge) {
        drop->edges.insert(joiningEdge);
    }
    keep->setLinkedGeometry(keepGeometry);
    drop->setLinkedGeometry(dropGeometry);
    keep->pendingFlags |= GraphNodeItem::EdgesChanged;
    drop->pendingFlags |= GraphNodeItem::EdgesChanged;
    return true;
}

// A null newGeometry selects the unlink label; redo and undo pass null on like any other link.
const char* CommandGraphNodeLinkGeometry::name() const {
    return commandText(newGeometry ? "Graph Node - Link Geometry" : "Graph Node - Unlink Geometry");
}

const char* CommandGraphNodeLinkGeometry::icon() const {
    return GeometryIcon::NodeLink;
}

bool CommandGraphNodeLinkGeometry::redo() {
    node->setLinkedGeometry(newGeometry);
    node->pendingFlags |= GraphNodeItem::LinkChanged;
    return true;
}

bool CommandGraphNodeLinkGeometry::undo() {
    node->setLinkedGeometry(oldGeometry);
    node->pendingFlags |= GraphNodeItem::LinkChanged;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
