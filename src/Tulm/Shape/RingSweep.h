#pragma once

#include <math/vec3.h>

#include <cstdint>
#include <memory_resource>
#include <set>
#include <vector>

namespace Tulm::Impl {

// A plane sweep over the edges of rings and polylines, projected from 3D vertices to 2D by `plane` (1: (x, y),
// 0: (x, -z), any other value: (y, -z)). It answers whether two edges cross (Shamos-Hoey: only neighbours in the
// sweep status are tested) and which ring lies directly around each ring. Small values are judged against eps
// = 1e-4 (cross products and squared 2D lengths), so nearly collinear or nearly touching edges do not count as
// crossing. The views point into the caller's vertices, which must not change while the sweep runs.
// `RingSweep` (double) and `RingSweepF` (float) differ only in the coordinate type. Lives for one call.
template <typename T> class RingSweepT {
public:
    using Vertex = filament::math::details::TVec3<T>;

    struct RingView {
        const Vertex* points = nullptr; // not owned
        uint64_t count = 0;
        bool closed = false; // an extra edge from the last vertex back to the first
    };

    struct Event;
    // Bottom to top; ties (collinear edges within eps) keep an entry each.
    struct StatusOrder {
        bool operator()(const Event* a, const Event* b) const { return segmentBelow(*a, *b); }
    };
    using Status = std::pmr::multiset<Event*, StatusOrder>;

    // One endpoint of one edge.
    struct Event {
        int32_t ring = 0;
        int32_t edge = 0; // edge j runs from vertex j to vertex j + 1 (or back to vertex 0)
        T x = 0;
        T y = 0;
        Event* partner = nullptr;             // the other end of the edge
        typename Status::iterator position{}; // the edge's status entry while it is active
        uint8_t left = 0;                     // 1 on the endpoint that comes first (by x, then y)
        uint8_t reversed = 0;                 // on the start event: the edge runs from its later endpoint in ring order
    };

    struct RingGroup {
        int32_t ring = -1; // a ring with no ring around it
        std::vector<int32_t> members;
    };

    std::vector<RingView> rings; // a view's index is its ring number
    uint8_t plane = 0;
    std::vector<Event> events; // two per edge; reserved once, so pointers into it stay valid
    std::vector<Event*> order; // the events in sweep order

    void addRing(const Vertex* points, uint64_t count, bool closed);

    // Whether any two edges cross (touching is not crossing); stops at the first crossing found. With
    // `includeSameRing` false, edges of one ring are never tested against each other.
    bool hasCrossing(bool includeSameRing);

    // Writes into `parents` (one entry per ring, all -1 on entry) the ring of the edge directly below each ring's
    // first point in sweep order, when that edge runs from its earlier to its later endpoint. Edges within 1e-4 of
    // parallel to the second axis take no part.
    void findParents(std::vector<int32_t>& parents);

    // The rings with no parent (heads), in ascending ring number, each with the rings nested in it. A ring whose
    // parent is itself nested joins the group of the head above that parent: it lies outside the parent (a ring
    // inside a hole gets no parent in the first place), so it is nested where the parent is.
    std::vector<RingGroup> groupRings();

    static bool eventBefore(const Event* a, const Event* b);
    static bool segmentBelow(const Event& a, const Event& b);
    static bool segmentsCross(const Event& a, const Event& b);

private:
    // Builds and sorts the events; with `skipSteep`, edges nearly parallel to the second axis are left out. Edges
    // whose endpoints project to one point are always left out: they cannot be ordered and cross nothing.
    void buildEvents(bool skipSteep);
};

using RingSweep = RingSweepT<double>;
using RingSweepF = RingSweepT<float>;

extern template class RingSweepT<double>;
extern template class RingSweepT<float>;

} // namespace Tulm::Impl
