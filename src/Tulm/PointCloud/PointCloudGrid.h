#pragma once

#include "Tulm/PointCloud/PointCloudBounds.h"
#include "Tulm/PointCloud/TPoint.h"

#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <random>

// The regular grid a cloud's points are sorted into: computed from the point count and the cloud's box, shared by
// the whole-file and streaming implementations and the streaming conversion. Any thread may call these.
namespace Tulm::PointCloudFileFormat {

// Fills bMax, bMin, center, radius, sections and bUnit of `bounds` (its other fields are left alone): the box is
// split, longest integer extent first, until about 4,096 points fall into a cell on average or 32,768 cells are
// reached; a cloud whose integer extents multiply to less than 11 is never split. An axis at 32 sections hands its
// turn to the larger other axis. With no points (min above max) the box stays zero.
void computeGridLayout(uint64_t pointCount, const filament::math::float3& min, const filament::math::float3& max,
                       PointCloudBounds& bounds);

// The cell key x + (y << 10) + (z << 20) of a point. Indices are clamped to the last cell of their axis, so points
// on the maximum face join that cell and a key never spills into the next axis' bits; an axis without extent (or
// a coordinate that is not a number) gives index 0.
uint32_t cellKey(const filament::math::float3& point, const PointCloudBounds& bounds);

// A hash for cell keys in tables: keys keep x in their low bits, and an identity hash would pile whole planes of
// cells into neighbouring buckets.
struct CellKeyHash {
    size_t operator()(uint32_t key) const {
        uint64_t h = key;
        h ^= h >> 16;
        h *= 0x7feb352dU;
        h ^= h >> 15;
        h *= 0x846ca68bU;
        h ^= h >> 16;
        return size_t(h);
    }
};

// Fisher-Yates from the front: any prefix of the result is an even sample of the points.
void shufflePoints(TPoint<float>* points, size_t count, std::mt19937_64& random);

} // namespace Tulm::PointCloudFileFormat
