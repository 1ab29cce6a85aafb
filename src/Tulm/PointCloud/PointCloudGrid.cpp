/*
 * Works out a regular grid for a cloud, maps points to cells of it and shuffles the points of a
 * cell. The layout must be computed first, because the cell keys are derived from the bMin, bUnit
 * and sections it writes into the bounds. The functions keep no state of their own; the caller
 * supplies the random generator.
 */
#include "Tulm/PointCloud/PointCloudGrid.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <limits>

namespace Tulm::PointCloudFileFormat {

using filament::math::float3;

namespace {

// floor(e) as an unsigned count; negative and NaN extents are 0, huge ones saturate.
uint64_t integerExtent(float e) {
    if (!(e >= 1.0f)) {
        return 0;
    }
    // 2^64 is about 1.845e19, so everything below this limit converts without overflow.
    if (e >= 1.8e19f) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(std::floor(e));
}

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

} // namespace

void computeGridLayout(uint64_t pointCount, const float3& min, const float3& max, PointCloudBounds& bounds) {
    // Written as a negation so that a NaN corner also counts as no box.
    if (!(min.x <= max.x && min.y <= max.y && min.z <= max.z)) {
        // No point gave a position: nothing to lay out.
        bounds.bMin = bounds.bMax = bounds.center = bounds.bUnit = float3(0.0f);
        bounds.radius = 0.0f;
        bounds.sections = {0, 0, 0};
        return;
    }
    bounds.bMin = min;
    bounds.bMax = max;
    bounds.center = (max + min) / 2.0f;
    bounds.radius = std::sqrt(dot(max - bounds.center, max - bounds.center));

    int32_t sections[3] = {1, 1, 1};
    const float3 e = max - min;
    uint64_t E[3] = {integerExtent(e.x), integerExtent(e.y), integerExtent(e.z)};
    uint64_t p = pointCount;
    // Each pass doubles one axis' sections and halves its extent and the expected points per cell.
    // For 10,000 points in 100 x 50 x 10, x splits first (p becomes 5,000), then y wins the 50 to
    // 50 tie, and p <= 8193 ends it at 2 x 2 x 1.
    if (p > 4096) {
        for (;;) {
            const int64_t cells = int64_t(sections[0]) * sections[1] * sections[2];
            if (cells >= 32768 || saturatingProduct(saturatingProduct(E[0], E[1]), E[2]) < 11) {
                break;
            }
            int axis = E[0] <= E[1] ? 1 : 0;
            if (E[axis] <= E[2]) {
                axis = 2;
            }
            if (sections[axis] == 32) {
                const int first = (axis + 1) % 3;
                const int second = (axis + 2) % 3;
                axis = E[second] >= E[first] ? second : first;
            }
            sections[axis] *= 2;
            E[axis] >>= 1;
            if (p <= 8193) {
                break;
            }
            p /= 2;
        }
    }
    bounds.sections = {sections[0], sections[1], sections[2]};
    bounds.bUnit = float3(e.x / float(sections[0]), e.y / float(sections[1]), e.z / float(sections[2]));
}

uint32_t cellKey(const float3& point, const PointCloudBounds& bounds) {
    uint32_t key = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float unit = bounds.bUnit[axis];
        const int32_t count = bounds.sections[axis];
        uint32_t index = 0;
        // With bMin 0, unit 25 and 4 sections, 60 gives index 2 and 100 gives 4, clamped to 3. A
        // NaN fails both comparisons below and stays at 0.
        if (unit > 0.0f && count > 1) {
            const float t = std::floor((point[axis] - bounds.bMin[axis]) / unit);
            if (t >= float(count - 1)) {
                index = uint32_t(count - 1);
            } else if (t > 0.0f) {
                index = uint32_t(t);
            }
        }
        key += std::min<uint32_t>(index, 1023u) << (10 * axis);
    }
    return key;
}

void shufflePoints(TPoint<float>* points, size_t count, std::mt19937_64& random) {
    // Position i takes a random pick from the points not yet placed, itself included; the bound i
    // + 1 < count also copes with a count of 0.
    for (size_t i = 0; i + 1 < count; ++i) {
        std::uniform_int_distribution<uint64_t> pick(0, count - i - 1);
        const uint64_t j = pick(random);
        if (j != 0) {
            std::swap(points[i], points[i + j]);
        }
    }
}

} // namespace Tulm::PointCloudFileFormat
