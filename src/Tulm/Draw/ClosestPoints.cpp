/*
 * Solves for the parameters at which two lines come closest and classifies the pair by where they
 * fall. The parameters are not clamped, so the points may lie outside the segments.
 */
#include "Tulm/Draw/ClosestPoints.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Impl {

using namespace filament::math;

int closestPointsSegmentSegment(const double3& p0, const double3& p1, const double3& a, const double3& b, double3* onP,
                                double* s, double3* onA, double* t) {
    constexpr double margin = 1.0 / 1024.0;
    const double3 d1 = p1 - p0;
    const double3 d2 = b - a;
    const double3 r = p0 - a;
    const double A = dot(d1, d1);
    const double B = dot(d1, d2);
    const double E = dot(d2, d2);
    const double C = dot(d1, r);
    const double F = dot(d2, r);
    const double denom = A * E - B * B;
    double sc = 0.0;
    double tc = 0.0;
    int result;
    // The denominator is A * E times the squared sine of the angle, so this limit means a sine of
    // about 1e-6, whatever the lengths.
    if (A == 0.0 || E == 0.0 || denom <= 1e-12 * A * E) {
        // Parallel (or a segment without length): no single pair of closest points.
        tc = E > 0.0 ? F / E : 0.0;
        const double3 q = a + d2 * tc;
        const double3 gap = p0 - q;
        const bool collinear = dot(gap, gap) <= 1e-12 * std::max({A, E, 1.0});
        const bool overlap =
            std::max(std::min(p0.x, p1.x), std::min(a.x, b.x)) <= std::min(std::max(p0.x, p1.x), std::max(a.x, b.x));
        result = collinear && overlap ? 2 : -1;
    } else {
        // For (0,0,0)-(2,0,0) and (1,-1,0)-(1,3,0), A = 4, B = 0, E = 16, C = -2, F = 4: s = 32 /
        // 64 = 0.5 and t = 16 / 64 = 0.25, both at (1,0,0).
        sc = (B * F - C * E) / denom;
        tc = (A * F - B * C) / denom;
        const bool inside = sc > -margin && sc < 1.0 + margin && tc > -margin && tc < 1.0 + margin;
        result = inside ? 1 : 0;
    }
    if (onP) {
        *onP = p0 + d1 * sc;
    }
    if (s) {
        *s = sc;
    }
    if (onA) {
        *onA = a + d2 * tc;
    }
    if (t) {
        *t = tc;
    }
    return result;
}

} // namespace Tulm::Impl
