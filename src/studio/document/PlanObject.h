#pragma once

#include "Tulm/Scene/PickRay.h"
#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <functional>

namespace Tulm::Studio::IntegrationUI {

class PlanGraphEdge;
class PlanLabel;

// A function applied to positions: the position and its vertex index give the new position.
using PositionFunction = std::function<double3(const double3& position, uint32_t index)>;

// What a plannable item asks of the plan object that draws it on the plan view: its position, edits of its
// vertices and the screen hit tests. The plan view's objects implement it; each keeps a pointer back to its item.
// Main thread only.
class PlanObject {
public:
    static constexpr uint32_t SELECTED = 0x10000; // in `flags`
    // The kind, in the low byte of `flags`.
    static constexpr uint32_t KIND_SHAPE = 0x1;
    static constexpr uint32_t KIND_LABEL = 0x2;
    static constexpr uint32_t KIND_GRAPH_NODE = 0x4;
    static constexpr uint32_t KIND_GRAPH_EDGE = 0x8;
    // Bits the document items set.
    static constexpr uint32_t FORWARD_ONLY = 0x100;
    static constexpr uint32_t BACKWARD_ONLY = 0x200;
    static constexpr uint32_t BOTH_WAYS = 0x400;
    static constexpr uint32_t DIRECTION_MASK = 0x700;
    static constexpr uint32_t ANCHORED = 0x1000;
    static constexpr uint32_t TRANSIT = 0x2000;
    static constexpr uint32_t REBUILD = 0x80000000; // a shape's drawing must be rebuilt

    virtual ~PlanObject() = default;

    virtual double3 position() const = 0;
    // Centre and half extents; a point is a box of no extent at its position.
    virtual Box bounds() const { return Box{position(), double3(0.0)}; }
    virtual const PlanLabel* asLabel() const { return nullptr; }
    virtual const PlanGraphEdge* asGraphEdge() const { return nullptr; }
    uint32_t kind() const { return flags & 0xF; }
    virtual void translate(const double3& delta) = 0;
    virtual void transform(const mat4& matrix) = 0;
    virtual void apply(const PositionFunction& function) = 0;
    virtual void moveTo(const double3& position) = 0;
    // The index hit within the tolerance (pixels), or -1.
    virtual int hitVertex(const PickRay& ray, double tolerance) const = 0;
    virtual int hitOutline(const PickRay& ray, double tolerance) const = 0;
    virtual int hitBody(const PickRay& ray, double tolerance) const = 0;
    virtual bool isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const = 0;
    // Whether the plan view leaves this object out of the given view.
    virtual bool isExcludedFrom(int view) const { return false; }

    uint32_t flags = 0; // low byte the kind; SELECTED while its item is selected
};

} // namespace Tulm::Studio::IntegrationUI
