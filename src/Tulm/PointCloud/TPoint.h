#pragma once

#include <cstdint>

namespace Tulm {

// One point as the point-cloud code keeps, uploads and writes it into chunk files: three coordinates and four
// colour bytes. TPoint<float> is 16 bytes.
template <typename T> struct TPoint {
    T x;
    T y;
    T z;
    uint8_t color[4];
};

static_assert(sizeof(TPoint<float>) == 16, "chunk files and vertex buffers hold 16-byte points");

} // namespace Tulm
