#pragma once

#include "Tulm/Plan/Object.h"
#include "Tulm/Shape/Feature.h"

#include <vector>

namespace Tulm::Plan {

struct SnapGeometry;

// A geometry item's shape on the plan, and the working geometry of every drawing tool: points, open polylines
// and polygons with holes, kept as a feature record. Its segments' edges are numbered across the segments: a
// polyline of n vertices has n - 1 edges, a ring n (one for a ring of two), a point set none; edge j of a segment
// joins vertex offset + j to the next, the closing edge of a ring back to its first vertex.
//
// The box (`center`, `halfExtents`) and the centroid are derived: every change that does not keep them sets
// CHANGED, and `refresh` recomputes them (re-triangulating a filled shape). `translate` moves them along.
// Main thread only.
class Shape : public Object {
public:
    Shape();
    explicit Shape(uint32_t flagWord) : Object(flagWord) {}

    void assign(const Object& source) override;
    // Geometry, box, centroid and links of another shape; elevation, owner and flags stay.
    void assign(const Shape& source);
    void translate(const filament::math::double3& delta) override;
    void transform(const filament::math::mat4& matrix) override;
    void forEachVertex(const VertexFunction& function) override;
    void setPosition(const filament::math::double3& p) override;
    bool setElevation(double value) override;
    // The centroid, refreshed.
    const filament::math::double3& position() override;
    const filament::math::double3& vertex(int index) const override { return feature.vertices[size_t(index)]; }
    filament::math::double3& vertex(int index) override { return feature.vertices[size_t(index)]; }
    int vertexCount() const override { return int(feature.vertices.size()); }
    bool segmentIndices(int edge, int& first, int& second) const override;
    bool segmentPoints(int edge, filament::math::double3& first, filament::math::double3& second) const override;
    std::pair<filament::math::double3, filament::math::double3> segment(int edge) const override;
    int pickVertex(const PickContext* pick, filament::math::double3* out, int first, int end,
                   double radius) const override;
    int pickSegment(const PickContext* pick, filament::math::double3* out, int first, int end,
                    double radius) const override;
    // A filled shape by its triangles (the ray must meet the box first), a line shape by its edges, a point set
    // by its vertices.
    int pick(const PickContext* pick, filament::math::double3* out, int first, int end, double radius) const override;
    bool isVisible(const Impl::Frustum& frustum) const override;
    // Some vertex inside, or some edge splitting the rectangle; a rectangle wholly inside a filled shape does not
    // count.
    bool intersectsRect(const filament::math::double3& c0, const filament::math::double3& c1,
                        const filament::math::mat4& toPixels) const override;
    Bounds bounds() const override { return {center, halfExtents}; }
    // Filled shapes only, by their triangles in the plane the selector names (0 the ground plane (x, -z), 1 (x, y),
    // any other (y, -z)); boundary points are inside.
    bool contains(const filament::math::double3& point, int plane) const override;
    // Keeps the storage and the feature type; sets CHANGED.
    void clear() override;
    void refresh() override;
    Shape* asShape() override { return this; }
    const Shape* asShape() const override { return this; }

    int edgeCount() const;
    // The picks of the vertices and of the edges in [first, end), nearest on screen; ties and deeper candidates
    // keep the earlier one.
    int pickFeatureVertex(const PickContext* pick, filament::math::double3* out, int first, int end,
                          double radius) const;
    int pickFeatureSegment(const PickContext* pick, filament::math::double3* out, int first, int end,
                           double radius) const;
    bool containsPoint2D(const filament::math::double2& point, int plane) const;
    // The guide lines of the four edges around `vertex` (the edges vertex - 2 to vertex + 1, wrapped) and their
    // six crossings, for snapping a dragged vertex.
    void vertexGuides(int vertex, SnapGeometry& geometry) const;
    // Constrains the pointer to the lines through the edge's midpoint, the first across the edge (turned by 90
    // degrees about the vertical); `lines` as constrainToLines takes it.
    bool segmentConstraint(const PickContext& pick, int edge, filament::math::double3& out,
                           filament::math::double3* outAxis, int lines, double radius) const;
    // Constrains the pointer to the lines through the edge's second vertex along the edge (a shape of one vertex:
    // along the x axis through it).
    bool rayToSegment(const PickContext& pick, int edge, filament::math::double3& out, filament::math::double3* outAxis,
                      int lines, double radius) const;

    Tulm::Impl::Feature feature;
    // One per vertex where used: the object a vertex of a graph-drawing preview was snapped to, or null.
    std::vector<Object*> links;
    filament::math::double3 centroid{0.0};
};

} // namespace Tulm::Plan
