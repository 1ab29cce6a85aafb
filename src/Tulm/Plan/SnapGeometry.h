#pragma once

#include <math/vec3.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace Tulm::Plan {

// The snap geometry gathered for a dragged shape vertex: guide lines (each through a, with b one unit along it)
// and the points where two of them cross. Filled once per drag, read every frame.
struct SnapGeometry {
    struct Line {
        filament::math::double3 a;
        filament::math::double3 b;
    };
    struct Crossing {
        filament::math::double3 point;
        int32_t first;
        int32_t second;
    };

    // Empties both lists and gives their storage back; the bounds become the empty box.
    void release();

    std::vector<Line> lines;
    std::vector<Crossing> crossings;
    filament::math::double3 boundsMin{DBL_MAX};
    filament::math::double3 boundsMax{-DBL_MAX};
};

// What a snap found: kind 0 nothing, 1 a crossing, 2 a line; the snapped point and the crossing's or line's index.
struct SnapResult {
    uint32_t kind = 0;
    filament::math::double3 point{0.0};
    int32_t index = 0;
    int32_t spare = -1;
};

} // namespace Tulm::Plan
