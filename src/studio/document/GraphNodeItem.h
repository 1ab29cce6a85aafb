#pragma once

#include "studio/document/ItemPlannable.h"
#include "studio/document/PointerHash.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <memory>
#include <vector>

namespace Tulm::Plan {
class GraphNode;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class GraphEdgeItem;

// A node of the route graph on a stage's plane. Edges end at it; a transit node (an elevator, stairway, gate ...)
// is joined to transit nodes of the same kind on other stages, with a weight per direction (-1 blocks that
// direction), and it may be held on a geometry. Main thread only.
class GraphNodeItem : public ItemPlannable {
public:
    // Pending-update bits.
    enum PendingBits : uint32_t {
        WeightChanged = 0x20,
        TransitChanged = 0x40,
        TransitTypeChanged = 0x80, // with the constraint
        JointsChanged = 0x100,
        EdgesChanged = 0x200,
        LinkChanged = 0x400,
    };
    // State bit: the hierarchy does not move the item between layers by dragging.
    static constexpr uint32_t NotDraggable = 0x1000000;
    static constexpr float Blocked = -1.0f;

    // What `findLink` answers: a and b are set only when both nodes name each other.
    struct Link {
        GraphNodeItem* a = nullptr;
        GraphNodeItem* b = nullptr;
        float weightAB = 1.0f;
        float weightBA = 1.0f;
    };
    // Direction of a joint: 0 only this -> other, 1 only other -> this, 2 both.
    enum JointDirection : int { ThisToOther = 0, OtherToThis = 1, Both = 2 };

    GraphNodeItem();
    ~GraphNodeItem() override;

    const std::type_info& typeInfo() const override { return typeid(GraphNodeItem); }
    const char* typeName() const override { return "GraphNodeItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "GraphNode"; }
    const GraphNodeItem* asGraphNodeItem() const override { return this; }
    GraphNodeItem* asGraphNodeItem() override { return this; }
    bool isGraphNodeItem() const override { return true; }

    // No edges; or a transit node without a live geometry or without joints.
    bool isBroken() const override;
    void initialize() override;
    void update() override;
    void onLinkChanged(Identifiable* target) override;
    void onLinkRemoved(Identifiable* target) override;
    const Tulm::Plan::Object* getPlanObject() const override;
    Tulm::Plan::Object* getPlanObject() override;

    void setLinkedGeometry(GeometryItem* geometry);
    GeometryItem* linkedGeometry() const { return linked; }
    Tulm::Plan::GraphNode* planNode() const { return graphNode.get(); }

    // Whether the two nodes may be joined: both transit nodes of the same type, the other live and alive.
    bool canJoin(const GraphNodeItem* other) const;
    unsigned countJoints() const;
    // Found only when both nodes name each other.
    bool jointDirection(const GraphNodeItem* other, int& direction) const;
    // False when either entry is missing; an unknown direction changes nothing.
    bool setJointDirection(GraphNodeItem* other, int direction);
    Link findLink(GraphNodeItem* other);
    // The node's edges, each once, in a list the next call overwrites.
    const std::vector<GraphEdgeItem*>& collectEdges() const;
    // The node's edges that lack an end (or whose end was removed), join a node to itself, or repeat the (from, to)
    // pair of an edge met earlier in its edge table; in a list the next call overwrites.
    const std::vector<GraphEdgeItem*>& redundantEdges() const;

    float weight = 1.0f;
    int32_t transitType = 0; // 0 none, 5 escalator, 6 elevator, 7 stairway ...
    int32_t transitConstraintType = 3;
    // Weight of travelling from this node to the other one.
    tsl::robin_map<GraphNodeItem*, float, PointerHash> joints;
    tsl::robin_set<GraphEdgeItem*, PointerHash> edges;

private:
    GeometryItem* linked = nullptr;
    std::unique_ptr<Tulm::Plan::GraphNode> graphNode;
};

} // namespace Tulm::Studio::IntegrationUI
