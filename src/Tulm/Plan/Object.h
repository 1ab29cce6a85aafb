#pragma once

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace Tulm {
struct PickContext;
namespace Impl {
struct Frustum;
}
} // namespace Tulm

namespace Tulm::Plan {

class GraphEdge;
class GraphNode;
class Label;
class Shape;

// An axis-aligned box: centre and half extents.
struct Bounds {
    filament::math::double3 center{0.0};
    filament::math::double3 halfExtents{0.0};
};

// What the plan view shows of one document item: a route-graph node, a route-graph edge, a POI's label or a
// geometry's shape. The plan node, its delegator and renderer and the editor's picking, dragging and committing
// work on objects through this interface: geometric questions in world space (position, vertices, segments,
// bounds, frustum visibility) and on screen (vertex, segment and body picks against a pick record, rubber-band
// tests against a pixel rectangle), moves, transforms and copies (`assign`). Items own their objects; working
// copies live in the plan's pool. Main thread only.
class Object {
public:
    // Flag bits. Exactly one kind bit is set, from construction on.
    static constexpr uint32_t KIND_SHAPE = 0x1;
    static constexpr uint32_t KIND_LABEL = 0x2;
    static constexpr uint32_t KIND_GRAPH_NODE = 0x4;
    static constexpr uint32_t KIND_GRAPH_EDGE = 0x8;
    static constexpr uint32_t KIND_MASK = 0xF;
    // A graph edge's direction, set by its item: one way (from -> to), the other way, both.
    static constexpr uint32_t FORWARD_ONLY = 0x100;
    static constexpr uint32_t BACKWARD_ONLY = 0x200;
    static constexpr uint32_t BOTH_WAYS = 0x400;
    static constexpr uint32_t DIRECTION_MASK = 0x700;
    // A graph node held on its item's geometry; a graph node of a transit item.
    static constexpr uint32_t ANCHORED = 0x1000;
    static constexpr uint32_t TRANSIT = 0x2000;
    static constexpr uint32_t SELECTED = 0x10000;
    // The marks of the delegator's channels.
    static constexpr uint32_t DRAG_MARK = 0x40000;
    static constexpr uint32_t HOVER_MARK = 0x80000;
    static constexpr uint32_t TAP_MARK = 0x100000;
    static constexpr uint32_t FOCUS_MARK = 0x200000;
    // A graph node owned by the edge copy that made it; an object that owns its dependants (an edge copy its end
    // nodes, a pooled label its text).
    static constexpr uint32_t OWNED_BY_EDGE = 0x10000000;
    static constexpr uint32_t OWNS_DEPENDANTS = 0x20000000;
    // A shape's geometry changed: `refresh` recomputes its derived values.
    static constexpr uint32_t CHANGED = 0x80000000;

    // Every vertex pick range: from the first to this end.
    static constexpr int ALL = 2147483647;

    using VertexFunction = std::function<void(filament::math::double3& point, int& index)>;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // Makes this object equal to a source of the same kind; another kind changes nothing.
    virtual void assign(const Object& source) = 0;
    virtual void translate(const filament::math::double3& delta) = 0;
    virtual void transform(const filament::math::mat4& matrix) = 0;
    virtual void forEachVertex(const VertexFunction& function) = 0;
    virtual void setPosition(const filament::math::double3& point) = 0;
    // False, changing nothing, when the value is the stored one.
    virtual bool setElevation(double value) = 0;
    // A shape refreshes its derived values first.
    virtual const filament::math::double3& position() = 0;
    // Not checked against `vertexCount`.
    virtual const filament::math::double3& vertex(int index) const = 0;
    virtual filament::math::double3& vertex(int index) = 0;
    virtual int vertexCount() const = 0;
    // The two vertex indices or points of a segment (edge); false when there is none.
    virtual bool segmentIndices(int segment, int& first, int& second) const;
    virtual bool segmentPoints(int segment, filament::math::double3& first, filament::math::double3& second) const;
    // Two zero points when there is no such segment.
    virtual std::pair<filament::math::double3, filament::math::double3> segment(int segment) const;
    // Screen picks within `radius` pixels (times the pick's pixel scale) over the index range [first, end): the
    // picked index or -1; on a hit `point`, when given, receives the picked point.
    virtual int pickVertex(const PickContext* pick, filament::math::double3* point, int first, int end,
                           double radius) const;
    virtual int pickSegment(const PickContext* pick, filament::math::double3* point, int first, int end,
                            double radius) const;
    virtual int pick(const PickContext* pick, filament::math::double3* point, int first, int end,
                     double radius) const = 0;
    virtual bool isVisible(const Impl::Frustum& frustum) const = 0;
    // The rubber-band test against the pixel rectangle with corners c0 and c1; `toPixels` maps a world point to
    // pixels after division by w.
    virtual bool intersectsRect(const filament::math::double3& c0, const filament::math::double3& c1,
                                const filament::math::mat4& toPixels) const = 0;
    virtual Bounds bounds() const = 0;
    virtual bool contains(const filament::math::double3& point, int plane) const;
    // Back to the empty object of its kind.
    virtual void clear() = 0;
    // Re-reads what follows from other objects (anchors) or from the geometry (a shape's box and centroid).
    virtual void refresh() = 0;

    virtual Shape* asShape() { return nullptr; }
    virtual const Shape* asShape() const { return nullptr; }
    virtual Label* asLabel() { return nullptr; }
    virtual const Label* asLabel() const { return nullptr; }
    virtual GraphNode* asGraphNode() { return nullptr; }
    virtual const GraphNode* asGraphNode() const { return nullptr; }
    virtual GraphEdge* asGraphEdge() { return nullptr; }
    virtual const GraphEdge* asGraphEdge() const { return nullptr; }

    uint32_t kind() const { return flags & KIND_MASK; }

    // The axis-aligned box in world units; a label's text box in pixels around its projected position.
    filament::math::double3 center{0.0};
    filament::math::double3 halfExtents{0.0};
    // The height of the plane the object lies on.
    double elevation = 0.0;
    // The document item the object shows (not owned); null for working copies.
    void* owner = nullptr;
    uint32_t flags = 0;

protected:
    explicit Object(uint32_t kindBit) : flags(kindBit) {}
};

// Whether a point lies inside all six planes of the frustum: on a plane counts as outside.
bool pointVisible(const Impl::Frustum& frustum, const filament::math::double3& point);

} // namespace Tulm::Plan
