/*
 * Triangulates polygon features, keeps a box around the result and answers window-space hit tests
 * on it. An owner sets its changed bit when the geometry changes; updateBounds() clears it,
 * rebuilds the triangles of a filled shape and then the box, and until that has run pickOwner()
 * reports no hit. Picking rejects by box first, then projects triangles to the window and tests
 * the position in 2D, going back to 3D just for the hit point. A separate helper tests a projected
 * polyline against a window rectangle.
 */
#include "Tulm/Draw/FeatureMesh.h"

#include "Tulm/Scene/IntersectRayOBB.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Shape/Triangulation.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Impl {

using namespace filament::math;

int FeatureMesh::pick(const PickContext* context, double3* hitPoint, int firstTriangle, int endTriangle,
                      const mat4* box) const {
    return pickFeatureTriangles(feature, context, hitPoint, firstTriangle, endTriangle, box);
}

int pickFeatureTriangles(const Feature& feature, const PickContext* context, double3* hitPoint, int firstTriangle,
                         int endTriangle, const mat4* box) {
    if (!context) {
        return -1;
    }
    const PickRay& ray = context->ray();
    if (box && !intersectRayOBB(*box, ray.relativeNear, ray.relativeDirection, nullptr, &ray.cameraPosition)) {
        return -1;
    }
    const std::vector<uint32_t>& indices = feature.indices;
    const std::vector<double3>& vertices = feature.vertices;
    // Left-over indices that do not make a full triangle are ignored: 8 indices count as 2
    // triangles. The cap keeps the count within int, the type of the returned triangle number.
    const int n = int(std::min<size_t>(indices.size() / 3, size_t(std::numeric_limits<int>::max())));
    if (firstTriangle < 0) {
        firstTriangle = 0;
    }
    if (firstTriangle >= n || firstTriangle >= endTriangle) {
        return -1;
    }
    const double px = ray.x;
    const double py = ray.y;
    const int end = std::min(n, endTriangle);
    for (int k = firstTriangle; k < end; ++k) {
        double2 w[3];
        bool valid = true;
        for (int j = 0; j < 3; ++j) {
            const uint32_t i = indices[size_t(k) * 3 + size_t(j)];
            // A triangle with an index past the vertex array is skipped as a whole, so stale
            // indices cannot cause a read out of bounds.
            if (i >= vertices.size()) {
                valid = false;
                break;
            }
            // The camera position is subtracted in double precision before projecting, since the
            // matrix expects camera-relative points and large world coordinates would otherwise
            // cost accuracy.
            const double4 q = ray.windowFromRelative * double4(vertices[i] - ray.cameraPosition, 1.0);
            w[j] = q.xy / q.w;
        }
        if (!valid) {
            continue;
        }
        // More than a quick reject: a triangle that projects to a single point has all three edge
        // values at 0 for every position and would pass the sign test below. This check limits it
        // to that point.
        if (px < std::min({w[0].x, w[1].x, w[2].x}) || py < std::min({w[0].y, w[1].y, w[2].y}) ||
            px > std::max({w[0].x, w[1].x, w[2].x}) || py > std::max({w[0].y, w[1].y, w[2].y})) {
            continue;
        }
        auto edge = [&](const double2& p, const double2& q) {
            return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
        };
        const double e0 = edge(w[0], w[1]), e1 = edge(w[1], w[2]), e2 = edge(w[2], w[0]);
        // The position is inside when the three edge values agree in sign, whichever way the
        // triangle winds. Zero fits both cases, so a position on an edge counts as a hit.
        if (!(e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) && !(e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0)) {
            continue;
        }
        if (hitPoint) {
            const double3& p0 = vertices[indices[size_t(k) * 3]];
            const double3& p1 = vertices[indices[size_t(k) * 3 + 1]];
            const double3& p2 = vertices[indices[size_t(k) * 3 + 2]];
            double3 N = cross(p1 - p0, p2 - p0);
            const double l = length(N);
            // A triangle without area keeps a zero normal instead of dividing by zero; nd is then
            // 0 and the caller's point stays as it was.
            N = l > 0.0 ? N / l : N;
            const double3 D = ray.relativeFar - ray.relativeNear;
            const double nd = dot(N, D);
            // Along the plane there is no single point: the caller's point stays.
            if (std::abs(nd) >= 1e-4) {
                // D is not normalised, so t runs from 0 at the near point to 1 at the far one. For
                // the plane z = 0 with the camera at the origin, near z 10 and far z -10, t = -10
                // / -20 = 0.5 and the hit lies at z = 10 - 10 = 0.
                const double t = dot(N, p0 - ray.cameraPosition - ray.relativeNear) / nd;
                *hitPoint = ray.cameraPosition + ray.relativeNear + t * D;
            }
        }
        return k;
    }
    return -1;
}

bool FeatureMesh::triangulate(uint8_t plane) {
    return triangulateFeature(feature, plane);
}

bool triangulateFeature(Feature& feature, uint8_t plane) {
    // The old triangles go before the checks, so a failed call leaves none behind. The checks also
    // guarantee a first vertex, whose address is taken below.
    feature.indices.clear();
    if (feature.vertices.empty() || feature.outerRingCount() == 0 || !feature.segmentsInBounds()) {
        return false;
    }
    Triangulation t;
    t.plane = plane;
    bool any = false;
    const auto& segments = feature.segments;
    for (size_t r = 0; r < segments.size(); ++r) {
        if (segments[r].parent != -1) {
            continue;
        }
        t.contours.clear();
        // The outer ring goes in first, followed by the rings that name it as parent. The contours
        // are offsets into the feature's whole vertex array, so the resulting indices are appended
        // without a shift.
        t.contours.push_back({uint64_t(segments[r].offset), uint64_t(segments[r].count)});
        for (const auto& hole : segments) {
            if (hole.parent == int32_t(r)) {
                t.contours.push_back({uint64_t(hole.offset), uint64_t(hole.count)});
            }
        }
        t.indices.clear();
        // A ring that fails to triangulate is passed over and the others still contribute; one
        // success is enough for a true result.
        if (triangulatePolygon(t, &feature.vertices[0].x, feature.vertices.size(), 3) && !t.indices.empty()) {
            feature.indices.insert(feature.indices.end(), t.indices.begin(), t.indices.end());
            any = true;
        }
    }
    return any;
}

void FeatureMesh::updateBounds(uint32_t& ownerFlags) {
    if (!(ownerFlags & OWNER_CHANGED)) {
        return;
    }
    ownerFlags &= ~OWNER_CHANGED;
    if (feature.vertices.size() <= 2) {
        return;
    }
    if (flags & FILLED) {
        triangulate(0);
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Starting from inverted infinities lets the first vertex set both limits. Vertices no
    // triangle uses do not count towards the box.
    double3 lo{inf}, hi{-inf};
    bool any = false;
    for (uint32_t i : feature.indices) {
        if (i < feature.vertices.size()) {
            lo = min(lo, feature.vertices[i]);
            hi = max(hi, feature.vertices[i]);
            any = true;
        }
    }
    if (!any) {
        boundsCenter = double3(0.0);
        boundsHalfExtent = double3(-inf);
        return;
    }
    boundsCenter = (lo + hi) * 0.5;
    boundsHalfExtent = (hi - lo) * 0.5;
}

mat4 FeatureMesh::boundsBox(double floor) const {
    mat4 box;
    for (int i = 0; i < 3; ++i) {
        // The floor gives a flat shape some thickness for the ray test: a height of 0 becomes 0.01
        // in pickOwner(). It also turns the negative infinite extents of an empty mesh into a
        // small finite box.
        box[i][i] = std::max(boundsHalfExtent[i], floor);
    }
    box[3] = double4(boundsCenter, 1.0);
    return box;
}

int FeatureMesh::pickOwner(const PickContext* context, uint32_t ownerFlags, double3* hitPoint) const {
    if ((ownerFlags & OWNER_CHANGED) || !(flags & 0xF)) {
        return -1;
    }
    const mat4 box = boundsBox(0.01);
    return pick(context, hitPoint, 0, std::numeric_limits<int>::max(), &box);
}

// Projected points are tested one after another, so the walk stops at the first touch. A single
// point can count only by lying inside.
bool polylineTouchesRect(const double3* points, size_t count, const mat4& m, double xMin, double xMax, double yMin,
                         double yMax) {
    auto project = [&](const double3& p) {
        const double4 q = m * double4(p, 1.0);
        return double2(q.x / q.w, q.y / q.w);
    };
    // Each bit marks one side the point lies beyond; 0 means inside or on the border.
    auto outcode = [&](const double2& p) {
        return (p.x < xMin ? 1 : 0) | (p.x > xMax ? 2 : 0) | (p.y < yMin ? 4 : 0) | (p.y > yMax ? 8 : 0);
    };
    const double2 corners[4] = {{xMin, yMin}, {xMax, yMin}, {xMax, yMax}, {xMin, yMax}};
    auto crosses = [&](const double2& a, const double2& b) {
        const int ca = outcode(a);
        const int cb = outcode(b);
        if (ca & cb) {
            return false; // both beyond the same side
        }
        // Otherwise the segment's line must separate some of the corners.
        int positive = 0, negative = 0;
        for (const double2& c : corners) {
            // The sign tells on which side of the line a corner lies. For a rectangle from 0 to
            // 10, the segment (-5, 5) to (15, 5) gives -100 at (0, 0) and +100 at (10, 10), so it
            // crosses. From (-5, 8) to (2, 15) the four values are negative: it passes outside the
            // corner (0, 10). A zero counts for both signs, so touching a corner is enough.
            const double s = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            positive += s >= 0.0;
            negative += s <= 0.0;
        }
        return positive > 0 && negative > 0;
    };
    if (count == 0) {
        return false;
    }
    double2 previous = project(points[0]);
    if (outcode(previous) == 0) {
        return true;
    }
    const double2 first = previous;
    for (size_t i = 1; i < count; ++i) {
        const double2 p = project(points[i]);
        if (outcode(p) == 0 || crosses(previous, p)) {
            return true;
        }
        previous = p;
    }
    return count >= 3 && crosses(previous, first);
}

} // namespace Tulm::Impl
