// Stroke outlines (offset sides with joins and caps) and dashing of the polylines.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Core/Logger.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Carto {

namespace {

// More dash ends than this in one stroke cannot be told apart from a solid line at any size that fits a canvas;
// it also bounds the work of a tiny pattern on a long path.
constexpr double kMaxDashEnds = 1 << 20;
// Handle length, as a fraction of the radius, with which one cubic follows a quarter circle: 4/3 *
// tan(22.5 degrees).
constexpr float kKappa = 0.5522848f;

} // namespace

// Replaces polylines_ with closed outlines ready to be filled. After dashing, the input moves to
// the scratch vectors and addHalfStroke walks a subpath once in each direction, putting out the
// side to the left of its travel. A closed subpath gives two separate rings; an open one gives a
// single ring made of side, end cap, other side and start cap.
void Canvas::strokeLines() {
    // With determinant 0 device points cannot be mapped back to user space, where the line width
    // is measured.
    if (determinant() == 0.0f)
        return;
    dashLines();
    // dashLines() uses the same scratch vectors, so its result has to be back in polylines_ before
    // this swap.
    std::swap(polylines_, scratchPolylines_);
    std::swap(polylineSubpaths_, scratchSubpaths_);
    polylines_.clear();
    polylineSubpaths_.clear();
    uint64_t base = 0;
    size_t mark = 0;
    // Ends the ring that began at mark. A subpath whose points all coincide emits nothing and must
    // not leave an empty ring behind.
    const auto close = [&]() {
        if (polylines_.size() > mark)
            polylineSubpaths_.push_back({polylines_.size() - mark, true});
        mark = polylines_.size();
    };
    for (const SubpathInfo& subpath : scratchSubpaths_) {
        if (subpath.count > 1) {
            const uint64_t first = base, last = base + subpath.count - 1;
            mark = polylines_.size();
            addHalfStroke(first, last, subpath.closed);
            if (subpath.closed)
                close();
            addHalfStroke(last, first, subpath.closed);
            close();
        }
        base += subpath.count;
    }
}

// Walks from first to last, backwards if first is the larger index, and emits the side at distance
// w to the left. Offsets are computed in user space and mapped by apply() afterwards, so a
// transform that scales x and y differently stretches the line width too.
void Canvas::addHalfStroke(uint64_t first, uint64_t last, bool closed) {
    const Point* in = scratchPolylines_.data();
    const float w = lineWidth_ * 0.5f;
    const bool forward = first <= last;
    const auto next = [&](uint64_t i) { return i == last ? first : (forward ? i + 1 : i - 1); };
    const auto emit = [&](float x, float y) { polylines_.push_back(apply(x, y)); };
    const auto emitCubic = [&](Point a, Point b, Point c, Point d) {
        flattenCubic(apply(a.x, a.y), apply(b.x, b.y), apply(c.x, c.y), apply(d.x, d.y), -1.0f);
    };
    // The join figure from X to Y around corner P, with incoming direction dIn and outgoing dOut.
    const auto join = [&](Point P, Point X, Point Y, Point dIn, Point dOut, Point M, float cross) {
        if (lineJoin == LineJoin::round) {
            emit(X.x, X.y);
            // Rounding can push the dot product just past 1, where acos gives NaN. For a 90 degree
            // turn h becomes 0.5523 * w, the same as kKappa.
            const float cosine = std::clamp(dIn.x * dOut.x + dIn.y * dOut.y, -1.0f, 1.0f);
            const float h = w * std::tan(std::acos(cosine) / 4.0f) * 1.3333334f;
            emitCubic(X, {X.x + h * dIn.x, X.y + h * dIn.y}, {Y.x - h * dOut.x, Y.y - h * dOut.y}, Y);
        } else if (lineJoin == LineJoin::miter && cross != 0.0f &&
                   std::sqrt(M.x * M.x + M.y * M.y) <= w * miterLimit_) {
            // The length of M divided by w is the miter ratio. A 90 degree turn with w = 1 has M
            // of length 1.414, so a miter limit of 1 rejects it and the bevel below is used.
            emit(P.x + M.x, P.y + M.y);
        } else {
            emit(X.x, X.y);
            emit(Y.x, Y.y);
        }
    };

    uint64_t start = first;
    Point P = toUser(in[first]);
    Point d0{0, 0};
    float len0 = 0.0f;
    bool haveDirection = false, cornered = false;
    for (uint64_t i = next(first); i != start; i = next(i)) {
        const Point Q = toUser(in[i]);
        const float dx = Q.x - P.x, dy = Q.y - P.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // P stays put on a skipped step, so the next one is measured from the last point kept.
        // This also drops the repeated first point at the end of a glyph outline, and the negated
        // test catches NaN.
        if (!(len >= 1e-4f))
            continue;
        const float k = len <= 1e-6f ? 1e6f : 1.0f / len;
        const Point d1{dx * k, dy * k};
        if (!haveDirection) {
            haveDirection = true;
            d0 = d1;
            len0 = len;
            P = Q;
            continue;
        }
        float cross = d0.x * d1.y - d0.y * d1.x;
        if (std::fabs(cross) < 1e-4f)
            cross = 0.0f;
        // M leads from P to where the two offset lines meet. With w = 1, d0 = (1, 0) and d1 = (0,
        // 1), cross is 1 and M is (-1, 1). Nearly parallel steps had cross set to 0 above, since
        // dividing by it would throw M far away.
        const Point M = cross != 0.0f ? Point{w * (d1.x - d0.x) / cross, w * (d1.y - d0.y) / cross} : Point{0, 0};
        const Point A{P.x - w * d0.y, P.y + w * d0.x};
        const Point B{P.x - w * d1.y, P.y + w * d1.x};
        // A positive cross turns towards this side, making it the inner one, where the meeting
        // point alone is enough. Otherwise this is the outer side, or a straight run or reversal,
        // and needs the join figure.
        if (cross > 0.0f) {
            if (M.x * d0.x + M.y * d0.y < -len0 && M.x * d1.x + M.y * d1.y > len) {
                // The offset lines meet behind both steps: go round the corner point instead.
                emit(A.x, A.y);
                emit(P.x, P.y);
                emit(B.x, B.y);
                join(P, B, A, d1, d0, M, cross);
                emit(A.x, A.y);
                emit(P.x, P.y);
                emit(B.x, B.y);
            } else {
                emit(P.x + M.x, P.y + M.y);
            }
        } else {
            join(P, A, B, d0, d1, M, cross);
        }
        if (closed && !cornered) {
            // Once round for a closed line: stop when this index comes up again, so the first point's corner
            // is handled too.
            cornered = true;
            start = i;
        }
        P = Q;
        d0 = d1;
        len0 = len;
    }
    // A closed ring has no ends to cap. Without a direction no step was long enough, and nothing
    // has been emitted.
    if (closed || !haveDirection)
        return;
    // The walk of an open line stops with P on its last point and d0 as the final direction. The
    // cap runs from the left side to the right, which is where the walk back begins.
    const Point n{-d0.y * w, d0.x * w}; // left normal, scaled
    const Point d{d0.x * w, d0.y * w};
    switch (lineCap) {
    case LineCap::butt:
        emit(P.x + n.x, P.y + n.y);
        emit(P.x - n.x, P.y - n.y);
        break;
    case LineCap::square:
        emit(P.x + d.x + n.x, P.y + d.y + n.y);
        emit(P.x + d.x - n.x, P.y + d.y - n.y);
        break;
    case LineCap::round: {
        const Point left{P.x + n.x, P.y + n.y}, right{P.x - n.x, P.y - n.y};
        const Point F{P.x + d.x, P.y + d.y};
        emit(left.x, left.y);
        // Two quarter circles that meet at the tip F, w beyond the end point.
        emitCubic(left, {left.x + kKappa * d.x, left.y + kKappa * d.y}, {F.x + kKappa * n.x, F.y + kKappa * n.y}, F);
        emitCubic(F, {F.x - kKappa * n.x, F.y - kKappa * n.y}, {right.x + kKappa * d.x, right.y + kKappa * d.y}, right);
        break;
    }
    default:
        break;
    }
}

// Cuts polylines_ into open dashes, with lengths measured in user units. The early returns come
// before the swap, so they leave the solid line in place.
void Canvas::dashLines() {
    if (lineDash_.empty())
        return;
    const size_t n = lineDash_.size();
    float total = 0.0f;
    for (float d : lineDash_)
        total += d;
    // A pattern of zeros (or one that sums to infinity or NaN) has no length to walk: the line stays solid.
    if (!(total > 0.0f) || !std::isfinite(total))
        return;
    double length = 0.0;
    {
        size_t base = 0;
        for (const SubpathInfo& subpath : polylineSubpaths_) {
            for (uint64_t k = 1; k < subpath.count; ++k) {
                const Point a = toUser(polylines_[base + k - 1]), b = toUser(polylines_[base + k]);
                length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            }
            base += subpath.count;
        }
    }
    // Estimates the number of dash ends: a pattern of {1, 1} over 10 units gives 10 / 2 * 2 = 10.
    if (length / double(total) * double(n) > kMaxDashEnds) {
        Logger::warn("Canvas::dashLines() -> pattern too fine for the path, drawn solid : {}", total);
        return;
    }
    std::swap(polylines_, scratchPolylines_);
    std::swap(polylineSubpaths_, scratchSubpaths_);
    polylines_.clear();
    polylineSubpaths_.clear();
    const std::vector<float>& d = lineDash_;

    // fmod keeps the sign of the offset, so a negative one is moved up by a whole pattern. With
    // {4, 2}, offsets 5 and -1 both give o = 5, which starts in entry 1 with 1 unit of it left.
    float o = std::fmod(lineDashOffset, total);
    if (o < 0.0f)
        o += total;
    size_t startIndex = 0;
    // Bounded: rounding must not turn the search for the starting entry into an endless walk.
    for (size_t guard = 0; guard < 2 * n && d[startIndex] <= o; ++guard) {
        o -= d[startIndex];
        startIndex = (startIndex + 1) % n;
    }
    const bool startOn = startIndex % 2 == 0;
    const float startRemaining = d[startIndex] - o;

    size_t base = 0;
    for (const SubpathInfo& subpath : scratchSubpaths_) {
        const Point* p = scratchPolylines_.data() + base;
        base += subpath.count;
        if (subpath.count == 0)
            continue;
        bool on = startOn;
        size_t j = startIndex;
        // The pattern starts afresh for every subpath. r is the distance from the start of the
        // current segment to the next switch.
        float r = startRemaining;
        const size_t subpathStart = polylines_.size();
        const size_t firstDash = polylineSubpaths_.size();
        size_t h = polylines_.size();
        const auto closeDash = [&]() {
            polylineSubpaths_.push_back({polylines_.size() - h, false});
            h = polylines_.size();
        };
        for (uint64_t k = 0; k + 1 < subpath.count; ++k) {
            const Point L = p[k], K = p[k + 1];
            if (on)
                polylines_.push_back(L);
            const Point uL = toUser(L), uK = toUser(K);
            const float len = std::sqrt((uK.x - uL.x) * (uK.x - uL.x) + (uK.y - uL.y) * (uK.y - uL.y));
            while (len > r) {
                // Cuts at a fraction of the device segment, which is valid because an affine
                // transform keeps ratios along a line. The point ends a dash if one is on, else it
                // begins the next. A segment of 10 with {4, 2} is cut at 4 and 6.
                const float t = r / len;
                polylines_.push_back({L.x + (K.x - L.x) * t, L.y + (K.y - L.y) * t});
                if (on)
                    closeDash();
                j = (j + 1) % n;
                on = !on;
                r += d[j];
            }
            // Carries what is left of the entry over to the next segment, so dashes bend round
            // corners.
            r -= len;
        }
        if (!on)
            continue;
        polylines_.push_back(p[subpath.count - 1]);
        closeDash();
        if (!subpath.closed || !startOn)
            continue;
        const size_t dashes = polylineSubpaths_.size() - firstDash;
        // On at both ends with a single dash means no gap fell on the loop, so it stays a closed
        // line with a join instead of caps.
        if (dashes == 1) {
            polylineSubpaths_.back().closed = true;
        } else {
            // The dash through the start point is one piece: the last dash goes in front of the first.
            const size_t lastCount = polylineSubpaths_.back().count;
            // Points are stored back to back in subpath order, so moving the last dash means
            // rotating the points of the whole subpath. Dashes of 2, 3 and 2 points become 4 and
            // 3.
            std::rotate(polylines_.begin() + std::ptrdiff_t(subpathStart), polylines_.end() - std::ptrdiff_t(lastCount),
                        polylines_.end());
            polylineSubpaths_[firstDash].count += lastCount;
            polylineSubpaths_.pop_back();
        }
    }
}

} // namespace Tulm::Carto
