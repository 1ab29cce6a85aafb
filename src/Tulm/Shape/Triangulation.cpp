/*
 * Turns one polygon with holes into triangle indices. The two public functions differ in
 * coordinate type and run the same template, which checks the contours against the point array,
 * adds each ring to a per-thread ear clipper and moves the result into the caller's record. The
 * refusals come before that move, so a refused call leaves the old indices in place.
 */
#include "Tulm/Shape/Triangulation.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Shape/Earcut.h"

#include <limits>

namespace Tulm::Impl {

namespace {

// Node storage kept per thread between calls, released after a call that needed more than this many nodes.
constexpr size_t kKeptNodes = size_t(1) << 16;

Earcut& scratch() {
    thread_local Earcut earcut;
    return earcut;
}

// Plane 0 takes the point (1, 2, 3) to (1, -3). A fourth component is stepped over by the stride
// and never projected.
Earcut::Layout layoutFor(int components, uint8_t plane) {
    Earcut::Layout layout;
    layout.stride = uint32_t(components);
    if (components == 2)
        return layout; // (x, y)
    if (plane == 0) {
        layout.first = 0; // (x, -z)
        layout.second = 2;
        layout.negateSecond = true;
    } else if (plane == 1) {
        layout.first = 0; // (x, y)
        layout.second = 1;
    } else {
        layout.first = 2; // (-z, y)
        layout.second = 1;
        layout.negateFirst = true;
    }
    return layout;
}

// The ring's point count without a stored closing point.
template <typename T> uint64_t openCount(const T* ring, uint64_t count, int components) {
    // Besides having no separate closing point, a count of 0 would wrap in count - 1 below.
    if (count < 2)
        return count;
    const T* last = ring + (count - 1) * uint64_t(components);
    T d2 = 0;
    for (int c = 0; c < components; ++c) {
        const T d = last[c] - ring[c];
        d2 += d * d;
    }
    return d2 < T(1e-8) ? count - 1 : count;
}

template <typename T>
bool triangulate(const char* method, Triangulation& t, const T* points, uint64_t count, int components) {
    if (components < 2 || components > 4)
        return false;
    // Indices are 32-bit: every point a contour names must have one.
    constexpr uint64_t kIndexLimit = uint64_t(std::numeric_limits<uint32_t>::max()) + 1;
    for (size_t k = 0; k < t.contours.size(); ++k) {
        const Triangulation::Contour& c = t.contours[k];
        if (c.count < 3)
            continue;
        // The first test keeps count - offset from wrapping, and the two together keep the sum
        // from overflowing. With 10 points, offset 8 and count 3 fail as 3 > 2.
        if (c.offset > count || c.count > count - c.offset || c.offset + c.count > kIndexLimit) {
            Logger::warn("Triangulation::{}() -> contour outside the points : {}", method, k);
            return false;
        }
    }
    if (t.contours.empty() && count > kIndexLimit) {
        Logger::warn("Triangulation::{}() -> too many points : {}", method, count);
        return false;
    }

    Earcut& earcut = scratch();
    earcut.clear(layoutFor(components, t.plane));
    uint64_t total = 0;
    size_t rings = 0;
    if (t.contours.empty()) {
        const uint64_t n = openCount(points, count, components);
        earcut.addRing(points, n, 0);
        total = n;
        rings = 1;
    } else {
        for (const Triangulation::Contour& c : t.contours) {
            if (c.count < 3)
                continue;
            const T* ring = points + c.offset * uint64_t(components);
            const uint64_t n = openCount(ring, c.count, components);
            // The contour's offset is passed as the base index, so the triangles refer to the
            // caller's array and not to the ring.
            earcut.addRing(ring, n, uint32_t(c.offset));
            total += n;
            ++rings;
        }
    }

    std::vector<uint32_t> result;
    if (total >= 3)
        result.reserve(size_t(total + 2 * rings) * 3);
    // A point that is not finite is logged but does not refuse the call; the indices are still
    // replaced.
    if (!earcut.triangulate(result))
        Logger::warn("Triangulation::{}() -> point not finite : {}", method, total);
    earcut.trim(kKeptNodes);
    t.indices = std::move(result);
    return true;
}

} // namespace

bool triangulateContours(Triangulation& triangulation, const float* points, uint64_t count, int components) {
    return triangulate("triangulateContours", triangulation, points, count, components);
}

bool triangulatePolygon(Triangulation& triangulation, const double* points, uint64_t count, int components) {
    return triangulate("triangulatePolygon", triangulation, points, count, components);
}

} // namespace Tulm::Impl
