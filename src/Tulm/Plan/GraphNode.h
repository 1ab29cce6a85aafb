#pragma once

#include "Tulm/Plan/Anchor.h"
#include "Tulm/Plan/Object.h"

namespace Tulm::Plan {

// A route-graph node on the plan: a point, held by its anchor on the nearest edge of its item's geometry. Screen
// picks run in single precision on the pick record's float copies, so thousands of nodes per pointer move stay
// cheap. Main thread only.
class GraphNode : public Object {
public:
    GraphNode() : Object(KIND_GRAPH_NODE) {}
    explicit GraphNode(uint32_t flagWord) : Object(flagWord) {}

    // Bounds and position of a graph node source; the anchor is not copied.
    void assign(const Object& source) override;
    void translate(const filament::math::double3& delta) override { point += delta; }
    void transform(const filament::math::mat4& matrix) override;
    void forEachVertex(const VertexFunction& function) override;
    void setPosition(const filament::math::double3& p) override { translate(p - point); }
    bool setElevation(double value) override;
    const filament::math::double3& position() override { return point; }
    const filament::math::double3& vertex(int) const override { return point; }
    filament::math::double3& vertex(int) override { return point; }
    int vertexCount() const override { return 1; }
    // 0 when the position lies within the radius; the range is ignored.
    int pickVertex(const PickContext* pick, filament::math::double3* out, int first, int end,
                   double radius) const override;
    // The vertex pick, without writing the point.
    int pick(const PickContext* pick, filament::math::double3* out, int first, int end, double radius) const override;
    bool isVisible(const Impl::Frustum& frustum) const override;
    // Within the rectangle grown by 8 pixels on every side (c0 the smaller corner).
    bool intersectsRect(const filament::math::double3& c0, const filament::math::double3& c1,
                        const filament::math::mat4& toPixels) const override;
    Bounds bounds() const override { return {point, filament::math::double3(0.0)}; }
    void clear() override;
    // Moves to where the anchor says.
    void refresh() override { point = anchor.resolve(point); }
    GraphNode* asGraphNode() override { return this; }
    const GraphNode* asGraphNode() const override { return this; }

    // The node's world position (the `position` of the object interface).
    filament::math::double3 point{0.0};
    Anchor anchor;
};

} // namespace Tulm::Plan
