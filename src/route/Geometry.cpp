/*
 * Answers where points and segments lie relative to polygons, and shifts outlines sideways. The
 * two name lookups run their polygons through one even-odd containment test, while the outline
 * test feeds side after side into a single line intersection and stops at the first hit. Ring
 * offsetting stands apart and uses none of these tests. Results are returned by value, except that
 * a region name is a reference into the caller's set or to a shared empty string.
 */
#include "route/Geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Router {

namespace {

// Hits in the first or last thousandth of the tested segment do not count, so a path that starts
// or ends on a side is not blocked by it. On a segment 10 long that spares 0.01 at both ends.
constexpr float kSideStart = 0.001f;
constexpr float kSideEnd = 0.999f;
// A spike's miter is limited to this multiple of the offset distance (the SVG default miter limit).
constexpr float kMiterLimit = 4.0f;

// A static string lets regionName return a reference even when no polygon matches.
const std::string& emptyName() {
    static const std::string empty;
    return empty;
}

// Leaves `crossing` untouched when the side does not block.
bool sideBlocks(const float3& from, const float3& to, const float3& a, const float3& b, Crossing* crossing) {
    const Crossing c = crossSegments(from, to, a, b);
    if (c.first > kSideStart && c.first < kSideEnd && c.second >= 0.0f && c.second <= 1.0f) {
        if (crossing) {
            *crossing = c;
        }
        return true;
    }
    return false;
}

} // namespace

bool polygonContains(const Polygon& polygon, const float3& p) {
    const size_t n = polygon.size();
    if (n < 3) {
        return false;
    }
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float3& vi = polygon[i];
        const float3& vj = polygon[j];
        // A vertex level with p counts as not above it, so a ray through a shared vertex is
        // counted consistently. Sides parallel to x fail this test, which keeps the divisor below
        // from being 0.
        if ((vi.z > p.z) != (vj.z > p.z)) {
            const float xc = vi.x + (p.z - vi.z) * (vj.x - vi.x) / (vj.z - vi.z);
            // Counts sides met on the way toward +x. In a square from (0,0) to (4,4), the point
            // (1,2) has one side ahead at x = 4 and one behind at x = 0, so one flip leaves it
            // inside.
            if (p.x < xc) {
                inside = !inside;
            }
        }
    }
    return inside;
}

std::set<std::string> polygonsContaining(const PolygonSet& polygons, const float3& point) {
    std::set<std::string> names;
    for (const auto& [name, polygon] : polygons) {
        if (polygonContains(polygon, point)) {
            names.insert(names.end(), name);
        }
    }
    return names;
}

const std::string& regionName(const PolygonSet& regions, const float3& point) {
    for (const auto& [name, polygon] : regions) {
        if (polygonContains(polygon, point)) {
            return name;
        }
    }
    return emptyName();
}

Crossing crossSegments(const float3& p, const float3& q, const float3& a, const float3& b) {
    const float d1x = q.x - p.x, d1z = q.z - p.z;
    const float d2x = b.x - a.x, d2z = b.z - a.z;
    const float den = d1x * d2z - d1z * d2x;
    // A segment of zero length lands here too. Otherwise, p = (0,0), q = (10,0), a = (4,-2), b =
    // (4,2) in x and z give den = 40, t = 16 / 40 = 0.4 and u = 20 / 40 = 0.5.
    if (den == 0.0f) {
        return {FLT_MAX, FLT_MAX};
    }
    const float ax = a.x - p.x, az = a.z - p.z;
    return {(ax * d2z - az * d2x) / den, (ax * d1z - az * d1x) / den};
}

bool crossesOutline(const Polygon& polygon, const float3& from, const float3& to, Crossing* crossing) {
    const size_t n = polygon.size();
    if (n < 2) {
        return false;
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        if (sideBlocks(from, to, polygon[k], polygon[k + 1], crossing)) {
            return true;
        }
    }
    // If the ring repeats its first point at the end, this side has no length and cannot block.
    return sideBlocks(from, to, polygon[n - 1], polygon[0], crossing);
}

Polygon offsetRing(const Polygon& ring, float distance) {
    const size_t n = ring.size();
    const bool closed = n >= 2 && ring.front() == ring.back();
    const size_t m = closed ? n - 1 : n;
    if (distance == 0.0f || m < 3) {
        return ring;
    }
    // Three distinct points at least, or there is no corner to offset.
    float3 seen[3] = {ring[0]};
    size_t distinct = 1;
    for (size_t k = 1; k < m && distinct < 3; ++k) {
        if (std::find(seen, seen + distinct, ring[k]) == seen + distinct) {
            seen[distinct++] = ring[k];
        }
    }
    // Without this check, a ring of identical points would keep the neighbour loops below running
    // forever.
    if (distinct < 3) {
        return ring;
    }

    Polygon out;
    out.reserve(n);
    for (size_t i = 0; i < m; ++i) {
        const float3& p = ring[i];
        size_t next = (i + 1) % m;
        while (ring[next] == p) {
            next = (next + 1) % m;
        }
        size_t prev = (i + m - 1) % m;
        while (ring[prev] == p) {
            prev = (prev + m - 1) % m;
        }
        const float3 a = normalize(ring[next] - p);
        const float3 b = normalize(p - ring[prev]);
        // The summed directions give the corner's tangent, and (tz, -tx) is its normal. At (4,0),
        // coming from (0,0) and going to (4,4), distance 1 moves the point to (5,-1), which is
        // outward; the same ring in reverse order would move inward.
        const float tx = a.x + b.x, tz = a.z + b.z;
        const float tl = std::sqrt(tx * tx + tz * tz);
        float ux = 0.0f, uz = 0.0f, scale = distance;
        if (tl > 1e-6f) {
            ux = tz / tl;
            uz = -tx / tl;
            // Rounding can take a near reversal's cosine below -1.
            const float s = std::sqrt(std::max(0.0f, (1.0f + a.x * b.x + a.z * b.z) / 2.0f));
            // s is the cosine of half the turn, so dividing by it keeps both adjoining sides at
            // the full distance; a right angle gives a scale of about 1.414 times the distance.
            scale = distance / std::max(s, 1.0f / kMiterLimit);
        } else {
            // A full reversal has no bisector: move the point sideways off the edge that arrives at it.
            const float bl = std::sqrt(b.x * b.x + b.z * b.z);
            // An arriving edge that is purely vertical has no ground direction, and its point then
            // keeps its x and z.
            if (bl > 0.0f) {
                ux = b.z / bl;
                uz = -b.x / bl;
            }
        }
        out.push_back({p.x + ux * scale, 0.0f, p.z + uz * scale});
    }
    if (closed) {
        out.push_back(out.front());
    }
    return out;
}

} // namespace Router
