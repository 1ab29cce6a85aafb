#pragma once

#include "Tulm/PointCloud/TPoint.h"

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace filament {
class Engine;
class IndexBuffer;
class VertexBuffer;
} // namespace filament

namespace Tulm {

class DrawList;
class PointCloud;
class SceneVisitor;

// What the grid implementations share of their drawing: one vertex and one index buffer sized to the point budget,
// the single point renderable on the node's entity that draws the first `count` of them, and the boxes of cells
// in world space. The buffers are a storage that several nodes may draw (clones showing the same points), and the
// index buffer (0, 1, 2, ...) is one per size for the whole engine. Main thread only.
class PointBuffers {
public:
    // One vertex buffer of `count` points and the engine's index buffer of that size; it goes with its last user,
    // whose renderable must be gone by then.
    class Storage {
    public:
        // Null when there is no memory for the indices.
        static std::shared_ptr<Storage> make(filament::Engine* engine, uint32_t count);
        ~Storage();
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;

        uint32_t count() const { return points; }
        // Hands `count` points of the malloc'd `block` (freed by the engine once read) to the vertex buffer, from
        // point `at` on.
        void upload(TPoint<float>* block, size_t count, uint64_t at);

    private:
        friend class PointBuffers;
        Storage(filament::Engine* engine, uint32_t count);

        filament::Engine* engine;
        uint32_t points;
        filament::VertexBuffer* vertexBuffer = nullptr;
        std::shared_ptr<filament::IndexBuffer> indexBuffer;
    };

    PointBuffers(filament::Engine* engine, PointCloud* node);
    ~PointBuffers();
    PointBuffers(const PointBuffers&) = delete;
    PointBuffers& operator=(const PointBuffers&) = delete;

    // Sizes buffers of its own to `budget`; true when they were made anew or taken down, which drops everything
    // uploaded. A budget of 0, or no memory for the indices, leaves no buffers.
    bool prepare(uint32_t budget);
    // Draws the points of `storage` (shared with other nodes) in place of buffers of its own; true when that
    // changed the buffers it draws. Null leaves it without buffers.
    bool adopt(std::shared_ptr<Storage> storage);
    const std::shared_ptr<Storage>& storage() const { return buffers; }
    // The renderable goes before the buffers it draws.
    void release();
    bool ready() const { return buffers != nullptr; }
    // Hands `count` points of the malloc'd `block` (freed by the engine once read) to the vertex buffer, from point
    // `at` on.
    void upload(TPoint<float>* block, size_t count, uint64_t at);
    // Takes the renderable down after a rebuild, then draws the first `count` points (built on the first count
    // above 0, with a box from `low` to `high`).
    void updateRenderable(bool rebuilt, uint64_t count, const filament::math::float3& low,
                          const filament::math::float3& high);

    // A box of the node's space in world space: the centre through the transform, the half extents through the
    // absolute values of its 3x3 part.
    static void worldBox(const filament::math::mat4& world, const filament::math::double3& centre,
                         const filament::math::double3& halfExtents, filament::math::double3& worldCentre,
                         filament::math::double3& worldHalf);
    // RGBA8 with red in the lowest byte.
    static uint32_t packColor(const filament::math::float4& color);

    // Boxes of cells drawn into the visited scene's draw list in one colour, while it lives.
    class CellBoxes {
    public:
        CellBoxes(SceneVisitor& visitor, const filament::math::mat4& world, const filament::math::float4& color);
        ~CellBoxes();
        CellBoxes(const CellBoxes&) = delete;
        CellBoxes& operator=(const CellBoxes&) = delete;
        // A box of the node's space.
        void add(const filament::math::double3& centre, const filament::math::double3& halfExtents);

    private:
        DrawList* drawList = nullptr;
        filament::math::mat4 world;
        int pushed = 0;
    };

private:
    filament::Engine* engine;
    PointCloud* node;
    std::shared_ptr<Storage> buffers;
    // Whether `buffers` were made by `prepare` rather than adopted.
    bool own = false;
};

} // namespace Tulm
