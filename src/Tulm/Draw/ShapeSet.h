#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tulm {

// Analytic pick shapes for nodes that are drawn rather than loaded (gizmo handles, street-view arrows): spheres,
// capsules, rectangles and triangle meshes, each with an id (its adding position), a priority and a transform of
// its own. One `pick` finds the shape a ray hits, the nearest or the first by priority. Transformed (and, in
// priority mode, sorted) copies are rebuilt lazily by the first pick after a change, so a pick is not read-only.
// Main thread only.
class ShapeSet {
public:
    enum Kind : uint16_t { SPHERE = 0, CAPSULE = 1, RECTANGLE = 3, MESH = 4 };

    struct Transform {
        filament::math::mat4 matrix{};
        double scale = 1.0;
    };

    // A mesh's geometry: triangles of 16-bit indices into one of the set's vertex lists, vertices `first` to
    // `last` transformed into a buffer of the set's own.
    struct MeshRef {
        uint16_t vertexList = 0;
        uint16_t indexList = 0;
        uint64_t firstIndex = 0;
        uint64_t indexCount = 0;
        uint16_t firstVertex = 0;
        uint16_t lastVertex = 0;
        uint32_t transformed = 0; // slot of the transformed-vertex buffer
    };

    // Geometry by kind: sphere a = centre; capsule a, b = ends; rectangle a = centre, b and c = half axes, n = unit
    // normal. `radiusSquared` serves spheres and capsules.
    struct Shape {
        filament::math::double3 a{0.0};
        filament::math::double3 b{0.0};
        filament::math::double3 c{0.0};
        filament::math::double3 n{0.0};
        double radiusSquared = 0.0;
        MeshRef mesh;
        int16_t id = 0;
        uint16_t kind = SPHERE;
        int32_t priority = 0;
    };

    // Each add returns the new shape's id and marks the set dirty.
    int addSphere(const filament::math::double3& centre, int priority, double radius);
    int addCapsule(const filament::math::double3& from, const filament::math::double3& to, int priority, double radius);
    int addRect(const filament::math::double3& centre, const filament::math::double3& halfAxisU,
                const filament::math::double3& halfAxisV, int priority);
    // Bits 0-15 of `selector` choose the vertex list, 16-31 the index list, 32-47 the first index, 48-63 the index
    // count (0: to the end of the list); bits 0-15 and 16-31 of `range` the lowest and highest vertex (0 for the
    // highest: the list's last vertex). -1 when the lists do not exist.
    int addMesh(uint64_t selector, uint32_t range, int priority);

    // The set's own mesh data; each returns the new list's number.
    uint16_t addVertexList(std::vector<filament::math::double3> vertices);
    uint16_t addIndexList(std::vector<uint16_t> indices);

    // Places shape `id`; marks the set dirty. Unknown ids are ignored.
    void setTransform(int id, const filament::math::mat4& matrix, double scale);

    // The ray runs from `a` to `b` (a segment, except for spheres, which take the whole line). With id -1 returns
    // the id of the picked shape or -1 (the hit point then untouched); with another id tests only that shape and
    // returns the id whether it is hit or not (-1 when there is no such shape), writing the point the test found.
    int pick(const filament::math::double3& a, const filament::math::double3& b, filament::math::double3* hitPoint,
             int id);

    size_t size() const { return shapes.size(); }
    const std::vector<Shape>& getShapes() const { return shapes; }
    const std::vector<Transform>& getTransforms() const { return transforms; }

    // 0: nearest hit wins; 1: first hit in priority order (higher first, then lower id).
    uint8_t priorityMode = 0;
    uint8_t dirty = 0;

private:
    void prepare();
    // Whether `s` (a prepared copy) is hit; `point` and `distance` get what the test found.
    bool test(const Shape& s, const filament::math::double3& a, const filament::math::double3& b,
              filament::math::double3& point, double& distance) const;
    bool testMesh(const Shape& s, const filament::math::double3& a, const filament::math::double3& b,
                  filament::math::double3& point, double& distance) const;
    int append(Shape shape);

    std::vector<Shape> shapes;
    std::vector<Shape> prepared;
    std::vector<Transform> transforms;
    std::vector<std::vector<filament::math::double3>> vertexLists;
    std::vector<std::vector<uint16_t>> indexLists;
    std::vector<std::vector<filament::math::double3>> transformedVertices;
};

} // namespace Tulm
