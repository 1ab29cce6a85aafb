/*
 * Grows the arrays behind a geometry buffer and turns freshly appended indices into a draw range.
 * An encoder notes the vertex and index counts, appends, then calls addRange with the noted
 * starts. Growth can move a block, so element pointers taken earlier from the same array are no
 * longer valid.
 */
#include "Tulm/Draw/DrawListBuffer.h"

#include <cstdlib>
#include <cstring>

namespace Tulm {

uint64_t grownDrawCapacity(uint64_t needed) {
    uint32_t n = uint32_t(needed < 4 ? 4 : needed);
    // Smearing the top bit of n - 1 downwards and adding one rounds up: 5 becomes 4, 7, then 8,
    // while 8 stays 8.
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return uint64_t(n) + 1;
}

template <typename T> DrawArray<T>::~DrawArray() {
    std::free(data);
}

template <typename T> void DrawArray<T>::reserve(uint64_t needed) {
    if (!data) {
        const uint64_t n = needed < 4 ? 4 : needed;
        data = static_cast<T*>(std::malloc(n * stride));
        capacity = n;
        return;
    }
    if (needed <= capacity) {
        return;
    }
    const uint64_t n = grownDrawCapacity(needed);
    T* block = static_cast<T*>(std::malloc(n * stride));
    if (count) {
        std::memcpy(block, data, count * stride);
    }
    std::free(data);
    data = block;
    capacity = n;
}

template <typename T> void DrawArray<T>::resetFor(uint64_t needed) {
    count = 0;
    if (data && needed <= capacity) {
        return;
    }
    std::free(data);
    data = nullptr;
    capacity = 0;
    reserve(needed);
}

template struct DrawArray<uint8_t>;
template struct DrawArray<uint32_t>;
template struct DrawArray<filament::math::double3>;
template struct DrawArray<DrawList::DrawRange>;
template struct DrawArray<DrawList::Piece>;

uint8_t* DrawList::Buffer::growVertices(uint64_t n) {
    vertices.reserve(vertices.count + n);
    // The array's element type is a byte, so the offset must be scaled by vertexSize here.
    uint8_t* p = vertices.data + vertices.count * vertexSize;
    vertices.count += n;
    return p;
}

const DrawList::DrawRange* DrawList::Buffer::addRange(uint64_t indexStart, uint64_t vertexStart, uint64_t primitive,
                                                      filament::MaterialInstance* mi) {
    const uint64_t written = indices.count - indexStart;
    // Without new indices there is nothing to draw; vertices already appended stay counted.
    if (written == 0) {
        return nullptr;
    }
    DrawRange* r = ranges.grow(1);
    *r = {indexStart, written, vertexStart, vertices.count ? vertices.count - 1 : 0, primitive, mi};
    return r;
}

} // namespace Tulm
