#pragma once

#include "Tulm/Plan/GraphNode.h"

#include <memory>

namespace Tulm::Plan {

// A route-graph edge on the plan: a segment between two graph nodes. It has no geometry of its own: it is where
// its ends are and moves them. An item's edge refers to the nodes of its two node items; a copy made by `assign`
// owns copies of its ends (OWNS_DEPENDANTS on the edge, OWNED_BY_EDGE on the nodes) and deletes them with itself.
// Main thread only.
class GraphEdge : public Object {
public:
    GraphEdge() : Object(KIND_GRAPH_EDGE) {}
    explicit GraphEdge(uint32_t flagWord) : Object(flagWord) {}

    // From another edge: its bounds, and for each end the source has, this edge's node at that end (made and
    // owned when this edge has none) takes the source node's bounds and position.
    void assign(const Object& source) override;
    // Moves both end nodes.
    void translate(const filament::math::double3& delta) override;
    void transform(const filament::math::mat4&) override {}
    void forEachVertex(const VertexFunction&) override {}
    void setPosition(const filament::math::double3& p) override { translate(p - center); }
    bool setElevation(double value) override;
    // The midpoint of the ends, as the last `refresh` found it.
    const filament::math::double3& position() override { return center; }
    // Index 0 the `from` end, any other the `to` end.
    const filament::math::double3& vertex(int index) const override;
    filament::math::double3& vertex(int index) override;
    int vertexCount() const override { return 1; }
    bool segmentIndices(int segment, int& first, int& second) const override;
    bool segmentPoints(int segment, filament::math::double3& first, filament::math::double3& second) const override;
    std::pair<filament::math::double3, filament::math::double3> segment(int segment) const override;
    // 0 for `from`, 1 for `to`; `from` wins when both lie within the radius, whatever the distances.
    int pickVertex(const PickContext* pick, filament::math::double3* out, int first, int end,
                   double radius) const override;
    // 0 when the pointer lies within the radius of the screen line and the pick ray passes between the ends; the
    // point of the edge nearest the ray goes to `out`.
    int pickSegment(const PickContext* pick, filament::math::double3* out, int first, int end,
                    double radius) const override;
    int pick(const PickContext* pick, filament::math::double3* out, int first, int end, double radius) const override;
    bool isVisible(const Impl::Frustum& frustum) const override;
    // Single precision, no margin: an end inside, or the edge's line splitting the rectangle's corners.
    bool intersectsRect(const filament::math::double3& c0, const filament::math::double3& c1,
                        const filament::math::mat4& toPixels) const override;
    Bounds bounds() const override { return {center, halfExtents}; }
    // Also lets go of the ends, deleting those it owned.
    void clear() override;
    void refresh() override;
    GraphEdge* asGraphEdge() override { return this; }
    const GraphEdge* asGraphEdge() const override { return this; }

    bool hasEnds() const { return from && to; }

    GraphNode* from = nullptr;
    GraphNode* to = nullptr;

private:
    // The ends this edge made for itself.
    std::unique_ptr<GraphNode> ownFrom;
    std::unique_ptr<GraphNode> ownTo;
};

} // namespace Tulm::Plan
