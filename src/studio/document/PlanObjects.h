#pragma once

#include "studio/document/PlanObject.h"

#include "Tulm/Shape/Feature.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Item;
class PlanShape;

// Where a label or graph node is held on a geometry: kind 0 nowhere, 1 at an offset from the target's position,
// 3 on the target's segment nearest to where it was (parameter t along the segment).
struct PlanAnchor {
    enum Kind : int32_t { None = 0, Offset = 1, NearestSegment = 3 };

    int32_t kind = None;
    const PlanObject* target = nullptr;
    double3 offset{0.0};
    int32_t segment = -1; // the index of the segment's first vertex in the target's feature
    double t = 0.0;

    void clear() { *this = PlanAnchor{}; }
    void attachOffset(const PlanObject& on, const double3& position);
    void attachNearestSegment(const PlanShape& on, const double3& position);
};

// The plan objects the plannable items own, with the state the items write into them: a shape's feature and its
// rebuild bit, a label's text and anchor, a graph node's anchor, a graph edge's two ends. They stand in for the
// plan view's objects, which draw them and do the hit tests (here every hit test misses) and will take their
// place. Each keeps a pointer back to its item. Main thread only.
class PlanItemObject : public PlanObject {
public:
    explicit PlanItemObject(uint32_t kind, Item* owner) : item(owner) { flags = kind; }

    int hitVertex(const PickRay&, double) const override { return -1; }
    int hitOutline(const PickRay&, double) const override { return -1; }
    int hitBody(const PickRay&, double) const override { return -1; }
    bool isInsideRect(const mat4&, const SelectionRect&) const override { return false; }

    Item* const item;
};

// A geometry's shape: its feature record. Its position is the centre of its vertices' box.
class PlanShape : public PlanItemObject {
public:
    explicit PlanShape(Item* owner);

    double3 position() const override;
    // The box of its vertices.
    Box bounds() const override;
    void translate(const double3& delta) override;
    void transform(const mat4& matrix) override;
    void apply(const PositionFunction& function) override;
    void moveTo(const double3& position) override;

    size_t vertexCount() const { return feature.vertices.size(); }
    // By global index, not checked.
    double3& vertex(size_t index) { return feature.vertices[index]; }
    const double3& vertex(size_t index) const { return feature.vertices[index]; }
    // The two vertices of an edge, numbered across the segments: an open polyline of n vertices has n - 1 edges,
    // a closed ring n (the last wraps to its first vertex), a ring of two one, points none. False for an edge
    // that does not exist.
    bool edgeVertices(int64_t edge, uint32_t& first, uint32_t& second) const;
    // Takes over the other shape's geometry (vertices, indices, segments, type word); the owner stays.
    void assign(const PlanShape& other);
    // Empties the geometry and the references kept beside the vertices.
    void clear();

    Tulm::Impl::Feature feature;
    // One reference per vertex that the route-graph drawing keeps beside the vertices.
    std::vector<uint64_t> vertexReferences;
};

// A point with an anchor: the base of labels and graph nodes.
class PlanAnchoredPoint : public PlanItemObject {
public:
    using PlanItemObject::PlanItemObject;

    double3 position() const override { return at; }
    void translate(const double3& delta) override { at += delta; }
    void transform(const mat4& matrix) override;
    void apply(const PositionFunction& function) override { at = function(at, 0); }
    void moveTo(const double3& position) override { at = position; }

    double3 at{0.0};
    PlanAnchor anchor;
};

class PlanLabel : public PlanAnchoredPoint {
public:
    explicit PlanLabel(Item* owner) : PlanAnchoredPoint(KIND_LABEL, owner) {}

    const PlanLabel* asLabel() const override { return this; }
    // Held by a target object (a POI linked to a geometry).
    bool isAnchored() const { return anchor.kind != PlanAnchor::None && anchor.target; }

    // The text shown; it belongs to the POI.
    const std::string* text = nullptr;
};

class PlanGraphNode : public PlanAnchoredPoint {
public:
    explicit PlanGraphNode(Item* owner) : PlanAnchoredPoint(KIND_GRAPH_NODE, owner) {}
};

// An edge between two plan nodes; it is where its ends are and moves nothing of its own.
class PlanGraphEdge : public PlanItemObject {
public:
    explicit PlanGraphEdge(Item* owner) : PlanItemObject(KIND_GRAPH_EDGE, owner) {}

    // The midpoint of its ends (an end that is missing counts as the other).
    double3 position() const override;
    // The box of its ends.
    Box bounds() const override;
    const PlanGraphEdge* asGraphEdge() const override { return this; }
    void translate(const double3&) override {}
    void transform(const mat4&) override {}
    void apply(const PositionFunction&) override {}
    void moveTo(const double3&) override {}

    const PlanGraphNode* start = nullptr;
    const PlanGraphNode* end = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
