// Path building, arcs and the flattening of the path's cubics into polylines.
#include "Tulm/Carto/Canvas.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Carto {

namespace {

// Builds a path in already transformed coordinates and turns it into polylines for filling,
// stroking and hit tests. Each subpath is one start point followed by three points per segment,
// because straight lines are stored as cubics too, so its count has the form 1 + 3k. The drawing
// calls append to the last subpath and start one if there is none; arc and arcTo are built from
// lineTo and bezierCurveTo. flattenPath rebuilds the polylines from the whole path, so it has to
// run again after the path changes and before they are read.
constexpr float kTwoPi = 6.2831855f;
constexpr float kTwoThirds = 0.6666667f;

// de Casteljau at t: the part before t goes to `left`, the part after to `right`.
template <typename P> void split(const P& p0, const P& p1, const P& p2, const P& p3, float t, P left[4], P right[4]) {
    // p0 and p3 are references still read while the outputs are being written, so left and right
    // must not overlap the input points.
    const auto mix = [t](const P& a, const P& b) { return P{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
    const P a = mix(p0, p1), b = mix(p1, p2), c = mix(p2, p3);
    const P d = mix(a, b), e = mix(b, c);
    // f is the curve's point at t and ends one half while starting the other, so the halves join
    // exactly. For x values 0, 0, 1, 1 and t = 0.5: a, b, c = 0, 0.5, 1, then d, e = 0.25, 0.75
    // and f = 0.5.
    const P f = mix(d, e);
    left[0] = p0, left[1] = a, left[2] = d, left[3] = f;
    right[0] = f, right[1] = e, right[2] = c, right[3] = p3;
}

} // namespace

void Canvas::beginPath() {
    pathPoints_.clear();
    pathSubpaths_.clear();
}

void Canvas::moveTo(float x, float y) {
    const Point p = apply(x, y);
    if (!pathSubpaths_.empty() && pathSubpaths_.back().count == 1) {
        // A lone point is only a start: moving again replaces it, and it is open again.
        pathPoints_.back() = p;
        pathSubpaths_.back().closed = false;
        return;
    }
    pathPoints_.push_back(p);
    pathSubpaths_.push_back({1, false});
}

void Canvas::lineTo(float x, float y) {
    if (pathSubpaths_.empty()) {
        moveTo(x, y);
        return;
    }
    const Point p = apply(x, y);
    const Point last = pathPoints_.back();
    const float dx = p.x - last.x, dy = p.y - last.y;
    // A line of no length adds nothing, so a lone start point stays a lone point that a later
    // moveTo can still replace.
    if (dx * dx + dy * dy == 0.0f)
        return;
    // The control points sit on the two ends. flattenCubic recognises this pattern and emits just
    // the end point, without any subdivision.
    pathPoints_.push_back(last);
    pathPoints_.push_back(p);
    pathPoints_.push_back(p);
    pathSubpaths_.back().count += 3;
}

void Canvas::quadraticCurveTo(float cx, float cy, float x, float y) {
    // With no current point the curve starts at its own control point.
    if (pathSubpaths_.empty())
        moveTo(cx, cy);
    const Point q0 = pathPoints_.back();
    const Point c = apply(cx, cy);
    const Point q1 = apply(x, y);
    // Raises the quadratic to a cubic: each control point lies two thirds of the way from an end
    // to c. With x values 0, 3, 6 the cubic's controls are at 2 and 4.
    pathPoints_.push_back({q0.x + (c.x - q0.x) * kTwoThirds, q0.y + (c.y - q0.y) * kTwoThirds});
    pathPoints_.push_back({q1.x + (c.x - q1.x) * kTwoThirds, q1.y + (c.y - q1.y) * kTwoThirds});
    pathPoints_.push_back(q1);
    pathSubpaths_.back().count += 3;
}

void Canvas::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (pathSubpaths_.empty())
        moveTo(c1x, c1y);
    pathPoints_.push_back(apply(c1x, c1y));
    pathPoints_.push_back(apply(c2x, c2y));
    pathPoints_.push_back(apply(x, y));
    pathSubpaths_.back().count += 3;
}

void Canvas::closePath() {
    if (pathSubpaths_.empty())
        return;
    // The last subpath's points are the tail of pathPoints_: with subpaths of 4 and 7 points its
    // start is at index 11 - 7 = 4. It is copied because lineTo may reallocate the vector.
    const Point start = pathPoints_[pathPoints_.size() - pathSubpaths_.back().count];
    const Transform saved = forward_;
    // Stored points are already transformed, so the transform is set to identity while they go
    // through lineTo and moveTo a second time.
    forward_ = {1, 0, 0, 1, 0, 0};
    lineTo(start.x, start.y);
    // This must come before moveTo, which normally opens a new subpath at the back. On a lone
    // point moveTo resets the flag, so closing such a point leaves it open.
    pathSubpaths_.back().closed = true;
    moveTo(start.x, start.y);
    forward_ = saved;
}

void Canvas::rectangle(float x, float y, float width, float height) {
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    // With nonzero sides this leaves a closed subpath of 13 points (the start and four segments of
    // three) and a new lone point at the first corner.
    closePath();
}

void Canvas::arc(float x, float y, float radius, float startAngle, float endAngle, bool counterclockwise) {
    // Written as a negated comparison so that a NaN radius is rejected along with negative ones.
    if (!(radius >= 0.0f) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    const float s0 = std::fmod(startAngle, kTwoPi), s1 = std::fmod(endAngle, kTwoPi);
    const float dir = counterclockwise ? -1.0f : 1.0f;
    float sweep;
    // The test uses the unreduced angles, because a whole turn would vanish in the remainders s0
    // and s1.
    if ((endAngle - startAngle) * dir >= kTwoPi) {
        sweep = dir * kTwoPi;
    } else {
        // Going from 0 to -1.57 clockwise gives -1.57 here, against the wanted direction, so one
        // turn is added and the sweep becomes 4.71.
        sweep = s1 - s0;
        // The two remainders may lie on either side of zero, so one turn may not be enough.
        while (sweep * dir < 0.0f)
            sweep += dir * kTwoPi;
    }
    // Joins the current point to the arc's start with a straight line, or starts the subpath there
    // if the path is empty.
    lineTo(x + radius * std::cos(s0), y + radius * std::sin(s0));
    if (sweep == 0.0f)
        return;
    // The factor is 8/pi, so a piece covers about an eighth of a half turn: a full circle gives 16
    // pieces, and a tiny sweep still gives one.
    const int n = std::max(int(std::round(dir * sweep * 2.546479f)), 1);
    const float step = sweep / float(n);
    // Handle length as a fraction of the radius for a cubic that follows a circle. It takes the
    // sign of step, so the handles point backwards for a counterclockwise sweep.
    const float k = std::tan(step / 4.0f) * 1.3333334f;
    for (int i = 1; i <= n; ++i) {
        // Angles are computed from the index rather than summed, so rounding does not build up
        // along the arc, and b of one piece equals a of the next.
        const float a = std::fma(float(i - 1), step, s0), b = std::fma(float(i), step, s0);
        const float px = x + radius * std::cos(a), py = y + radius * std::sin(a);
        const float qx = x + radius * std::cos(b), qy = y + radius * std::sin(b);
        // The handles are the radius vectors turned by a right angle and scaled by k: forward from
        // the piece's start, backward from its end.
        bezierCurveTo(px - k * (py - y), py + k * (px - x), qx + k * (qy - y), qy - k * (qx - x), qx, qy);
    }
}

void Canvas::arcTo(float x1, float y1, float x2, float y2, float radius) {
    // With a zero determinant the transform has no inverse, and toUser below needs one.
    if (radius < 0.0f || determinant() == 0.0f)
        return;
    if (pathSubpaths_.empty())
        moveTo(x1, y1);
    const Point p0 = toUser(pathPoints_.back());
    const auto unit = [](float dx, float dy) {
        const float length = std::sqrt(dx * dx + dy * dy);
        // Very short legs get a fixed factor instead of a division by almost zero. A zero leg
        // stays zero, which makes s zero and leads to the plain line below.
        const float k = length <= 1e-6f ? 1e6f : 1.0f / length;
        return Point{dx * k, dy * k};
    };
    const Point u = unit(p0.x - x1, p0.y - y1);
    const Point v = unit(x2 - x1, y2 - y1);
    // The sine of the angle between the two legs. Near zero they are parallel or one is missing,
    // and no circle of this radius touches both at a usable distance.
    const float s = std::fabs(u.x * v.y - u.y * v.x);
    if (s < 1e-4f) {
        lineTo(x1, y1);
        return;
    }
    // Offset from the corner to the circle's centre. For u = (1, 0), v = (0, 1) and radius 2 it is
    // (2, 2); the tangent points are then (2, 0) and (0, 2) from the corner, giving alpha = -pi/2
    // and beta = pi.
    const Point o{(u.x + v.x) * (radius / s), (u.y + v.y) * (radius / s)};
    const float ou = o.x * u.x + o.y * u.y, ov = o.x * v.x + o.y * v.y;
    const float alpha = std::atan2(u.y * ou - o.y, u.x * ou - o.x);
    const float beta = std::atan2(v.y * ov - o.y, v.x * ov - o.x);
    // Picks the direction with the sweep of less than half a turn. In the example above beta -
    // alpha is 1.5 pi, the floor is 1, which is odd, so the arc runs counterclockwise through a
    // quarter turn.
    const bool ccw = std::fmod(std::floor((beta - alpha) / 3.1415927f), 2.0f) != 0.0f;
    arc(x1 + o.x, y1 + o.y, radius, alpha, beta, ccw);
}

float Canvas::strokeTolerance() const {
    const float h = lineWidth_ * 0.5f;
    // The result is the smallest cosine allowed between a piece's first and last direction. It
    // equals 2(1 - b)^2 - 1, the cosine of twice the angle at which a circle of radius h departs
    // from its chord by 1/8. Width 1 gives 0.125 and width 4 about 0.76, so wide lines need finer
    // pieces; below width 0.25 it is -1.
    const float b = h < 0.125f ? 1.0f : 0.125f / h;
    return 2.0f * b * (b - 2.0f) + 1.0f;
}

void Canvas::flattenPath(bool stroking) {
    polylines_.clear();
    polylineSubpaths_.clear();
    const float tau = stroking ? strokeTolerance() : -1.0f;
    size_t base = 0;
    for (const SubpathInfo& subpath : pathSubpaths_) {
        const size_t before = polylines_.size();
        const Point* p = pathPoints_.data() + base;
        polylines_.push_back(p[0]);
        // p[i - 1] is the previous segment's end. A lone point has count 1, skips the loop and
        // becomes a polyline of one point.
        for (uint64_t i = 1; i + 2 < subpath.count; i += 3)
            flattenCubic(p[i - 1], p[i], p[i + 1], p[i + 2], tau);
        polylineSubpaths_.push_back({polylines_.size() - before, subpath.closed});
        base += subpath.count;
    }
}

void Canvas::flattenCubic(Point p0, Point p1, Point p2, Point p3, float tau) {
    // One sum checks all eight coordinates, since an infinity or NaN in any of them makes the sum
    // non-finite.
    const bool finite = std::isfinite(p0.x + p0.y + p1.x + p1.y + p2.x + p2.y + p3.x + p3.y);
    // A curve through infinity or NaN cannot become flat: its end point stands for it (rasterizing drops it).
    if ((p1.x == p0.x && p1.y == p0.y && p3.x == p2.x && p3.y == p2.y) || !finite) {
        polylines_.push_back(p3);
        return;
    }
    // Room for the two ends, two extrema on each axis and one cut from the bending term: seven at
    // most.
    float ts[7] = {0.0f, 1.0f};
    int n = 2;
    const auto add = [&](float t) {
        // Only finite values can form a piece; the rest would also upset the sort.
        if (std::isfinite(t))
            ts[n++] = t;
    };
    const float c0[2] = {p0.x, p0.y}, c1[2] = {p1.x, p1.y}, c2[2] = {p2.x, p2.y}, c3[2] = {p3.x, p3.y};
    for (int axis = 0; axis < 2; ++axis) {
        // A, B and C are the coefficients of the derivative At^2 + Bt + C on this axis; its roots
        // are the curve's extrema in x or y.
        const float A = 3.0f * (c3[axis] - c0[axis]) - 9.0f * (c2[axis] - c1[axis]);
        const float B = 6.0f * (c0[axis] + c2[axis]) - 12.0f * c1[axis];
        const float C = 3.0f * (c1[axis] - c0[axis]);
        if (std::fabs(A) > 1e-4f) {
            const float D = B * B - 4.0f * A * C;
            if (D >= 0.0f) {
                // The sign is chosen so that -B and the root add up instead of cancelling. The
                // other extremum follows from the product of the roots, C / A; if t1 is 0 that
                // division is not finite and add drops it.
                const float t1 = B > 0.0f ? (-B - std::sqrt(D)) / (2.0f * A) : (-B + std::sqrt(D)) / (2.0f * A);
                add(t1);
                add(C / (A * t1));
            }
        } else if (std::fabs(B) > 1e-4f) {
            // The derivative is practically linear. Values 0, 3, 3, 0 give A = 0, B = -18, C = 9
            // and a cut at 0.5.
            add(-C / B);
        }
    }
    {
        const auto cross = [](float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; };
        const float e1x = p1.x - p0.x, e1y = p1.y - p0.y;
        const float e2x = p2.x - p1.x, e2y = p2.y - p1.y;
        const float e3x = p3.x - p2.x, e3y = p3.y - p2.y;
        const float q0 = cross(e1x, e1y, e2x, e2y);
        const float x13 = cross(e1x, e1y, e3x, e3y);
        const float H = cross(e2x, e2y, e3x, e3y) + q0 - x13;
        // The bending of the curve is proportional to q0 + Lt + Ht^2. The cut at -L / 2H is that
        // parabola's turning point, midway between the two inflections where they exist.
        const float L = x13 - 2.0f * q0;
        if (std::fabs(H) > 1e-4f && std::fabs(L) > 1e-4f)
            add(-0.5f * L / H);
    }
    std::sort(ts, ts + n);
    Point start = p0;
    for (int k = 0; k + 1 < n; ++k) {
        const float ti = ts[k], tj = ts[k + 1];
        // Cuts outside the curve are in the list as well, but 0 and 1 are too, so the intervals
        // left over cover exactly the curve. Skipping equal values also keeps tj above 0 for the
        // division below.
        if (ti < 0.0f || tj > 1.0f || ti == tj)
            continue;
        Point head[4], tail[4], piece[4];
        split(p0, p1, p2, p3, tj, head, tail);
        // head spans 0 to tj, so ti has to be rescaled to it: for 0.25 to 0.5 the second split is
        // at 0.5. tail is only scratch space here.
        split(head[0], head[1], head[2], head[3], ti / tj, tail, piece);
        piece[0] = start;
        subdivideCubic(piece[0], piece[1], piece[2], piece[3], 20, tau);
        start = piece[3];
    }
}

void Canvas::subdivideCubic(Point p0, Point p1, Point p2, Point p3, int depth, float tau) {
    // A stroke so thin that its tolerance is -1 is handled like a fill.
    const bool stroking = tau > -1.0f;
    for (;;) {
        const float e1x = p1.x - p0.x, e1y = p1.y - p0.y;
        const float e2x = p2.x - p1.x, e2y = p2.y - p1.y;
        const float e3x = p3.x - p2.x, e3y = p3.y - p2.y;
        const float L1 = e1x * e1x + e1y * e1y, L2 = e2x * e2x + e2y * e2y, L3 = e3x * e3x + e3y * e3y;
        bool stop = depth == 0;
        if (!stop) {
            const float cx = p3.x - p0.x, cy = p3.y - p0.y;
            // The floor keeps the division finite when the piece starts and ends at the same
            // point.
            const float N = std::max(cx * cx + cy * cy, 1e-4f);
            const float s1 = std::clamp((e1x * cx + e1y * cy) / N, 0.0f, 1.0f);
            const float s2 = std::clamp((e3x * cx + e3y * cy) / N, 0.0f, 1.0f);
            const float d1x = p0.x + cx * s1 - p1.x, d1y = p0.y + cy * s1 - p1.y;
            const float d2x = p3.x - cx * s2 - p2.x, d2y = p3.y - cy * s2 - p2.y;
            // Each control point must lie within 1/8 of the chord (0.015625 is its square). The
            // clamps above measure to the chord itself, not to its extension.
            const bool flat = d1x * d1x + d1y * d1y <= 0.015625f && d2x * d2x + d2y * d2y <= 0.015625f;
            if (flat && !stroking) {
                stop = true;
            } else if (flat) {
                // Compares the first and last edges that have a length; with fewer than two such
                // edges there is no turn, and 1 passes.
                float cosine = 1.0f;
                if (L1 * L3 != 0.0f)
                    cosine = (e1x * e3x + e1y * e3y) / std::sqrt(L1 * L3);
                else if (L1 * L2 != 0.0f)
                    cosine = (e1x * e2x + e1y * e2y) / std::sqrt(L1 * L2);
                else if (L2 * L3 != 0.0f)
                    cosine = (e2x * e3x + e2y * e3y) / std::sqrt(L2 * L3);
                stop = tau <= cosine;
            }
        }
        if (stop) {
            if (stroking) {
                // Strokes also keep the control points as vertices; edges without length are left
                // out so that no point is repeated.
                if (L1 != 0.0f)
                    polylines_.push_back(p1);
                if (L2 != 0.0f)
                    polylines_.push_back(p2);
                if (L3 != 0.0f)
                    polylines_.push_back(p3);
            } else {
                polylines_.push_back(p3);
            }
            return;
        }
        Point left[4], right[4];
        split(p0, p1, p2, p3, 0.5f, left, right);
        // The left half recurses and the right half continues in the loop, which emits the points
        // in curve order. depth counts down on both ways and bounds the recursion.
        subdivideCubic(left[0], left[1], left[2], left[3], depth - 1, tau);
        p0 = right[0], p1 = right[1], p2 = right[2], p3 = right[3];
        --depth;
    }
}

bool Canvas::isPointInPath(float x, float y) {
    // This overwrites the polylines, and x and y are compared with the transformed points as they
    // stand.
    flattenPath(false);
    if (polylines_.empty())
        return false;
    int winding = 0;
    size_t base = 0;
    for (const SubpathInfo& subpath : polylineSubpaths_) {
        const Point* p = polylines_.data() + base;
        const size_t count = subpath.count;
        base += count;
        for (size_t i = 0; i < count; ++i) {
            // The first point is paired with the last, so open subpaths count as closed.
            const Point a = p[i == 0 ? count - 1 : i - 1], b = p[i];
            // One end of the height range is excluded, so a vertex shared by two edges is not
            // counted twice.
            if ((a.y < y && y <= b.y) || (b.y < y && y <= a.y)) {
                const float k = (y - a.y) * (b.x - a.x) - (b.y - a.y) * (x - a.x);
                if (k == 0.0f)
                    return true;
                // Edges on both sides of the point count. In a square from 0 to 10 the point (5,
                // 5) gets the same sign from both upright edges, in total 2 or -2, while at (20,
                // 5) they cancel.
                winding += k > 0.0f ? 1 : -1;
            } else if (a.y == y && b.y == y && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x)) {
                // A horizontal edge cannot pass the crossing test, so a point lying on it is
                // caught here.
                return true;
            }
        }
    }
    return winding != 0;
}

} // namespace Tulm::Carto
