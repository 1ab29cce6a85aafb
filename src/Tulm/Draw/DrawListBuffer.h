#pragma once

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Text/TextLayout.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>

namespace Tulm {

namespace Impl {
struct Frustum;
}

// The smallest power of two not below max(needed, 4), computed on 32 bits: how draw-list arrays and paths grow.
uint64_t grownDrawCapacity(uint64_t needed);

// A growable array on the C allocator: the first block holds exactly what the first append needs (at least 4),
// later blocks the next power of two. Emptying keeps the block; nothing shrinks.
template <typename T> struct DrawArray {
    T* data = nullptr;
    uint64_t count = 0;
    uint64_t capacity = 0;
    // Bytes per element (the vertex array's elements are whole vertices).
    uint32_t stride = sizeof(T);

    DrawArray() = default;
    DrawArray(const DrawArray&) = delete;
    DrawArray& operator=(const DrawArray&) = delete;
    ~DrawArray();

    // Room for `needed` elements in all, keeping the contents.
    void reserve(uint64_t needed);
    // Empty, with room for `needed` elements; the contents are not kept.
    void resetFor(uint64_t needed);
    T* grow(uint64_t n) {
        reserve(count + n);
        T* p = data + count;
        count += n;
        return p;
    }
};

// Vertex layouts as the renderer reads them (little-endian, colours premultiplied linear RGBA8).
struct DrawList::ImageVertex {
    float position[3];
    float uv[2];
    uint32_t color;
};
struct DrawList::TriangleVertex {
    float position[3];
    uint32_t color;
};
struct DrawList::LineVertex {
    float start[3];
    uint32_t color;
    float direction[3];
    float length;
    uint8_t params[4]; // width, dash, gap, speed
};
struct DrawList::PointVertex {
    float position[3];
    uint32_t fill;
    float params[4]; // size, border width, shape, rotation
    uint32_t border;
};
static_assert(sizeof(DrawList::ImageVertex) == 24 && sizeof(DrawList::TriangleVertex) == 16);
static_assert(sizeof(DrawList::LineVertex) == 36 && sizeof(DrawList::PointVertex) == 36);
static_assert(sizeof(TextVertex) == 52);

// What the point encoder writes into every point.
struct DrawList::PointAttributes {
    uint32_t fill;
    uint32_t border;
    float size;
    float borderWidth;
    float shape;
    float rotation;
};

// What the segment encoders write into every segment: the colour and the width, dash, gap and speed bytes.
struct DrawList::LineAttributes {
    uint32_t color;
    uint8_t bytes[4];
};

// One run of indices drawn with one material instance.
struct DrawList::DrawRange {
    uint64_t indexOffset;
    uint64_t indexCount;
    uint64_t minIndex;
    uint64_t maxIndex;
    uint64_t primitiveType; // 0 points, 4 triangles
    filament::MaterialInstance* instance;
};

// A part of a prepared input that survived transform and clipping.
struct DrawList::Piece {
    const filament::math::double3* points;
    uint64_t firstPoint;
    uint64_t pointCount;
    const uint32_t* indices;
    uint64_t firstIndex;
    uint64_t indexCount;
};

// One geometry buffer of a batch: what is drawn (vertices, indices, draw ranges) and the working arrays the
// encoders reuse from call to call, so steady drawing does not allocate.
struct DrawList::Buffer {
    static constexpr uint64_t POINTS = 0;
    static constexpr uint64_t TRIANGLES = 4;

    explicit Buffer(uint32_t vertexSize = 16) : vertexSize(vertexSize) { vertices.stride = vertexSize; }

    // Drawn arrays emptied; capacities kept.
    void clear() {
        vertices.count = 0;
        indices.count = 0;
        ranges.count = 0;
    }
    uint8_t* vertexBytes() const { return vertices.data; }

    // Encoders: each appends and returns the draw range it added, or null when it added none.
    const DrawRange* appendPoints(const filament::math::double3* p, size_t n, filament::MaterialInstance* mi,
                                  const PointAttributes& a);
    const DrawRange* appendPoints(const filament::math::float3* p, size_t n, filament::MaterialInstance* mi,
                                  const PointAttributes& a);
    const DrawRange* appendSegments(const filament::math::double3* p, size_t n, const uint32_t* indices,
                                    size_t indexCount, filament::MaterialInstance* mi, const LineAttributes& a);
    const DrawRange* appendSegments(const filament::math::float3* p, size_t n, const uint32_t* indices,
                                    size_t indexCount, filament::MaterialInstance* mi, const LineAttributes& a);
    const DrawRange* appendPolyline(const filament::math::double3* p, size_t n, filament::MaterialInstance* mi,
                                    bool closed, const LineAttributes& a);
    const DrawRange* appendPolyline(const filament::math::float3* p, size_t n, filament::MaterialInstance* mi,
                                    bool closed, const LineAttributes& a);
    const DrawRange* appendTriangles(const filament::math::double3* p, size_t n, const uint32_t* indices,
                                     size_t indexCount, filament::MaterialInstance* mi, uint32_t fill);
    const DrawRange* appendTriangles(const filament::math::float3* p, size_t n, const uint32_t* indices,
                                     size_t indexCount, filament::MaterialInstance* mi, uint32_t fill);

    // The twelve edges of a box (`edges`: 24 indices into its eight corners) through the transform, when none
    // needs clipping: written straight from the transformed corners, byte for byte as `prepareSegments` and
    // `appendSegments` write them, and nothing at all when the box lies wholly outside one clip plane. False,
    // having written nothing, when an edge may cross the clip volume's border: the segment path clips it.
    bool appendBoxEdges(const filament::math::double3* corners, const uint32_t* edges,
                        const filament::math::mat4* transform, const Tulm::Impl::Frustum* frustum,
                        filament::MaterialInstance* mi, const LineAttributes& a);

    // Preparations: transform (in doubles, with the division by w) and clip into `pieces`; returns the piece
    // count. The pieces point into this buffer's working arrays and stay valid until its next preparation.
    size_t preparePoints(const filament::math::double3* p, size_t n, const filament::math::mat4* transform,
                         const Tulm::Impl::Frustum* frustum);
    size_t preparePoints(const filament::math::float3* p, size_t n, const filament::math::mat4* transform,
                         const Tulm::Impl::Frustum* frustum);
    size_t prepareSegments(const filament::math::double3* p, size_t n, const uint32_t* indices, size_t indexCount,
                           const filament::math::mat4* transform, const Tulm::Impl::Frustum* frustum);
    size_t prepareSegments(const filament::math::float3* p, size_t n, const uint32_t* indices, size_t indexCount,
                           const filament::math::mat4* transform, const Tulm::Impl::Frustum* frustum);
    size_t preparePolyline(const filament::math::double3* p, size_t n, const filament::math::mat4* transform,
                           const Tulm::Impl::Frustum* frustum, bool closed);
    size_t preparePolyline(const filament::math::float3* p, size_t n, const filament::math::mat4* transform,
                           const Tulm::Impl::Frustum* frustum, bool closed);
    size_t prepareTriangles(const filament::math::double3* p, size_t n, const uint32_t* indices, size_t indexCount,
                            const filament::math::mat4* transform);
    size_t prepareTriangles(const filament::math::float3* p, size_t n, const uint32_t* indices, size_t indexCount,
                            const filament::math::mat4* transform);

    const uint32_t vertexSize;
    DrawArray<uint8_t> vertices; // counted in vertices, sized in vertexSize bytes each
    DrawArray<uint32_t> indices;
    DrawArray<DrawRange> ranges;
    DrawArray<filament::math::double3> scratchPoints;
    DrawArray<uint32_t> scratchIndices;
    DrawArray<filament::math::double3> workPoints;
    DrawArray<uint32_t> workIndices;
    DrawArray<filament::math::double3> clippedPoints;
    DrawArray<uint32_t> clippedMarkers;
    DrawArray<Piece> pieces;
    // The clip outcode of every work point, so a point shared by two segments is tested once.
    DrawArray<uint32_t> workCodes;

    // Vertex array growth in whole vertices.
    uint8_t* growVertices(uint64_t n);

private:
    const DrawRange* addRange(uint64_t indexStart, uint64_t vertexStart, uint64_t primitive,
                              filament::MaterialInstance* mi);
    template <typename V> friend struct BufferEncoding;
};

} // namespace Tulm
