/*
 * Collects the points of one path in a growing array and hands them to the owning draw list as
 * points or as a polyline. Segments and curves continue from the last stored point, or start the
 * path at their end point when it is empty. moveTo discards what was collected before, while
 * drawing keeps it, so one path can be drawn both ways.
 */
#include "Tulm/Draw/DrawList.h"

#include "Tulm/Draw/DrawListBuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tulm {

using namespace filament::math;

DrawList::PathBuilder::~PathBuilder() {
    std::free(block);
}

// When the array is full, the old block is freed before p is read, so p must not refer to a point
// inside it.
void DrawList::PathBuilder::append(const double3& p) {
    if (count == cap) {
        const size_t n = size_t(grownDrawCapacity(count + 1));
        auto* grown = static_cast<double3*>(std::malloc(sizeof(double3) * n));
        if (count) {
            std::memcpy(grown, block, sizeof(double3) * count);
        }
        std::free(block);
        block = grown;
        cap = n;
    }
    block[count++] = p;
}

DrawList::PathBuilder& DrawList::PathBuilder::moveTo(const double3& p) {
    count = 0;
    closed = 0;
    if (!block || cap <= 3) {
        std::free(block);
        block = static_cast<double3*>(std::malloc(sizeof(double3) * 4));
        cap = 4;
    }
    append(p);
    return *this;
}

// n counts the points between the ends: from 0 to 8 with n = 3 it adds 2, 4 and 6. The end is
// appended as given, free of the running sum's rounding.
DrawList::PathBuilder& DrawList::PathBuilder::lineTo(const double3& p, size_t n) {
    // Without a current point the segment has no start: p becomes it.
    if (count == 0) {
        return moveTo(p);
    }
    const double3 p0 = block[count - 1];
    const double3 d = (p - p0) / double(n + 1);
    double3 running = p0;
    for (size_t k = 0; k < n; ++k) {
        running += d;
        append(running);
    }
    append(p);
    return *this;
}

// Appends only the inner samples, at t = 0.25, 0.5 and 0.75 for n = 3; the caller adds the end
// point.
template <typename Curve> void DrawList::PathBuilder::appendCurve(size_t n, Curve&& at) {
    // t is a running sum, as the curves have always been sampled.
    const double step = 1.0 / double(n + 1);
    double t = 0.0;
    for (size_t k = 0; k < n; ++k) {
        t += step;
        append(at(t, 1.0 - t));
    }
}

DrawList::PathBuilder& DrawList::PathBuilder::quadTo(const double3& c, const double3& e, size_t n) {
    if (count == 0) {
        return moveTo(e);
    }
    const double3 p0 = block[count - 1];
    // Without inner samples the curve becomes straight lines through its control point.
    if (n == 0) {
        append(c);
    }
    appendCurve(n, [&](double t, double u) { return u * u * p0 + 2.0 * t * u * c + t * t * e; });
    append(e);
    return *this;
}

DrawList::PathBuilder& DrawList::PathBuilder::cubicTo(const double3& c1, const double3& c2, const double3& e,
                                                      size_t n) {
    if (count == 0) {
        return moveTo(e);
    }
    const double3 p0 = block[count - 1];
    if (n == 0) {
        append(c1);
        append(c2);
    }
    appendCurve(n, [&](double t, double u) {
        return u * u * u * p0 + 3.0 * t * u * u * c1 + 3.0 * t * t * u * c2 + t * t * t * e;
    });
    append(e);
    return *this;
}

DrawList::PathBuilder& DrawList::PathBuilder::markClosed() {
    closed = 1;
    return *this;
}

// Repeats the first point when the last one is at least 1/1024 away on some axis. Paths of fewer
// than four points, or already marked closed, get no extra point.
DrawList::PathBuilder& DrawList::PathBuilder::close() {
    constexpr double kSame = 1.0 / 1024.0;
    if (!closed && count >= 4) {
        const double3 d = block[count - 1] - block[0];
        if (std::abs(d.x) >= kSame || std::abs(d.y) >= kSame || std::abs(d.z) >= kSame) {
            const double3 first = block[0]; // append may move the block
            append(first);
        }
    }
    closed = 1;
    return *this;
}

DrawList::PathBuilder& DrawList::PathBuilder::drawPoints() {
    if (count >= 1) {
        owner->addPoints(block, count);
    }
    return *this;
}

// The closed flag is not consulted here, so a closing edge appears only if the points themselves
// contain it.
DrawList::PathBuilder& DrawList::PathBuilder::stroke() {
    if (count >= 2) {
        owner->addPolyline(block, count, false);
    }
    return *this;
}

} // namespace Tulm
