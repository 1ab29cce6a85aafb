#pragma once

#include "Tulm/Draw/Gizmo.h"

#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <vector>

namespace filament {
class MaterialInstance;
}

namespace Tulm {

// One handle piece of a gizmo mesh: an index range, its vertex range, its primitive type (4: triangles) and
// material instance.
struct Gizmo::Part {
    uint64_t indexOffset = 0;
    uint64_t indexCount = 0;
    uint64_t minIndex = 0;
    uint64_t maxIndex = 0;
    int32_t type = 4;
    filament::MaterialInstance* materialInstance = nullptr;
};

// The handles of one gizmo mode, built in the gizmo's unit frame (origin at 0, axes along X, Y, Z, tips at 1):
// each primitive is built into the scratch lists, then `commit` appends it as a part. Parts are numbered like the
// handles, so the highlight and the picking agree.
class Gizmo::Mesh {
public:
    struct Vertex {
        filament::math::float3 position;
        filament::math::float2 uv;
        uint8_t color[4];
    };
    static_assert(sizeof(Vertex) == 24, "the gizmo's stride is 24 bytes");

    // Scratch = a closed cylinder from a to b, n sides (an even n starts half a step off the frame's first axis).
    void addCylinder(const filament::math::float3& a, const filament::math::float3& b, int n, int flag, float r);
    // Scratch = a closed cone from base centre a to apex b.
    void addCone(const filament::math::float3& a, const filament::math::float3& b, int n, int flag, float r);
    // Scratch = a torus arc of m steps with an n-point section of radius r at radius R about axis d; n = 2 gives a
    // flat band from R - r to R + r.
    void addRing(const filament::math::float3& c, const filament::math::float3& d, int m, int n, int flag, float R,
                 float r, float startAngle, float endAngle);
    // Scratch = a filled regular n-gon of radius r about axis d.
    void addDisc(const filament::math::float3& c, const filament::math::float3& d, int n, int flag, float r);
    // Scratch positions = c - u - v, c - u + v, c + u - v, c + u + v; the caller sets the indices.
    void setQuad(const filament::math::float3& c, const filament::math::float3& u, const filament::math::float3& v);
    void setBox(const filament::math::float3& c, const filament::math::float3& h);
    void setBoxIndices();
    // Appends the scratch as a new part coloured `color` (white without one).
    void commit(filament::MaterialInstance* materialInstance, const uint8_t* color);
    // Merges part i with part i + 1 when they share material and type and their indices follow on.
    bool mergeParts(size_t i);
    void copyFrom(const Mesh& other);

    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Part> parts;
    std::vector<filament::math::float3> scratchPositions;
    std::vector<uint16_t> scratchIndices;
};

namespace Impl {

// A style colour as the built pieces carry it: every byte times 0.8, then R, G and B to linear by the 2.2 power.
void gizmoVertexColor(const uint8_t in[4], uint8_t out[4]);

// The handle meshes and pick shapes of one mode (1 translate, 2 rotate, 3 scale), every piece with `mi`.
void buildGizmoMesh(int mode, const Gizmo::Style& style, filament::MaterialInstance* mi, Gizmo::Mesh& mesh);
void buildGizmoPickSet(int mode, const Gizmo::Style& style, ShapeSet& set);

} // namespace Impl
} // namespace Tulm
