#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class Layer;

// Fuses `drop` into `keep`: `drop` is marked removed and leaves its layer, its edges move over to `keep` and
// `keep` takes its linked geometry; undo puts back the same node, edges and links. Both edge sets are rebuilt from
// the lists taken when the command is made. The edge joining the two nodes keeps its ends, so that no edge ever
// runs from a node to itself. Main thread only.
class CommandGraphNodeMerge : public CommandBase {
public:
    CommandGraphNodeMerge(GraphNodeItem* keep, GraphNodeItem* drop);
    ~CommandGraphNodeMerge() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    GraphNodeItem* keep;
    GraphNodeItem* drop;
    GraphEdgeItem* joiningEdge = nullptr;
    GeometryItem* keepGeometry = nullptr;
    GeometryItem* dropGeometry = nullptr;
    Layer* dropLayer = nullptr;
    uint64_t dropIndex = 0;

    const std::vector<GraphEdgeItem*>& keepEdges() const { return edges->keep; }
    const std::vector<GraphEdgeItem*>& dropEdges() const { return edges->drop; }

private:
    // Rebuilds both edge sets from the lists, with the dropped node's edges (all but the joining one) re-pointed
    // from one node to the other and placed in `into`.
    void moveEdges(GraphNodeItem* from, GraphNodeItem* to, Layer* into) const;

    struct EdgeLists {
        std::vector<GraphEdgeItem*> keep;
        std::vector<GraphEdgeItem*> drop;
    };
    std::unique_ptr<EdgeLists> edges;
};

// Links a graph node to a geometry item, or unlinks it (null). Main thread only.
class CommandGraphNodeLinkGeometry : public CommandBase {
public:
    CommandGraphNodeLinkGeometry(GraphNodeItem* node, GeometryItem* oldGeometry, GeometryItem* newGeometry)
        : node(node), oldGeometry(oldGeometry), newGeometry(newGeometry) {}
    ~CommandGraphNodeLinkGeometry() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    GraphNodeItem* node;
    GeometryItem* oldGeometry;
    GeometryItem* newGeometry;
};

} // namespace Tulm::Studio::IntegrationUI
