/*
 * Geometry of line, quadratic and cubic Bezier edges for building a distance field. A distance
 * query gathers candidate parameters, measures the curve at each and keeps the nearest, handing
 * back the parameter that the pseudo-distance step then needs to know which end was hit. Scanline
 * crossings work separately, by cutting the edge into pieces monotone in y. The degree decides how
 * many control points count; slots of `p` beyond it are padding and are not read.
 */
#include "Tulm/DistanceField/Edge.h"

#include "Tulm/DistanceField/detail/Equations.h"

#include <algorithm>
#include <cmath>

namespace Tulm::DistanceField {

namespace {

double edgeLength(Vec2 v) { return std::sqrt(dot(v, v)); }

// A zero vector stays zero instead of dividing by zero, which happens for the direction of an edge
// whose points all coincide.
Vec2 normalised(Vec2 v) {
    const double l = edgeLength(v);
    return l > 0.0 ? (1.0 / l) * v : Vec2{0.0, 0.0};
}

Vec2 lerp(Vec2 a, Vec2 b, double t) { return a + t * (b - a); }

// Newton steps on the nearest point of a cubic from these starts; enough for the smooth segments outlines hold.
constexpr int CUBIC_STARTS = 4;
constexpr int CUBIC_STEPS = 4;

} // namespace

// The signs are ignored here, so the default distance of -1e240 loses to any ordinary one. On a
// tie the smaller cosine wins: 0.2 beats 0.9.
bool SignedDistance::nearerThan(const SignedDistance& other) const {
    const double a = std::fabs(distance), b = std::fabs(other.distance);
    return a < b || (a == b && dot < other.dot);
}

Edge Edge::line(Vec2 a, Vec2 b) {
    Edge e;
    e.degree = 1;
    e.p = {a, b, b, b};
    return e;
}

Edge Edge::quadratic(Vec2 a, Vec2 c, Vec2 b) {
    Edge e;
    e.degree = 2;
    e.p = {a, c, b, b};
    return e;
}

Edge Edge::cubic(Vec2 a, Vec2 c1, Vec2 c2, Vec2 b) {
    Edge e;
    e.degree = 3;
    e.p = {a, c1, c2, b};
    return e;
}

// Repeated interpolation between neighbouring control points (de Casteljau). `m` is shared by both
// halves of the cubic case.
Vec2 Edge::point(double t) const {
    switch (degree) {
    case 1:
        return lerp(p[0], p[1], t);
    case 2:
        return lerp(lerp(p[0], p[1], t), lerp(p[1], p[2], t), t);
    default: {
        const Vec2 m = lerp(p[1], p[2], t);
        return lerp(lerp(lerp(p[0], p[1], t), m, t), lerp(m, lerp(p[2], p[3], t), t), t);
    }
    }
}

// The constant factor of the derivative (2 or 3) is left out, so only the direction is meaningful,
// not the length.
Vec2 Edge::direction(double t) const {
    Vec2 d;
    switch (degree) {
    case 1:
        return p[1] - p[0];
    case 2:
        d = lerp(p[1] - p[0], p[2] - p[1], t);
        if (d.x == 0.0 && d.y == 0.0) {
            return p[2] - p[0];
        }
        return d;
    default: {
        const Vec2 a = p[1] - p[0], b = p[2] - p[1], c = p[3] - p[2];
        d = lerp(lerp(a, b, t), lerp(b, c, t), t);
        if (d.x == 0.0 && d.y == 0.0) {
            // With p[1] on p[0] the tangent at 0 points to p[2]; if that coincides too, the whole
            // chord is used. The end at 1 mirrors this, and a zero derivative inside the edge goes
            // straight to the chord.
            if (t == 0.0) {
                d = p[2] - p[0];
            } else if (t == 1.0) {
                d = p[3] - p[1];
            }
            if (d.x == 0.0 && d.y == 0.0) {
                d = p[3] - p[0];
            }
        }
        return d;
    }
    }
}

// The comparison is exact and covers all control points, so a cubic loop that returns to its start
// is not degenerate.
bool Edge::degenerate() const {
    for (int i = 1; i <= degree; ++i) {
        if (p[size_t(i)].x != p[0].x || p[size_t(i)].y != p[0].y) {
            return false;
        }
    }
    return true;
}

// Both ends are always candidates, so there is a result even when no interior solution is found.
// Example: for the line (0,0) to (10,0) and q = (3,4), t = 30/100 = 0.3, the nearest point is
// (3,0), the cross product is 10 * 4 = 40, and the distance is +4 with dot 0.
SignedDistance Edge::signedDistance(Vec2 q, double& param) const {
    double candidates[2 + CUBIC_STARTS + 1];
    int n = 0;
    candidates[n++] = 0.0;
    candidates[n++] = 1.0;
    if (degree == 1) {
        const Vec2 ab = p[1] - p[0];
        const double l2 = dot(ab, ab);
        if (l2 > 0.0) {
            // This projection may fall outside [0, 1]; the range test in the final loop drops it,
            // as it does for the roots of the quadratic case.
            candidates[n++] = dot(q - p[0], ab) / l2;
        }
    } else if (degree == 2) {
        // d/dt |B(t) - q|^2 = 0 is a cubic in t.
        const Vec2 qa = p[0] - q, ab = p[1] - p[0], br = p[2] - p[1] - ab;
        double roots[3];
        // With B(t) - q = qa + 2 t ab + t^2 br, these are the coefficients of its dot product with
        // ab + t br, half the derivative. A solver result of -1 adds no candidates.
        const int count = detail::solveCubic(roots, dot(br, br), 3.0 * dot(ab, br), 2.0 * dot(ab, ab) + dot(qa, br),
                                             dot(qa, ab));
        for (int i = 0; i < count; ++i) {
            candidates[n++] = roots[i];
        }
    } else {
        const Vec2 a = p[1] - p[0], b = p[2] - p[1] - a, c = p[3] - p[2] - 2.0 * (p[2] - p[1]) + (p[1] - p[0]);
        // B(t) = p0 + 3 t a + 3 t^2 b + t^3 c.
        for (int s = 0; s <= CUBIC_STARTS; ++s) {
            // The starts are 0, 0.25, 0.5, 0.75 and 1, one more than CUBIC_STARTS, which is why
            // the candidate array has the extra place.
            double t = double(s) / CUBIC_STARTS;
            for (int step = 0; step < CUBIC_STEPS; ++step) {
                const Vec2 qt = p[0] - q + 3.0 * t * a + 3.0 * t * t * b + t * t * t * c;
                const Vec2 d1 = 3.0 * a + 6.0 * t * b + 3.0 * t * t * c;
                const Vec2 d2 = 6.0 * b + 6.0 * t * c;
                // Newton on f(t) = qt . d1, whose derivative is d1 . d1 + qt . d2; a zero
                // derivative gives no step to take.
                const double denominator = dot(d1, d1) + dot(qt, d2);
                if (denominator == 0.0) {
                    break;
                }
                t -= dot(qt, d1) / denominator;
                // A step that leaves the interior ends this start, since the ends are already
                // candidates. Written negated so that a NaN stops it too.
                if (!(t > 0.0 && t < 1.0)) {
                    break;
                }
            }
            if (t > 0.0 && t < 1.0 && n < int(std::size(candidates))) {
                candidates[n++] = t;
            }
        }
    }
    SignedDistance best;
    double bestLength = INFINITY;
    param = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = candidates[i];
        if (!(t >= 0.0 && t <= 1.0)) {
            continue;
        }
        const Vec2 v = q - point(t);
        const double length = edgeLength(v);
        const bool atEnd = t == 0.0 || t == 1.0;
        // The ends come first in the list, so an interior point at the same length does not
        // replace one. An end that ties goes on to the comparison of cosines below, which matters
        // when both ends coincide.
        if (length > bestLength || (length == bestLength && !atEnd)) {
            continue;
        }
        const Vec2 dir = direction(t);
        // A point exactly on the tangent line counts as left, so the sign is never zero.
        const double side = cross(dir, v) >= 0.0 ? 1.0 : -1.0;
        SignedDistance d;
        d.distance = side * length;
        d.dot = atEnd && length > 0.0 ? std::fabs(dot(normalised(dir), (1.0 / length) * v)) : 0.0;
        if (length < bestLength || d.dot < best.dot) {
            best = d;
            bestLength = length;
            param = t;
        }
    }
    return best;
}

// `d` and `param` must come from the same signedDistance call for `q`. Example: for the line (0,0)
// to (10,0) and q = (13,4), the end at 1 is nearest at distance 5; v = (3,4) lies beyond it, and
// the cross product with (1,0) gives 4, which is returned. The exact comparisons with 0 and 1 work
// because the ends enter the candidates as those very values.
double Edge::pseudoDistance(const SignedDistance& d, Vec2 q, double param) const {
    if (param == 0.0) {
        const Vec2 dir = normalised(direction(0.0));
        const Vec2 v = q - start();
        if (dot(v, dir) < 0.0) {
            const double pseudo = cross(dir, v);
            if (std::fabs(pseudo) <= std::fabs(d.distance)) {
                return pseudo;
            }
        }
    } else if (param == 1.0) {
        const Vec2 dir = normalised(direction(1.0));
        const Vec2 v = q - end();
        if (dot(v, dir) > 0.0) {
            const double pseudo = cross(dir, v);
            if (std::fabs(pseudo) <= std::fabs(d.distance)) {
                return pseudo;
            }
        }
    }
    return d.distance;
}

// Each monotone piece is crossed at most once, so the count cannot exceed three, the size of the
// caller's arrays. Results follow the parameter along the edge and are not sorted by x.
int Edge::crossings(double y, double x[3], int dir[3]) const {
    // The edge in pieces along which y only rises or only falls, split where dy/dt vanishes.
    double splits[4] = {0.0, 0.0, 0.0, 1.0};
    int count = 1;
    if (degree == 2) {
        const double a = p[0].y - 2.0 * p[1].y + p[2].y;
        if (a != 0.0) {
            // For control heights 0, 10, 0 this gives -10 / -20 = 0.5, so the edge rises to 5 and
            // falls again, and a row at y = 3 is crossed once in each piece.
            const double t = (p[0].y - p[1].y) / a;
            if (t > 0.0 && t < 1.0) {
                splits[count++] = t;
            }
        }
    } else if (degree == 3) {
        double roots[2];
        const double a = p[3].y - 3.0 * p[2].y + 3.0 * p[1].y - p[0].y;
        const double b = 2.0 * (p[0].y - 2.0 * p[1].y + p[2].y), c = p[1].y - p[0].y;
        const int n = detail::solveQuadratic(roots, a, b, c);
        // The solver returns the larger root first when `a` is positive, while the splits must
        // ascend.
        if (n == 2 && roots[1] < roots[0]) {
            std::swap(roots[0], roots[1]);
        }
        for (int i = 0; i < n; ++i) {
            // Being strictly above the last split drops roots at or before the start and repeated
            // ones, so no empty piece arises.
            if (roots[i] > splits[count - 1] && roots[i] < 1.0) {
                splits[count++] = roots[i];
            }
        }
    }
    splits[count] = 1.0;
    // The ends exactly, so that two edges meeting at a joint agree on it.
    const auto yAt = [&](double t) { return t == 0.0 ? p[0].y : t == 1.0 ? end().y : point(t).y; };
    int n = 0;
    for (int i = 0; i < count; ++i) {
        double t0 = splits[i], t1 = splits[i + 1];
        const double y0 = yAt(t0), y1 = yAt(t1);
        // Half open on the piece's upper end, so that a row through a joint counts the joint once when the outline
        // passes it and twice with opposite directions (or not at all) when it turns there.
        int direction = 0;
        if (y0 < y1 && y >= y0 && y < y1) {
            direction = 1;
        } else if (y1 < y0 && y >= y1 && y < y0) {
            direction = -1;
        }
        if (direction == 0) {
            continue;
        }
        if (degree == 1) {
            // y0 and y1 differ here, because a horizontal piece got no direction and was skipped.
            x[n] = p[0].x + (y - y0) / (y1 - y0) * (p[1].x - p[0].x);
        } else {
            // Bisection on the monotone piece: slow to converge but never lost.
            for (int step = 0; step < 48; ++step) {
                const double mid = 0.5 * (t0 + t1);
                // Keeps the crossing between t0 and t1 for both directions: on a rising piece a
                // midpoint below the row moves t0 up, on a falling piece one at or above it does.
                if ((yAt(mid) < y) == (direction > 0)) {
                    t0 = mid;
                } else {
                    t1 = mid;
                }
            }
            x[n] = point(0.5 * (t0 + t1)).x;
        }
        dir[n] = direction;
        ++n;
    }
    return n;
}

// The box can be larger than the curve: control heights 0, 10, 0 give a top of 10 although the
// curve reaches only 5.
void Edge::bounds(double& left, double& bottom, double& right, double& top) const {
    left = right = p[0].x;
    bottom = top = p[0].y;
    for (int i = 1; i <= degree; ++i) {
        left = std::min(left, p[size_t(i)].x);
        right = std::max(right, p[size_t(i)].x);
        bottom = std::min(bottom, p[size_t(i)].y);
        top = std::max(top, p[size_t(i)].y);
    }
}

void Edge::splitInThirds(Edge out[3]) const {
    // De Casteljau at 1/3 and then at 1/2 of the rest.
    const auto split = [](const Edge& e, double t, Edge& first, Edge& second) {
        // Copying the whole edge first carries the degree and colour over; the points are then
        // replaced.
        first = e;
        second = e;
        if (e.degree == 1) {
            const Vec2 m = e.point(t);
            first.p = {e.p[0], m, m, m};
            second.p = {m, e.p[1], e.p[1], e.p[1]};
        } else if (e.degree == 2) {
            const Vec2 a = lerp(e.p[0], e.p[1], t), b = lerp(e.p[1], e.p[2], t), m = lerp(a, b, t);
            first.p = {e.p[0], a, m, m};
            second.p = {m, b, e.p[2], e.p[2]};
        } else {
            const Vec2 a = lerp(e.p[0], e.p[1], t), b = lerp(e.p[1], e.p[2], t), c = lerp(e.p[2], e.p[3], t);
            const Vec2 ab = lerp(a, b, t), bc = lerp(b, c, t), m = lerp(ab, bc, t);
            first.p = {e.p[0], a, ab, m};
            second.p = {m, bc, c, e.p[3]};
        }
    };
    // The rest covers 1/3 to 1, so its middle is at 2/3 of the original. out[0] must not be this
    // edge, since it is written while the source is still being read.
    Edge rest;
    split(*this, 1.0 / 3.0, out[0], rest);
    split(rest, 0.5, out[1], out[2]);
}

// Only the points in use are turned round; the padding behind them stays as it was.
void Edge::reverse() { std::reverse(p.begin(), p.begin() + degree + 1); }

} // namespace Tulm::DistanceField
