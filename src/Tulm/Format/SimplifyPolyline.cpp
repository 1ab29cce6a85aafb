/*
 * Thins a double-precision polyline and returns what is left in single precision.
 * `simplifyPolyline` first drops near neighbours into `kept`, then marks the points that stay by
 * splitting index ranges on a stack, and last emits the marked ones in source order. Distances and
 * tolerance are compared as squares, so no root is taken.
 */
#include "Tulm/Format/SimplifyPolyline.h"

#include <cstddef>
#include <utility>

namespace Tulm::Format {

using filament::math::double3;
using filament::math::float3;

namespace {

double squaredDistance(const double3& a, const double3& b) {
    const double3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Squared distance from p to the segment a-b; a segment of zero length measures the distance to a.
double squaredSegmentDistance(const double3& p, const double3& a, const double3& b) {
    double3 closest = a;
    const double3 d = b - a;
    const double length = d.x * d.x + d.y * d.y + d.z * d.z;
    if (length != 0.0) {
        const double3 ap = p - a;
        const float t = float(ap.x * d.x + ap.y * d.y + ap.z * d.z) / float(length);
        // A projection past the end is clamped to b: with a (0,0,0), b (2,0,0) and p (3,1,0), t is
        // 1.5 and the result is 2, where the endless line would give 1.
        if (t > 1.0f) {
            closest = b;
        } else if (t > 0.0f) {
            closest = a + d * double(t);
        }
    }
    return squaredDistance(p, closest);
}

} // namespace

std::vector<float3> simplifyPolyline(const std::vector<double3>& points, double tolerance) {
    std::vector<float3> out;
    const size_t n = points.size();
    if (tolerance == 0.0 || n < 3) {
        out.reserve(n);
        for (const double3& p : points) {
            out.emplace_back(p);
        }
        return out;
    }
    const double limit = tolerance * tolerance;

    std::vector<double3> kept;
    kept.reserve(n);
    kept.push_back(points[0]);
    // The last point skips this test and is appended below, so it stays even within the tolerance
    // of its predecessor.
    for (size_t k = 1; k + 1 < n; ++k) {
        if (squaredDistance(points[k], kept.back()) >= limit) {
            kept.push_back(points[k]);
        }
    }
    kept.push_back(points[n - 1]);

    std::vector<bool> marked(kept.size(), false);
    marked.front() = true;
    marked.back() = true;
    std::vector<std::pair<size_t, size_t>> ranges;
    ranges.emplace_back(0, kept.size() - 1);
    while (!ranges.empty()) {
        const auto [a, b] = ranges.back();
        ranges.pop_back();
        double farthest = -1.0;
        size_t index = a;
        for (size_t i = a + 1; i < b; ++i) {
            // On a closed ring the first chord has zero length, so this measures the distance to
            // the shared end and the ring can still split.
            const double d = squaredSegmentDistance(kept[i], kept[a], kept[b]);
            if (d >= farthest) { // among equals the later point wins
                farthest = d;
                index = i;
            }
        }
        if (index != a && farthest > limit) {
            marked[index] = true;
            ranges.emplace_back(index, b);
            ranges.emplace_back(a, index);
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (marked[i]) {
            out.emplace_back(kept[i]);
        }
    }
    return out;
}

} // namespace Tulm::Format
