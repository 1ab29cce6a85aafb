/*
 * Checks feature records for crossing edges and finds which rings lie inside others, both by
 * handing their segments to a RingSweepT. Segment bounds are tested first, because the vertices
 * are then reached through raw pointers. The simplicity test also rejects very short edges before
 * it runs the sweep, while the nesting step translates the sweep's ring numbers back to segment
 * indices.
 */
#include "Tulm/Shape/FeatureRings.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Shape/RingSweep.h"

#include <vector>

namespace Tulm::Impl {

namespace {

template <typename T> using Vertex = typename FeatureT<T, uint32_t>::Vertex;

// Written as "not at least" so that non-finite coordinates count as zero length too.
template <typename T> bool tooShort3D(const Vertex<T>& a, const Vertex<T>& b) {
    // The limit is on the squared length, so it stands for a distance of 1e-4: an edge of 0.00005
    // gives 2.5e-9 and is too short.
    const T dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return !(dx * dx + dy * dy + dz * dz >= T(1e-8));
}

// In the ground plane (x, -z): an edge whose ends project to one point cannot be ordered by the sweep.
template <typename T> bool tooShort2D(const Vertex<T>& a, const Vertex<T>& b) {
    // A vertical edge from y 0 to y 5 passes the 3D test with 25 but gives 0 here.
    const T dx = b.x - a.x, dz = b.z - a.z;
    return !(dx * dx + dz * dz >= T(1e-8));
}

template <typename T> bool isSimple(const FeatureT<T, uint32_t>& f) {
    if (!f.segmentsInBounds()) {
        Logger::warn("Impl::isSimpleFeature() -> segment outside the vertices : {}", f.segments.size());
        return false;
    }
    RingSweepT<T> sweep;
    sweep.plane = 0;
    for (const auto& s : f.segments) {
        if (s.count < 2)
            continue;
        const Vertex<T>* v = f.vertices.data() + s.offset;
        const bool ring = s.type & SegmentType::Ring;
        // Two-vertex segments stay out of the sweep and skip the ground-plane test, so a vertical
        // line of two vertices still counts as simple.
        const bool swept = s.count >= 3;
        for (int32_t k = 0; k + 1 < s.count; ++k) {
            if (tooShort3D<T>(v[k], v[k + 1]) || (swept && tooShort2D<T>(v[k], v[k + 1])))
                return false;
        }
        if (swept && ring && (tooShort3D<T>(v[s.count - 1], v[0]) || tooShort2D<T>(v[s.count - 1], v[0])))
            return false; // a stored closing vertex
        if (swept)
            sweep.addRing(v, uint64_t(s.count), ring);
    }
    // Nothing was long enough to sweep, so nothing can cross.
    if (sweep.rings.empty())
        return true;
    return !sweep.hasCrossing(true);
}

template <typename T> void assignParents(FeatureT<T, uint32_t>& f, uint8_t plane) {
    if (plane > 2)
        return;
    if (!f.segmentsInBounds()) {
        Logger::warn("Impl::assignRingParents() -> segment outside the vertices : {}", f.segments.size());
        return;
    }
    RingSweepT<T> sweep;
    sweep.plane = 0;
    std::vector<int32_t> segmentOf; // ring number -> segment index
    for (size_t i = 0; i < f.segments.size(); ++i) {
        const auto& s = f.segments[i];
        const bool ring = s.type & SegmentType::Ring;
        // A ring that is also a polyline needs 4 vertices; if the last repeats the first, 3
        // corners reach the sweep.
        const int32_t least = (s.type & SegmentType::Polyline) ? 3 : 2;
        if (!ring || s.count <= least)
            continue;
        const Vertex<T>* v = f.vertices.data() + s.offset;
        const Vertex<T>& first = v[0];
        const Vertex<T>& last = v[s.count - 1];
        // Exact comparison: a last vertex that is merely close to the first stays in the ring as a
        // corner.
        const bool closes = first.x == last.x && first.y == last.y && first.z == last.z;
        // Must grow in step with addRing, since ring numbers index this list below.
        segmentOf.push_back(int32_t(i));
        sweep.addRing(v, uint64_t(s.count - (closes ? 1 : 0)), true);
    }
    // With segmentOf = {0, 2, 3}, a group of ring 0 with members 1 and 2 sets the parent of
    // segments 2 and 3 to 0.
    for (const auto& group : sweep.groupRings()) {
        for (int32_t member : group.members)
            f.segments[size_t(segmentOf[size_t(member)])].parent = segmentOf[size_t(group.ring)];
    }
}

} // namespace

bool isSimpleFeature(const FeatureT<double, uint32_t>& feature) {
    return isSimple(feature);
}

bool isSimpleFeature(const FeatureT<float, uint32_t>& feature) {
    return isSimple(feature);
}

void assignRingParents(FeatureT<double, uint32_t>& feature, uint8_t plane) {
    assignParents(feature, plane);
}

void assignRingParents(FeatureT<float, uint32_t>& feature, uint8_t plane) {
    assignParents(feature, plane);
}

} // namespace Tulm::Impl
