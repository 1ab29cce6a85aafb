#pragma once

#include "studio/document/ItemPlannable.h"

#include <memory>

namespace Tulm::Plan {
class GraphEdge;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;

// An edge of the route graph between two graph nodes, with a weight per direction (-1 blocks it). It is present
// and alive only while both ends are. Main thread only.
class GraphEdgeItem : public ItemPlannable {
public:
    static constexpr uint32_t EndsChanged = 0x10; // pending: `from` or `to` set or re-pointed
    static constexpr uint32_t NotDraggable = 0x1000000;

    GraphEdgeItem();
    ~GraphEdgeItem() override;

    const std::type_info& typeInfo() const override { return typeid(GraphEdgeItem); }
    const char* typeName() const override { return "GraphEdgeItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "GraphEdge"; }
    const GraphEdgeItem* asGraphEdgeItem() const override { return this; }
    GraphEdgeItem* asGraphEdgeItem() override { return this; }
    bool isGraphEdgeItem() const override { return true; }

    // Not removed itself, and both ends live and present (alive).
    bool isPresent() const override;
    bool isAlive() const override;
    void initialize() override;
    // Re-attaches the ends: the plan edge follows their plan nodes, each end lists this edge, and the direction
    // bits follow the weights.
    void update() override;
    const Tulm::Plan::Object* getPlanObject() const override;
    Tulm::Plan::Object* getPlanObject() override;

    Tulm::Plan::GraphEdge* planEdge() const { return graphEdge.get(); }

    GraphNodeItem* from = nullptr;
    GraphNodeItem* to = nullptr;
    // from -> to, to -> from.
    float2 weights{1.0f, 1.0f};

private:
    std::unique_ptr<Tulm::Plan::GraphEdge> graphEdge;
};

} // namespace Tulm::Studio::IntegrationUI
