#pragma once

#include "Tulm/PointCloud/TPoint.h"

#include <math/vec3.h>

#include <cstdint>
#include <vector>

namespace Tulm {

// One non-empty grid cell of a cloud and its points, in random order so that any prefix is an even sample of the
// cell. The whole-file and HDF5 grid implementations keep one per cell.
struct PointCloudChunk {
    // `name` is read as three groups of three decimal characters at 0-2, 4-6 and 8-10, which give the id
    // (group 8-10 << 16 | group 4-6 << 8 | group 0-2, each group's low 8 bits); the empty name gives id 0.
    // `box` is the centre then the half extents; `count` is capped at 2^31.
    PointCloudChunk(const char* name, const double box[6], uint64_t count);

    uint32_t id = 0;
    char name[12] = {};
    filament::math::double3 center{0.0};
    filament::math::double3 halfExtents{0.0};
    filament::math::float3 centerF{0.0f};
    float radius = 0.0f;
    uint32_t pointCount = 0;
    // Points per unit volume, in float (infinite for a flat box).
    float density = 0.0f;
    std::vector<TPoint<float>> points;
};

} // namespace Tulm
