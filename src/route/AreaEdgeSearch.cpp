// The endpoint edge searches of an area: which edges a free point may join, and where.
#include "route/Area.h"

#include <algorithm>
#include <cfloat>

namespace Router {

namespace {

// Both members describe one spot: attach equals a + (b - a) * t, with t running from 0 at the
// edge's from node to 1 at its to node.
struct Projection {
    float t = 0.0f;
    float3 attach{0.0f};
};

// The foot of the perpendicular from p on the edge a-b (all three coordinates), clamped to the edge. An edge whose
// two nodes share one position attaches at its from node.
Projection project(const float3& p, const float3& a, const float3& b) {
    const float3 d = b - a;
    // e is positive when p lies behind a, and the mirrored test below catches p beyond b, so t
    // needs no clamping afterwards. For a = (0,0,0), b = (10,0,0) and p = (4,0,3), e is -40 and dd
    // is 100, which gives t = 0.4 and the foot (4,0,0).
    const float e = dot(d, a - p);
    if (e > 0.0f) {
        return {0.0f, a};
    }
    if (dot(d, p - b) > 0.0f) {
        return {1.0f, b};
    }
    const float dd = dot(d, d);
    // With a equal to b, neither end test above fires, and the division below would be 0 / 0 and
    // yield NaN.
    if (dd == 0.0f) {
        return {0.0f, a};
    }
    const float t = -e / dd;
    return {t, a + d * t};
}

// The searches read the positions of both end nodes, so an edge lacking either one has to be
// passed over first.
bool usable(const Edge& edge) {
    return edge.from && edge.to;
}

RouteLib::EdgeCandidate candidate(Edge* edge, float t, float distance, const float3& point, const float3& attach,
                                  const std::string& pointRegion, const std::string& attachRegion) {
    return {edge, t, length(edge->to->pos - edge->from->pos), distance, point, attach, pointRegion, attachRegion};
}

// The sort is stable, so candidates at equal distance keep the order of the area's edge list.
void sortByDistance(std::vector<RouteLib::EdgeCandidate>& list) {
    std::stable_sort(list.begin(), list.end(), [](const RouteLib::EdgeCandidate& a, const RouteLib::EdgeCandidate& b) {
        return a.distance < b.distance;
    });
}

} // namespace

// Unlike the two searches below, this one ignores regions when choosing and merely records their
// names. It compares squared distances and takes a root for the winner alone. The result is the
// empty candidate when no edge can be reached unblocked.
RouteLib::EdgeCandidate Area::findNearestEdge(const float3& point) const {
    float best = FLT_MAX;
    Edge* bestEdge = nullptr;
    Projection bestProjection;
    for (const auto& edge : edges) {
        if (!usable(*edge)) {
            continue;
        }
        const Projection pr = project(point, edge->from->pos, edge->to->pos);
        const float s = length2(pr.attach - point);
        // The distance test comes first so that the blocking test runs just for edges that would
        // improve the result. A blocked edge leaves best untouched, so a farther clear edge can
        // still win, and on a tie the earlier edge stays.
        if (s < best && !isSegmentBlocked(point, pr.attach)) {
            best = s;
            bestEdge = edge.get();
            bestProjection = pr;
        }
    }
    if (!bestEdge) {
        return {};
    }
    return candidate(bestEdge, bestProjection.t, length(bestProjection.attach - point), point, bestProjection.attach,
                     regionName(regions, point), regionName(regions, bestProjection.attach));
}

std::vector<RouteLib::EdgeCandidate> Area::findEdgesInRadius(const float3& point, float radius) const {
    std::vector<RouteLib::EdgeCandidate> found;
    const std::string& region = regionName(regions, point);
    for (const auto& edge : edges) {
        if (!usable(*edge)) {
            continue;
        }
        const Projection pr = project(point, edge->from->pos, edge->to->pos);
        const float distance = length(pr.attach - point);
        // A radius of 0 or less lifts the limit, and an edge at exactly the radius is kept.
        if (radius > 0.0f && distance > radius) {
            continue;
        }
        const std::string& attachRegion = regionName(regions, pr.attach);
        // A point outside all regions has an empty name and may join edges anywhere; otherwise the
        // attach point must lie in the point's own region.
        if ((!region.empty() && attachRegion != region) || isSegmentBlocked(point, pr.attach)) {
            continue;
        }
        found.push_back(candidate(edge.get(), pr.t, distance, point, pr.attach, region, attachRegion));
    }
    sortByDistance(found);
    return found;
}

// Each probe contributes at most its nearest clear edge, and the results stay in probe order (+z,
// -z, +x, -x), not sorted by distance. One edge can appear twice: a diagonal edge may cross both
// the +z and the +x probe. With radius 0 the probes have no length, count as parallel to
// everything and find nothing.
std::vector<RouteLib::EdgeCandidate> Area::findEdgesIn4Directions(const float3& point, float radius) const {
    std::vector<RouteLib::EdgeCandidate> found;
    const std::string& region = regionName(regions, point);
    const float3 probes[4] = {{point.x, point.y, point.z + radius},
                              {point.x, point.y, point.z - radius},
                              {point.x + radius, point.y, point.z},
                              {point.x - radius, point.y, point.z}};
    std::vector<RouteLib::EdgeCandidate> met;
    for (const float3& probe : probes) {
        met.clear();
        const float probeLength = length(probe - point);
        for (const auto& edge : edges) {
            if (!usable(*edge)) {
                continue;
            }
            const float3& a = edge->from->pos;
            const float3& b = edge->to->pos;
            const Crossing c = crossSegments(point, probe, a, b);
            // This also drops parallel edges, whose crossing comes back as FLT_MAX.
            if (!(c.first >= 0.0f && c.first <= 1.0f && c.second >= 0.0f && c.second <= 1.0f)) {
                continue;
            }
            const float3 attach = a + (b - a) * c.second;
            const std::string& attachRegion = regionName(regions, attach);
            if ((!region.empty() && attachRegion != region) || isSegmentBlocked(point, attach)) {
                continue;
            }
            // The distance is measured along the level probe, so a height difference to the edge
            // is not in it: c.first = 0.25 on a probe of length 20 gives 5.
            met.push_back(candidate(edge.get(), c.second, c.first * probeLength, point, attach, region, attachRegion));
        }
        if (!met.empty()) {
            sortByDistance(met);
            found.push_back(std::move(met.front()));
        }
    }
    return found;
}

} // namespace Router
