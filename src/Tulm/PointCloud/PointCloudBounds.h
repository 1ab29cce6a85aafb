#pragma once

#include <math/vec3.h>

#include <array>
#include <cstdint>

namespace Tulm {

// The grid description of a point cloud, written by its implementation and read by the node and the editor. All
// zero until an implementation fills it.
struct PointCloudBounds {
    filament::math::float3 bMax = {};
    filament::math::float3 bMin = {};
    filament::math::float3 center = {};
    // Size of one grid cell per axis.
    filament::math::float3 bUnit = {};
    filament::math::float3 bSize = {};
    float radius = 0.0f;
    // The version an HDF5 grid file names; zero for other files.
    filament::math::int3 fileVersion = {};
    // Cells per axis.
    filament::math::int3 sections = {};
    bool colored = false;
    uint64_t totalPoints = 0;
};

namespace PointCloudFileFormat {

// The box of one grid cell: centre x, y, z then half extents x, y, z. The key holds the cell indices x in bits
// 0-9, y in bits 10-19, z in bits 20-29; an index at or past its axis count gives a zero extent on that axis.
std::array<double, 6> cellBounds(uint32_t key, const PointCloudBounds& bounds);

} // namespace PointCloudFileFormat

} // namespace Tulm
