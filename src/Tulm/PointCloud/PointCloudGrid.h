#pragma once

#include "Tulm/PointCloud/PointCloudBounds.h"

#include <math/vec3.h>

#include <cstdint>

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

} // namespace Tulm::PointCloudFileFormat
