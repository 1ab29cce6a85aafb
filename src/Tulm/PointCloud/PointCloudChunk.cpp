/*
 * Derives a chunk's id, bounding radius and density from its name, box and point count, and leaves
 * `points` empty.
 */
#include "Tulm/PointCloud/PointCloudChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tulm {

namespace {

// The group of three characters at `at` as a C decimal string (0 when empty or not a number).
uint32_t group(const char* name, size_t length, size_t at) {
    // The fourth byte stays zero and ends the string for strtol.
    char digits[4] = {};
    if (at < length) {
        std::memcpy(digits, name + at, std::min<size_t>(3, length - at));
    }
    return uint32_t(std::strtol(digits, nullptr, 10)) & 0xFFu;
}

} // namespace

PointCloudChunk::PointCloudChunk(const char* chunkName, const double box[6], uint64_t count) {
    // One byte of `name` is kept for the terminator; a null name counts as empty.
    const size_t length = chunkName ? strnlen(chunkName, sizeof(name) - 1) : 0;
    if (length) {
        std::memcpy(name, chunkName, length);
        // "001_002_003" gives 3 << 16 | 2 << 8 | 1, which is 0x030201.
        id = group(name, length, 8) << 16 | group(name, length, 4) << 8 | group(name, length, 0);
    }
    center = filament::math::double3(box[0], box[1], box[2]);
    halfExtents = filament::math::double3(box[3], box[4], box[5]);
    centerF = filament::math::float3(center);
    radius = float(std::sqrt(dot(halfExtents, halfExtents)));
    pointCount = uint32_t(std::min<uint64_t>(count, uint64_t(1) << 31));
    const float volume = float(halfExtents.x * 2.0) * float(halfExtents.y * 2.0) * float(halfExtents.z * 2.0);
    density = float(pointCount) / std::abs(volume);
}

} // namespace Tulm
