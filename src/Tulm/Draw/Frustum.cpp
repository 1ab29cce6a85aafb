/*
 * Turns a clip matrix into six outward-facing planes and tests points, boxes and line segments
 * against them by signed distance. setMatrix must run before the tests, which read the planes and
 * change nothing. The point and box tests stop at the first plane that rejects; the segment test
 * first takes both ends' distances to all six planes and derives the crossings from them.
 */
#include "Tulm/Draw/Frustum.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Impl {

using namespace filament::math;

namespace {

double4 normalised(const double4& p) {
    // The length leaves w out but the division includes it, so the plane stays in place and yields
    // true distances.
    const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (len < 1e-12) {
        // Dividing by it would give infinite or NaN planes and cull at random: such a plane rejects nothing.
        return double4(0.0, 0.0, 0.0, -1.0);
    }
    return p / len;
}

struct Crossing {
    double t;
    bool entering;
};

} // namespace

void Frustum::setMatrix(const mat4& m) {
    matrix = m;
    // Rows of a column-major matrix.
    double4 r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = double4(m[0][i], m[1][i], m[2][i], m[3][i]);
    }
    // Inside the left plane x >= -w in clip space, so the negated sum is positive outside. The
    // identity matrix gives (-1, 0, 0, -1): x = -2 yields 1, outside; x = 0 yields -1, inside.
    planes[0] = normalised(-(r[3] + r[0]));
    planes[1] = normalised(r[0] - r[3]);
    planes[2] = normalised(-(r[3] + r[1]));
    planes[3] = normalised(r[1] - r[3]);
    planes[4] = normalised(r[2] - r[3]);
    planes[5] = normalised(-(r[3] + r[2]));
}

bool Frustum::containsPoint(const double3& p) const {
    for (int k = 0; k < 6; ++k) {
        if (distance(k, p) > 0.0) {
            return false;
        }
    }
    return true;
}

bool Frustum::intersectsBox(const double3& center, const double3& halfExtents) const {
    for (int k = 0; k < 6; ++k) {
        const double4& q = planes[k];
        // The signed distance of the box corner deepest inside this plane.
        double v = q.x * center.x;
        // Plane (1, 0, 0, -5), centre x 6 and half extent 2 give 6 - 2 - 5 = -1, which does not
        // reject the box.
        v = std::fma(-std::abs(q.x), halfExtents.x, v);
        v = std::fma(q.y, center.y, v);
        v = std::fma(-std::abs(q.y), halfExtents.y, v);
        v = std::fma(q.z, center.z, v);
        v = std::fma(-std::abs(q.z), halfExtents.z, v);
        v += q.w;
        // Zero (touching from outside) and NaN with a clear sign bit are outside; negative zero is inside.
        if (!std::signbit(v)) {
            return false;
        }
    }
    return true;
}

bool Frustum::clipSegment(const double3& p0, const double3& p1, double3& q0, double3& q1, double* t0,
                          double* t1) const {
    double s0[6], s1[6];
    const unsigned code0 = outcode(p0, s0);
    const unsigned code1 = outcode(p1, s1);
    if (code0 & code1) {
        return false;
    }
    if ((code0 | code1) == 0) {
        q0 = p0;
        q1 = p1;
        if (t0) {
            *t0 = 0.0;
        }
        if (t1) {
            *t1 = 1.0;
        }
        return true;
    }
    // The single-precision 1e-16 the crossing test has always used.
    constexpr double kMinDelta = double(1e-16f);
    Crossing crossings[6];
    int n = 0;
    for (int k = 0; k < 6; ++k) {
        const double delta = s0[k] - s1[k];
        if (std::abs(delta) >= kMinDelta) {
            // A t strictly between 0 and 1 means the ends lie on opposite sides: distances 3 and
            // -1 give 3 / 4 = 0.75, entering because p0 is outside.
            const double t = s0[k] / delta;
            if (t > 0.0 && t < 1.0) {
                crossings[n++] = {t, s0[k] > 0.0};
            }
        }
    }
    if (n == 0) {
        return false;
    }
    std::sort(crossings, crossings + n, [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
    double a = 0.0, b = 1.0;
    if (code0 == 0) {
        // p0 is inside all planes, so each crossing is an exit and the earliest ends the visible
        // part.
        b = crossings[0].t;
    } else if (code1 == 0) {
        int last = n - 1;
        while (last >= 0 && !crossings[last].entering) {
            --last;
        }
        if (last < 0) {
            return false;
        }
        a = crossings[last].t;
    } else {
        int i = 1;
        while (i < n && crossings[i].entering) {
            ++i;
        }
        if (i >= n) {
            return false;
        }
        a = crossings[i - 1].t;
        b = crossings[i].t;
    }
    const double3 d = p1 - p0;
    // p0 is read again for q1 after this write, so q0 must not be the same object as p0.
    q0 = p0 + d * a;
    q1 = p0 + d * b;
    if (t0) {
        *t0 = a;
    }
    if (t1) {
        *t1 = b;
    }
    return true;
}

} // namespace Tulm::Impl
