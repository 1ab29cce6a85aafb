/*
 * Finds nearest points between unbounded 3D lines and uses them to hold the pointer to a set of
 * lines. constrainToLines tries each candidate through lineNearPointer, which judges nearness in
 * pixels on screen and only then takes the world point from closestPointsBetweenLines. Squared
 * lengths and determinants below 1e-4 count as zero, so degenerate lines never reach a division.
 * Nothing is kept between calls.
 */
#include "Tulm/Plan/Lines.h"

#include "Tulm/Plan/detail/Projection.h"
#include "Tulm/Scene/PickContext.h"

#include <cmath>

namespace Tulm::Plan {

using filament::math::double2;
using filament::math::double3;

namespace {

// Q projected onto the line through p with direction d: its parameter and point.
double projectOnto(const double3& q, const double3& p, const double3& d, double3* point) {
    const double l = dot(d, d);
    const double s = l < 1e-4 ? 0.0 : dot(q - p, d) / l;
    if (point) {
        *point = p + s * d;
    }
    return s;
}

} // namespace

void closestPointOnLine(const double3& p0, const double3& p1, const double3& q0, const double3& q1, double3& out) {
    const double3 dp = p1 - p0;
    const double3 dq = q1 - q0;
    const double pp = dot(dp, dp);
    if (pp < 1e-4) {
        out = p0;
        return;
    }
    const double qq = dot(dq, dq);
    double u;
    if (qq < 1e-4) {
        u = dot(q0 - p0, dp) / pp;
    } else {
        const double pq = dot(dp, dq);
        // This equals pp * qq times the squared sine of the angle between the lines, so it goes to
        // zero as they become parallel and could not be divided by.
        const double w = pp * qq - pq * pq;
        if (std::abs(w) < 1e-4) {
            u = dot(q0 - p0, dp) / pp;
        } else {
            const double3 r = p0 - q0;
            // P from (0,0,0) to (2,0,0) and Q from (1,0,1) to (1,0,2) give pp 4, pq 0, qq 1 and u
            // = 2 / 4 = 0.5, hence the point (1,0,0).
            u = (dot(r, dq) * pq - dot(r, dp) * qq) / w;
        }
    }
    out = p0 + u * dp;
}

void closestPointsBetweenLines(const double3& a, const double3& b, const double3& c, const double3& d,
                               double3* outPoint, double* outS, double* outT) {
    const double3 d1 = b - a;
    const double3 d2 = d - c;
    const double3 r = a - c;
    const double l2 = dot(d2, d2); // "a"
    const double l1 = dot(d1, d1); // "b"
    double3 point = a;
    double s = 0.0, t = 0.0;
    if (l2 < 1e-4 && l1 < 1e-4) {
        // Both are points.
    } else if (l2 < 1e-4) {
        s = projectOnto(c, a, d1, &point);
    } else if (l1 < 1e-4) {
        t = projectOnto(a, c, d2, nullptr);
    } else {
        const double e = dot(r, d2);
        const double f = dot(d1, d2);
        const double g = dot(r, d1);
        const double h = l1 * l2 - f * f;
        if (std::abs(h) < 1e-4) {
            s = projectOnto(c, a, d1, &point);
            t = projectOnto(d, a, d1, nullptr);
        } else {
            s = (e * f - g * l2) / h;
            t = (f * s + e) / l2;
            point = a + s * d1;
        }
    }
    if (outPoint) {
        *outPoint = point;
    }
    if (outS) {
        *outS = s;
    }
    if (outT) {
        *outT = t;
    }
}

bool lineNearPointer(const PickRay& ray, const double3& a, const double3& b, double3* out, double* outDistance,
                     double maximum) {
    const double3 pa = detail::pixels(ray, a);
    const double3 pb = detail::pixels(ray, b);
    const double2 p(ray.x, ray.y);
    const double2 ab = pb.xy - pa.xy;
    const double l = dot(ab, ab);
    double2 q = pa.xy;
    if (l >= 1e-4) {
        q = pa.xy + ab * (dot(p - pa.xy, ab) / l);
    }
    const double d = dot(p - q, p - q);
    const double limit = ray.pixelScale * maximum;
    // Both sides are squared: a pixel scale of 2 and a maximum of 5 accept d below 100. The
    // negated form also rejects NaN, and a DBL_MAX maximum squares to infinity, which accepts any
    // finite d.
    if (!(d < limit * limit)) {
        return false;
    }
    if (out) {
        double3 nearest;
        // The ray's ends are relative to the camera, so a and b are moved into the same frame and
        // the result is moved back.
        closestPointsBetweenLines(a - ray.cameraPosition, b - ray.cameraPosition, ray.relativeNear, ray.relativeFar,
                                  &nearest, nullptr, nullptr);
        *out = nearest + ray.cameraPosition;
    }
    if (outDistance) {
        *outDistance = d;
    }
    return true;
}

double3 turnAboutVertical(const double3& v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
}

bool constrainToLines(const PickContext& pick, const double3& o, const double3& r, double3& out, double3* outAxis,
                      double* outDistance, int n, double maximum) {
    if (n < 0) {
        return false;
    }
    const double3 d = r - o;
    const double length = std::sqrt(dot(d, d));
    // With r equal to o the direction stays zero, and the only point a candidate can give is o.
    const double3 u = length > 0.0 ? d / length : d;
    const PickRay& ray = pick.ray();
    bool found = false;
    double best = DBL_MAX;
    double3 bestPoint{0.0}, bestAxis{0.0};
    // Half a turn covers all directions because lines run both ways: n = 2 tries 0, 45, 90 and 135
    // degrees.
    const int lines = n == 0 ? 1 : 2 * n;
    for (int k = 0; k < lines; ++k) {
        const double3 axis = k == 0 ? u : turnAboutVertical(u, M_PI / (2.0 * n) * k);
        double3 point;
        double distance;
        // The strict comparison keeps the earlier line on a tie, so the one towards r is
        // preferred.
        if (lineNearPointer(ray, o, o + axis, &point, &distance, maximum) && distance < best) {
            best = distance;
            bestPoint = point;
            bestAxis = axis;
            found = true;
        }
    }
    if (!found) {
        return false;
    }
    out = bestPoint;
    if (outAxis) {
        *outAxis = bestAxis;
    }
    if (outDistance) {
        *outDistance = best;
    }
    return true;
}

bool constrainToAxes(const PickContext& pick, const double3& p, double3& out, double3* outAxis) {
    // With n = 1 the second line is the first after a quarter turn, so the reported axis is +x or,
    // up to rounding, -z.
    return constrainToLines(pick, p, p + double3(1.0, 0.0, 0.0), out, outAxis, nullptr, 1);
}

} // namespace Tulm::Plan
