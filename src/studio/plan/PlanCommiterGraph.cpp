// The committer's route-graph entries: the drop of a dragged graph node (move, merge, split an edge, draw a new
// link) and the confirmation of a drawn graph, whose vertices become nodes joined by edges.
#include "studio/plan/PlanCommiterEntries.h"

#include "studio/commands/CommandGraphNodeMerge.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPlanObjectTranslate.h"
#include "studio/commands/CommandPlanShapeVertex.h"
#include "studio/commands/CommandText.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/FeatureEditing.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/editing/ItemAction.h"
#include "studio/plan/PlanIcons.h"

#include "Tulm/Core/PointerHash.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <memory>

namespace Tulm::Studio::IntegrationUI::PlanCommiter {

using filament::math::double3;
using filament::math::float3;
using Tulm::Plan::Object;

namespace {

// Changes the route graph from two gestures. A dropped node enters through moveGraphNode, which
// just translates a mixed selection and otherwise leaves the choice to placeGraphNode: what lies
// under the pointer and the Ctrl key decide between merging, splitting, linking and moving. A
// drawing collects vertices and their snap targets over several clicks in drawGraph; its
// confirmation makes the nodes first, then splits the edges that were hit, then joins consecutive
// vertices. Both gestures build through createGraphNode and createGraphEdge, and a merge, split,
// move or confirmation is one command group, undone as a whole.
GraphNodeItem* nodeItemOf(const Object* object) {
    Item* item = ownerItem(object);
    return item ? item->asGraphNodeItem() : nullptr;
}

// Null for anything that is not a shape, so callers can pass whatever was hit, even nothing.
GeometryItem* geometryOf(const Object* object) {
    Item* item = object && object->asShape() ? ownerItem(object) : nullptr;
    return item ? item->asGeometryItem() : nullptr;
}

// Queues the removal of the node's redundant edges (no end, a loop, a repeated pair).
void cleanUp(GraphNodeItem* node) {
    if (!node) {
        return;
    }
    // Held as a copy, so that removals cannot disturb the list while the loop walks it.
    const std::vector<GraphEdgeItem*> redundant = node->redundantEdges();
    for (GraphEdgeItem* edge : redundant) {
        ItemAction::RemoveItem(edge->layer(), edge, false);
    }
}

// Passes true where cleanUp passes false. Used for an edge whose replacements have just been made.
void removeNow(GraphEdgeItem* edge) {
    if (edge) {
        ItemAction::RemoveItem(edge->layer(), edge, true);
    }
}

// Either geometry may be null: a null old means there was no link before, a null new one takes the
// link away. The redo() on the pushed command applies the change here.
void link(Record& record, GraphNodeItem* node, GeometryItem* old, GeometryItem* geometry) {
    record.commands->push<CommandGraphNodeLinkGeometry>(node, old, geometry)->redo();
}

// Both types are needed, since the gestures here make nodes and edges together.
bool acceptsGraphs(const Layer* layer) {
    return Layer::Accepts(layer, ItemType::GraphNode) && Layer::Accepts(layer, ItemType::GraphEdge);
}

// What a drawn vertex snapped to, if it still lives: the vertex keeps a raw pointer from the moment it was placed,
// and its item may have been removed since (an undo while drawing). A target whose item fails its liveness check,
// or an edge one of whose ends does, is no target: the vertex is a free one.
Object* liveTarget(Object* target) {
    Item* item = ownerItem(target);
    if (!target || !Statable::checkAlive(item)) {
        return nullptr;
    }
    if (const GraphEdgeItem* edge = target->asGraphEdge() ? item->asGraphEdgeItem() : nullptr) {
        // drawGraph starts the chain of a split edge at its from node and ends it at its to node,
        // so an edge with a dead end cannot be split.
        if (!Statable::checkAlive(edge->from) || !Statable::checkAlive(edge->to)) {
            return nullptr;
        }
    }
    return target;
}

// A drawn graph's working data, reused by every confirmation.
struct Split {
    GraphNodeItem* node;
    // Squared, measured from the edge's from node. It only orders the nodes along the edge, so no
    // root is taken.
    double distance;
};

} // namespace

// Returns null when no item could be created. The position and the full set of pending flags are
// in place before update() runs.
GraphNodeItem* createGraphNode(const double3& position, Layer* layer, const std::string& name) {
    Item* item = ItemAction::CreateItem(layer, typeid(GraphNodeItem), ItemType::GraphNode, name, true);
    GraphNodeItem* node = item ? item->asGraphNodeItem() : nullptr;
    if (!node) {
        return nullptr;
    }
    node->setPosition(position);
    node->pendingFlags = ~0u;
    node->update();
    return node;
}

// A missing end gives null instead of an edge, which lets callers pass on the result of a
// createGraphNode that failed.
GraphEdgeItem* createGraphEdge(GraphNodeItem* from, GraphNodeItem* to, Layer* layer, const std::string& name) {
    if (!from || !to) {
        return nullptr;
    }
    Item* item = ItemAction::CreateItem(layer, typeid(GraphEdgeItem), ItemType::GraphEdge, name, true);
    GraphEdgeItem* edge = item ? item->asGraphEdgeItem() : nullptr;
    if (!edge) {
        return nullptr;
    }
    edge->from = from;
    edge->to = to;
    edge->pendingFlags = ~0u;
    edge->update();
    return edge;
}

bool moveGraphNode(Record& record, Tulm::Plan::GraphNode* node, const Tulm::Plan::ViewRecord& selected,
                   const double3& delta) {
    // Compares squared lengths, so the limit is 0.01 units: a delta of (0.005, 0.005, 0) gives
    // 0.00005 and is ignored, (0.01, 0.01, 0) gives 0.0002 and counts.
    if (dot(delta, delta) < 1e-4) {
        return false;
    }
    // Counts the kinds of objects selected. With more than one kind the drop is a plain move of
    // everything, and what lies under the pointer plays no part.
    const int kinds = int(!selected.shapes.empty()) + int(!selected.labels.empty()) +
                      int(!selected.graphNodes.empty()) + int(!selected.graphEdges.empty());
    if (kinds > 1) {
        record.commands->push<CommandPlanObjectTranslateMultiple>(selected.objects.data(), selected.objects.size(),
                                                                   delta);
        return true;
    }
    GraphNodeItem* placed = placeGraphNode(record, node, selected, delta);
    // With Ctrl the selection goes to the node that was returned, the drop target or the new node,
    // so the next Ctrl-drag can continue from there.
    if (placed && record.commandHeld()) {
        Project* project = record.delegator->context->project;
        project->selection().Clear();
        project->selection().Add(placed);
    }
    return placed != nullptr;
}

GraphNodeItem* placeGraphNode(Record& record, Tulm::Plan::GraphNode* node, const Tulm::Plan::ViewRecord& selected,
                              const double3& delta) {
    GraphNodeItem* dragged = nodeItemOf(node);
    // The layer of the dragged node, not the record's current layer, receives the new items.
    Layer* layer = dragged ? dragged->layer() : nullptr;
    if (!dragged || !acceptsGraphs(layer)) {
        return nullptr;
    }
    const Tulm::Plan::Delegator::Target& under = record.channel->secondary;
    const bool command = record.commandHeld();
    CommandManager& commands = *record.commands;
    if (GraphNodeItem* target = under.node ? nodeItemOf(under.node) : nullptr) {
        if (!command) {
            CommandGroup group(commands, commandText("Graph - Merge Node"), PlanIcon::MergeNode);
            // The node takes the drop position before the merge. An edge that joined the two nodes
            // turns into a loop, and a neighbour they shared gives a repeated pair; cleanUp on the
            // dragged node removes both.
            pushTranslate(node, delta);
            commands.push<CommandGraphNodeMerge>(dragged, target)->redo();
            cleanUp(dragged);
            return dragged;
        }
        // With Ctrl the two nodes stay apart and gain an edge. If they were already joined, the
        // repeated pair is removed by cleanUp.
        createGraphEdge(dragged, target, layer);
        cleanUp(target);
        return target;
    }
    if (GraphEdgeItem* edge = under.edge ? ownerItem(under.edge)->asGraphEdgeItem() : nullptr) {
        GraphNodeItem* a = edge->from;
        GraphNodeItem* b = edge->to;
        if (!command) {
            CommandGroup group(commands, commandText("Graph - Split Graph Edge"), PlanIcon::SplitEdge);
            pushTranslate(node, delta);
            // The edge a-b becomes a-dragged and dragged-b. If the dragged node was already a
            // neighbour of a or b, that pair now exists twice and cleanUp drops the extra edge.
            createGraphEdge(a, dragged, layer);
            createGraphEdge(dragged, b, layer);
            removeNow(edge);
            cleanUp(dragged);
            return dragged;
        }
        CommandGroup group(commands, commandText("Graph - Create New Link"), PlanIcon::NewLink);
        // The dragged item keeps its place; the new node goes where the drag ended and is joined
        // to the dragged node and to both ends of the split edge.
        GraphNodeItem* made = createGraphNode(dragged->getPositionAccurate() + delta, layer);
        createGraphEdge(dragged, made, layer);
        createGraphEdge(a, made, layer);
        createGraphEdge(made, b, layer);
        removeNow(edge);
        cleanUp(made);
        return made;
    }
    // Null when the drop is on empty ground or on something that is not a shape.
    GeometryItem* geometry = geometryOf(under.object);
    if (command) {
        CommandGroup group(commands, commandText("Graph - Create New Link"), PlanIcon::SplitEdge);
        GraphNodeItem* made = createGraphNode(dragged->getPositionAccurate() + delta, layer);
        createGraphEdge(dragged, made, layer);
        if (made) {
            link(record, made, nullptr, geometry);
        }
        return made;
    }
    CommandGroup group(commands, commandText("Graph - Move Node"), PlanIcon::MoveNode);
    // Each selected node takes the geometry under the pointer as its link. On empty ground
    // geometry is null, so linked nodes lose their link, while nodes without one need no link
    // command.
    for (Object* object : selected.objects) {
        pushTranslateTwin(object, delta);
        GraphNodeItem* item = nodeItemOf(object);
        if (item && (item->linkedGeometry() || geometry)) {
            link(record, item, item->linkedGeometry(), geometry);
        }
    }
    return dragged;
}

void drawGraph(Record& record, Tulm::Plan::Shape* preview, const double3& pointer) {
    if (!preview) {
        return;
    }
    const bool command = record.commandHeld();
    const bool click = record.dragEnded();
    auto append = [&] {
        const Tulm::Impl::FeatureEditing::VertexLocator at =
            Tulm::Impl::FeatureEditing::insertVertices(preview->feature, preview->vertexCount(), &pointer, 1);
        if (!at.valid()) {
            return false;
        }
        // Keeps one link per vertex. The new vertex is already counted here: with three vertices
        // now, the list is cut or padded to two before the third link is added. The cut also drops
        // links left over from vertices that were undone.
        preview->links.resize(size_t(preview->vertexCount() - 1), nullptr);
        preview->links.push_back(record.channel->secondary.object);
        preview->flags |= Object::CHANGED;
        record.commands->push<CommandPlanShapeVertexAdd>(preview, at);
        return true;
    };
    // A plain click only adds its vertex. A Ctrl-click goes on to the confirmation and adds its
    // vertex inside the group there, so one undo takes back both.
    if (click && !command) {
        append();
        return;
    }
    // One vertex is enough to confirm and gives a single node without edges.
    if (!click && !(record.confirmRequested() && preview->vertexCount() >= 1)) {
        return;
    }
    if (!acceptsGraphs(record.layer)) {
        return;
    }
    CommandGroup group(*record.commands, commandText("Graph - Confirm"), PlanIcon::GraphConfirm);
    if (click) {
        append();
    }
    const int n = preview->vertexCount();
    // Kept between calls to reuse their memory, and therefore emptied before each use.
    static std::vector<GraphNodeItem*> nodes;
    static tsl::robin_map<GraphEdgeItem*, std::vector<Split>, PointerHash> splits(16);
    nodes.assign(size_t(n), nullptr);
    splits.clear();
    preview->links.resize(size_t(n), nullptr);
    std::vector<Object*> targets(size_t(n), nullptr);
    // All targets are resolved before the first node is made, so the steps below work from one
    // fixed set even as they remove split edges.
    for (int i = 0; i < n; ++i) {
        targets[size_t(i)] = liveTarget(preview->links[size_t(i)]);
    }
    // The map is ordered by pointer hash, so the edges are also listed in the order they were
    // first hit; the commands are then recorded in drawing order.
    std::vector<GraphEdgeItem*> splitOrder;
    for (int i = 0; i < n; ++i) {
        const double3 p = preview->vertex(i);
        Object* target = targets[size_t(i)];
        // A vertex snapped to an existing node uses that node, and no second one is made on top of
        // it.
        if (GraphNodeItem* existing = target && target->asGraphNode() ? nodeItemOf(target) : nullptr) {
            nodes[size_t(i)] = existing;
            continue;
        }
        nodes[size_t(i)] = createGraphNode(p, record.layer);
        if (!nodes[size_t(i)] || !target) {
            continue;
        }
        if (GeometryItem* geometry = geometryOf(target)) {
            link(record, nodes[size_t(i)], nullptr, geometry);
        } else if (GraphEdgeItem* edge = target->asGraphEdge() ? ownerItem(target)->asGraphEdgeItem() : nullptr) {
            const float3 d = nodes[size_t(i)]->getPosition() - (edge->from ? edge->from->getPosition() : float3(0.0f));
            auto [entry, fresh] = splits.try_emplace(edge);
            if (fresh) {
                splitOrder.push_back(edge);
            }
            // Iterators of a robin_map expose the mapped value as const; value() gives the
            // writable one.
            entry.value().push_back({nodes[size_t(i)], double(dot(d, d))});
        }
    }
    for (GraphEdgeItem* edge : splitOrder) {
        std::vector<Split>& chain = splits[edge];
        // The vertices may have been drawn in any order along the edge. Hits at squared distances
        // 9 and 4 from A on an edge A-B are sorted to 4, 9 and give three edges: A to the nearer
        // node, on to the farther one, then to B.
        std::sort(chain.begin(), chain.end(), [](const Split& x, const Split& y) { return x.distance < y.distance; });
        GraphNodeItem* previous = edge->from;
        for (const Split& s : chain) {
            createGraphEdge(previous, s.node, record.layer);
            previous = s.node;
        }
        createGraphEdge(previous, edge->to, record.layer);
        removeNow(edge);
    }
    for (int i = 0; i + 1 < n; ++i) {
        const Object* a = targets[size_t(i)];
        const Object* b = targets[size_t(i + 1)];
        // Two neighbouring vertices on the same edge are already joined by its chain, and two on
        // the same node would make a loop. Two on the same shape are not joined either. Free
        // vertices have null targets, which do not count as equal, so they do get their edge.
        if (a && a == b) {
            continue;
        }
        createGraphEdge(nodes[size_t(i)], nodes[size_t(i + 1)], record.layer);
    }
    // Passing the present mode as the next one ends this drawing but keeps the tool.
    changeMode(preview, record.delegator->context->interactionMode);
}

} // namespace Tulm::Studio::IntegrationUI::PlanCommiter
