/*
 * Sorts the projected endpoints of ring edges and walks them by ascending x, while a status set
 * holds the active edges from bottom to top. hasCrossing and findParents each rebuild the events
 * through buildEvents, insert an edge at its start event and erase it at its end event; the first
 * tests neighbouring edges with segmentsCross, the second looks at the edge below a ring's first
 * one. groupRings flattens the parents found into groups. The rings and the plane must be set
 * beforehand, and since events and order are members, one object can run only one sweep at a time.
 */
#include "Tulm/Shape/RingSweep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Tulm::Impl {

namespace {

// These are absolute and do not scale with the coordinates: an edge 0.00005 wide in x counts as
// steep whatever its height.
template <typename T> struct Limits {
    static constexpr T eps = T(1e-4);
    static constexpr T boxOverlap = T(1e-8);
    static constexpr T steep = T(1e-4);
};

// NaN is not small, so callers pair this with a sign test, which NaN fails as well.
template <typename T> inline bool isSmall(T v) {
    return std::abs(v) < Limits<T>::eps;
}

// Positive when (rx, ry) lies to the left of the directed line from p to q.
template <typename T> inline T orient(T px, T py, T qx, T qy, T rx, T ry) {
    return (px - rx) * (qy - ry) - (py - ry) * (qx - rx);
}

template <typename E> inline bool pointBefore(const E& a, const E& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

template <typename E> inline bool samePoint(const E& a, const E& b) {
    return a.x == b.x && a.y == b.y;
}

template <typename E> inline const E& startOf(const E& e) {
    return e.left ? e : *e.partner;
}

template <typename E> inline const E& endOf(const E& e) {
    return e.left ? *e.partner : e;
}

// One coordinate is dropped: with plane 0 the vertex (3, 5, 2) becomes (3, -2), so vertices that
// differ only in y coincide.
template <typename T, typename V> inline void project(const V& v, uint8_t plane, T& first, T& second) {
    if (plane == 1) {
        first = v.x;
        second = v.y;
    } else if (plane == 0) {
        first = v.x;
        second = -v.z;
    } else {
        first = v.y;
        second = -v.z;
    }
}

// Four vertices give 3 edges when open and 4 when closed. The test for fewer than 2 also keeps
// count - 1 from wrapping at zero.
uint64_t edgeCount(uint64_t count, bool closed) {
    return count < 2 ? 0 : count - 1 + (closed ? 1 : 0);
}

// Memory for one status: every edge is inserted at most once, and nodes are never reused within a sweep.
constexpr size_t kStatusNodeBytes = 64;

} // namespace

template <typename T> void RingSweepT<T>::addRing(const Vertex* points, uint64_t count, bool closed) {
    rings.push_back({points, count, closed});
}

template <typename T> void RingSweepT<T>::buildEvents(bool skipSteep) {
    uint64_t edges = 0;
    for (const RingView& view : rings)
        edges += edgeCount(view.count, view.closed);
    events.clear();
    order.clear();
    // The count is an upper bound, as skipped edges use no slots. Growing past it would move the
    // events and break the pointers held in partner and order.
    events.reserve(size_t(2 * edges));
    order.reserve(size_t(2 * edges));

    for (size_t r = 0; r < rings.size(); ++r) {
        const RingView& view = rings[r];
        const uint64_t n = edgeCount(view.count, view.closed);
        for (uint64_t j = 0; j < n; ++j) {
            const Vertex& va = view.points[j];
            // The last edge of a closed ring wraps to vertex 0. If the ring already repeats its
            // first vertex at the end, that edge has no length and is dropped below.
            const Vertex& vb = view.points[j + 1 < view.count ? j + 1 : 0];
            Event a, b;
            a.ring = b.ring = int32_t(r);
            a.edge = b.edge = int32_t(j);
            project(va, plane, a.x, a.y);
            project(vb, plane, b.x, b.y);
            if (skipSteep && std::abs(a.x - b.x) < Limits<T>::steep)
                continue;
            if (samePoint(a, b))
                continue;
            if (pointBefore(a, b)) {
                a.left = 1;
            } else {
                // The edge runs against the sweep, so b is its start event and carries the
                // reversed flag that findParents reads.
                b.left = 1;
                b.reversed = 1;
            }
            events.push_back(a);
            events.push_back(b);
            Event* pa = &events[events.size() - 2];
            Event* pb = &events[events.size() - 1];
            pa->partner = pb;
            pb->partner = pa;
            order.push_back(pa);
            order.push_back(pb);
        }
    }
    // Stable: the tolerant tie rule is not a strict weak order, which an introsort may not be given.
    std::stable_sort(order.begin(), order.end(), &RingSweepT<T>::eventBefore);
}

// Orders by x, then y, then ends before starts. For two starts at one point the lower edge goes
// first: with a from (0, 0) to (4, 0) and b from (0, 0) to (4, 3), c is 12, so a precedes b.
template <typename T> bool RingSweepT<T>::eventBefore(const Event* a, const Event* b) {
    if (a->x != b->x)
        return a->x < b->x;
    if (a->y != b->y)
        return a->y < b->y;
    if (a->left != b->left)
        return a->left == 0; // an edge ending here comes before one starting here
    const Event& aL = startOf(*a);
    const Event& aR = endOf(*a);
    const Event& p = *b->partner;
    const T c = orient(aL.x, aL.y, aR.x, aR.y, p.x, p.y);
    return !isSmall(c) && c > 0;
}

// Both arguments must be start events, the only kind put in the status. The side test uses the
// line of whichever edge starts earlier, because the other one's start then lies within the x span
// being swept.
template <typename T> bool RingSweepT<T>::segmentBelow(const Event& a, const Event& b) {
    if (&a == &b)
        return false;
    const Event& aR = *a.partner;
    const Event& bR = *b.partner;
    const T c1 = orient(a.x, a.y, aR.x, aR.y, b.x, b.y);
    if (isSmall(c1)) {
        const T c2 = orient(a.x, a.y, aR.x, aR.y, bR.x, bR.y);
        if (isSmall(c2)) { // collinear
            if (!samePoint(a, b))
                return pointBefore(a, b);
            // Edges with the same start and direction are told apart by their place in the events
            // vector, so the set keeps both.
            return &a < &b;
        }
    }
    if (samePoint(a, b)) {
        const T s = orient(a.x, a.y, aR.x, aR.y, bR.x, bR.y);
        return !isSmall(s) && s > 0;
    }
    if (pointBefore(a, b)) {
        const T s = orient(a.x, a.y, aR.x, aR.y, b.x, b.y);
        return !isSmall(s) && s > 0;
    }
    // Here b starts first. If a starts on b within the tolerance, a counts as below; the swapped
    // call returns false, so the two answers agree.
    const T s = orient(b.x, b.y, bR.x, bR.y, a.x, a.y);
    return !(s > 0 && !isSmall(s));
}

template <typename T> bool RingSweepT<T>::segmentsCross(const Event& a, const Event& b) {
    const Event& L1 = startOf(a);
    const Event& R1 = endOf(a);
    const Event& L2 = startOf(b);
    const Event& R2 = endOf(b);
    const T eps = Limits<T>::eps;
    const T dx1 = R1.x - L1.x, dy1 = R1.y - L1.y, dx2 = R2.x - L2.x, dy2 = R2.y - L2.y;
    // The limit applies to squared lengths, so an edge shorter than 0.01 never counts as crossing.
    if (dx1 * dx1 + dy1 * dy1 < eps || dx2 * dx2 + dy2 * dy2 < eps)
        return false;

    // Boxes apart by more than the tolerance cannot cross. Boxes that only touch go on to the orientation tests,
    // which tell touching from crossing: an edge parallel to an axis has a box of zero width.
    const T tol = Limits<T>::boxOverlap;
    const T overlapX =
        std::min(std::max(L1.x, R1.x), std::max(L2.x, R2.x)) - std::max(std::min(L1.x, R1.x), std::min(L2.x, R2.x));
    const T overlapY =
        std::min(std::max(L1.y, R1.y), std::max(L2.y, R2.y)) - std::max(std::min(L1.y, R1.y), std::min(L2.y, R2.y));
    // Written as negated comparisons so that a NaN overlap is rejected too.
    if (!(overlapX >= -tol) || !(overlapY >= -tol))
        return false;
    // Collinear edges cross when they share more than a point.
    const bool overlapping = overlapX > tol || overlapY > tol;

    const T d1 = orient(L1.x, L1.y, R1.x, R1.y, L2.x, L2.y);
    const T d2 = orient(L1.x, L1.y, R1.x, R1.y, R2.x, R2.y);
    const bool s1 = isSmall(d1), s2 = isSmall(d2);
    if (s1 && s2)
        return overlapping;
    // Both ends of the second edge on one side rule out a crossing. For (0, 0)-(2, 2) and (0,
    // 2)-(2, 0), d1 is 4 and d2 is -4, so the test goes on to the other edge's ends.
    if (!s1 && !s2 && ((d1 > 0 && d2 > 0) || (d1 <= 0 && d2 <= 0)))
        return false;

    const T d3 = orient(L2.x, L2.y, R2.x, R2.y, L1.x, L1.y);
    const T d4 = orient(L2.x, L2.y, R2.x, R2.y, R1.x, R1.y);
    const bool s3 = isSmall(d3), s4 = isSmall(d4);
    if (s3 && s4)
        return overlapping;
    if (!s3 && !s4 && ((d3 > 0 && d4 > 0) || (d3 <= 0 && d4 <= 0)))
        return false;

    // A proper crossing; an endpoint on the other edge only touches it.
    return !s1 && !s2 && !s3 && !s4;
}

template <typename T> bool RingSweepT<T>::hasCrossing(bool includeSameRing) {
    buildEvents(false);
    std::pmr::monotonic_buffer_resource arena(std::max<size_t>(events.size() / 2, 1) * kStatusNodeBytes);
    Status status(&arena);
    // The end iterator marks an edge as not active. Positions refer to this call's local status
    // and mean nothing after it returns.
    for (Event& e : events)
        e.position = status.end();
    auto testable = [&](const Event* x, const Event* y) { return includeSameRing || x->ring != y->ring; };

    for (Event* e : order) {
        if (e->left) {
            const auto it = status.insert(e);
            e->position = it;
            const auto next = std::next(it);
            // A new edge can only become adjacent to the entries just above and below it, so these
            // two tests cover the insertion.
            if (next != status.end() && testable(e, *next) && segmentsCross(*e, **next))
                return true;
            if (it != status.begin()) {
                const auto prev = std::prev(it);
                if (testable(e, *prev) && segmentsCross(*e, **prev))
                    return true;
            }
        } else {
            Event* start = e->partner;
            const auto it = start->position;
            if (it == status.end())
                continue; // its start was never inserted (non-finite coordinates)
            const auto next = std::next(it);
            // Erasing this edge makes the ones above and below it neighbours, so they are tested
            // against each other while the iterator is still valid.
            if (next != status.end() && it != status.begin()) {
                const auto prev = std::prev(it);
                if (testable(*next, *prev) && segmentsCross(**next, **prev))
                    return true;
            }
            status.erase(it);
            start->position = status.end();
        }
    }
    return false;
}

template <typename T> void RingSweepT<T>::findParents(std::vector<int32_t>& parents) {
    if (parents.size() < rings.size())
        parents.resize(rings.size(), -1);
    buildEvents(true);
    std::pmr::monotonic_buffer_resource arena(std::max<size_t>(events.size() / 2, 1) * kStatusNodeBytes);
    Status status(&arena);
    for (Event& e : events)
        e.position = status.end();
    std::vector<uint8_t> seen(rings.size(), 0);
    size_t seenCount = 0;

    for (Event* e : order) {
        // Parents are set only at a ring's first start event, so nothing can change once each ring
        // is seen. A ring with no usable edges is never seen and keeps its entry.
        if (seenCount >= rings.size())
            break;
        if (e->left) {
            const auto it = status.insert(e);
            e->position = it;
            // Later edges of a known ring are still inserted above, since they may lie directly
            // below another ring's first edge.
            if (seen[size_t(e->ring)])
                continue;
            seen[size_t(e->ring)] = 1;
            ++seenCount;
            if (it != status.begin()) {
                const Event* below = *std::prev(it);
                // In a counter-clockwise square (0, 0), (4, 0), (4, 4), (0, 4) the bottom edge is
                // not reversed, so a ring starting at (1, 1) gets the square as parent. One
                // starting at (1, 5) finds the reversed top edge below it and gets none.
                if (!below->reversed)
                    parents[size_t(e->ring)] = below->ring;
            }
        } else {
            Event* start = e->partner;
            if (start->position == status.end())
                continue;
            status.erase(start->position);
            start->position = status.end();
        }
    }
}

template <typename T> std::vector<typename RingSweepT<T>::RingGroup> RingSweepT<T>::groupRings() {
    const size_t n = rings.size();
    std::vector<int32_t> parents(n, -1);
    findParents(parents);

    std::vector<RingGroup> groups;
    std::vector<int32_t> groupOf(n, -1);
    // All heads get their group before any member is placed, because a nested ring may have a
    // lower number than its head.
    for (size_t r = 0; r < n; ++r) {
        if (parents[r] == -1) {
            groupOf[r] = int32_t(groups.size());
            groups.push_back({int32_t(r), {}});
        }
    }
    for (size_t r = 0; r < n; ++r) {
        if (parents[r] == -1)
            continue;
        // A parent is always seen before its child, so the chain ends at a head; the bound is only a guard.
        int32_t head = parents[r];
        // With parents {-1, 0, 1}, ring 2 climbs from 1 to 0, so rings 1 and 2 both become members
        // of group 0.
        for (size_t steps = 0; parents[size_t(head)] != -1 && steps < n; ++steps)
            head = parents[size_t(head)];
        if (groupOf[size_t(head)] >= 0)
            groups[size_t(groupOf[size_t(head)])].members.push_back(int32_t(r));
    }
    return groups;
}

template class RingSweepT<double>;
template class RingSweepT<float>;

} // namespace Tulm::Impl
