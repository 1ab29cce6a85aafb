/*
 * Holds polygon, line or point geometry as vertices with segment ranges and answers picking,
 * containment and snapping questions about it. Edits that reshape it set CHANGED, and `refresh`
 * then rebuilds triangles, box and centroid in one go. `position` refreshes by itself, but const
 * queries such as `pick`, `isVisible` and `contains` use what the last refresh left, so after such
 * an edit `refresh` has to run before them. Edges are numbered through the segments in order, and
 * edge picking, guides and constraints all resolve these numbers through `segmentIndices`.
 */
#include "Tulm/Plan/Shape.h"

#include "Tulm/Draw/FeatureMesh.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/Plan/Lines.h"
#include "Tulm/Plan/SnapGeometry.h"
#include "Tulm/Plan/detail/Projection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tulm::Plan {

using filament::math::double2;
using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;
using Segment = Tulm::Impl::Feature::Segment;
namespace FeatureType = Tulm::Impl::FeatureType;
namespace SegmentType = Tulm::Impl::SegmentType;

namespace {

// A ring has as many edges as vertices and a polyline one fewer: 4 vertices give 4 or 3. A ring of
// two counts its single edge once; fewer than two vertices or another segment type give none.
int edgesOf(const Segment& s) {
    if (s.type & SegmentType::Ring) {
        return s.count < 2 ? 0 : (s.count == 2 ? 1 : s.count);
    }
    if (s.type & SegmentType::Polyline) {
        return s.count < 2 ? 0 : s.count - 1;
    }
    return 0;
}

// Depth through the window matrix, growing away from the camera.
double depthOf(const double3& window) {
    return -window.z;
}

// Drops one axis so the inside test can work in two dimensions; the point and the triangles have
// to be projected with the same `plane`.
double2 inPlane(const double3& p, int plane) {
    if (plane == 1) {
        return {p.x, p.y};
    }
    if (plane == 0) {
        return {p.x, -p.z};
    }
    return {p.y, -p.z};
}

// Twice the signed area of the triangle a, b, p, so the sign tells the side of a-b: (0, 0), (4, 0)
// and (1, 1) give 4.
double cross2(const double2& a, const double2& b, const double2& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

} // namespace

Shape::Shape() : Object(KIND_SHAPE | CHANGED) {
    feature.featureType = FeatureType::Polygons;
}

void Shape::assign(const Object& source) {
    if (const Shape* shape = source.asShape()) {
        assign(*shape);
    }
}

void Shape::assign(const Shape& source) {
    if (&source == this) {
        return;
    }
    // Takes over the geometry together with the box and centroid derived from it; flags and
    // elevation stay this shape's own.
    center = source.center;
    halfExtents = source.halfExtents;
    feature.vertices = source.feature.vertices;
    feature.indices = source.feature.indices;
    feature.segments = source.feature.segments;
    feature.featureType = source.feature.featureType;
    centroid = source.centroid;
    links = source.links;
}

void Shape::translate(const double3& delta) {
    for (double3& v : feature.vertices) {
        v += delta;
    }
    // A shift keeps the triangles valid, so box centre and centroid are moved along and no rebuild
    // is asked for.
    center += delta;
    centroid += delta;
}

void Shape::transform(const mat4& matrix) {
    for (double3& v : feature.vertices) {
        v = detail::through(matrix, v);
    }
    flags |= CHANGED;
}

void Shape::forEachVertex(const VertexFunction& function) {
    for (int i = 0; i < int(feature.vertices.size()); ++i) {
        int index = i;
        function(feature.vertices[size_t(i)], index);
    }
    flags |= CHANGED;
}

void Shape::setPosition(const double3& p) {
    // `position` refreshes first, so the shift is measured from the current centroid.
    translate(p - position());
}

bool Shape::setElevation(double value) {
    if (value == elevation) {
        return false;
    }
    elevation = value;
    for (double3& v : feature.vertices) {
        v.y = value;
    }
    flags |= CHANGED;
    return true;
}

const double3& Shape::position() {
    refresh();
    return centroid;
}

int Shape::edgeCount() const {
    int n = 0;
    for (const Segment& s : feature.segments) {
        n += edgesOf(s);
    }
    return n;
}

// Edge numbers run on through the segments, each using up its own count. With a ring of 4 at
// offset 0 and a polyline of 3 at offset 4, edge 3 joins vertices 3 and 0, and edge 5 becomes edge
// 1 of the polyline, joining 5 and 6.
bool Shape::segmentIndices(int edge, int& first, int& second) const {
    if (edge < 0) {
        return false;
    }
    for (const Segment& s : feature.segments) {
        const int edges = edgesOf(s);
        if (edge < edges) {
            const int a = s.offset + edge;
            const int b = edge + 1 < s.count ? a + 1 : s.offset;
            if (a < 0 || b < 0 || size_t(std::max(a, b)) >= feature.vertices.size()) {
                return false;
            }
            first = a;
            second = b;
            return true;
        }
        edge -= edges;
    }
    return false;
}

bool Shape::segmentPoints(int edge, double3& first, double3& second) const {
    int a = 0, b = 0;
    if (!segmentIndices(edge, a, b)) {
        return false;
    }
    first = feature.vertices[size_t(a)];
    second = feature.vertices[size_t(b)];
    return true;
}

std::pair<double3, double3> Shape::segment(int edge) const {
    double3 a(0.0), b(0.0);
    if (!segmentPoints(edge, a, b)) {
        return {double3(0.0), double3(0.0)};
    }
    return {a, b};
}

int Shape::pickVertex(const PickContext* pick, double3* out, int first, int end, double radius) const {
    return (feature.featureType & FeatureType::Mask) ? pickFeatureVertex(pick, out, first, end, radius) : -1;
}

int Shape::pickSegment(const PickContext* pick, double3* out, int first, int end, double radius) const {
    return (feature.featureType & FeatureType::Mask) ? pickFeatureSegment(pick, out, first, end, radius) : -1;
}

int Shape::pickFeatureVertex(const PickContext* pick, double3* out, int first, int end, double radius) const {
    const int n = vertexCount();
    if (!pick) {
        return -1;
    }
    first = std::max(first, 0);
    if (first >= end || first >= n) {
        return -1;
    }
    end = std::min(end, n);
    const PickRay& ray = pick->ray();
    const double r = ray.pixelScale * radius;
    double bestDistance = r * r;
    double bestDepth = DBL_MAX;
    int best = -1;
    for (int i = first; i < end; ++i) {
        const double3 p = detail::pixels(ray, feature.vertices[size_t(i)]);
        const double dx = p.x - ray.x, dy = p.y - ray.y;
        const double d = dx * dx + dy * dy;
        const double z = depthOf(p);
        // A later vertex must beat the best so far in both pixel distance and depth; ties keep the
        // earlier one.
        if (d < r * r && d < bestDistance && z < bestDepth) {
            best = i;
            bestDistance = d;
            bestDepth = z;
        }
    }
    if (best >= 0 && out) {
        *out = feature.vertices[size_t(best)];
    }
    return best;
}

int Shape::pickFeatureSegment(const PickContext* pick, double3* out, int first, int end, double radius) const {
    const int edges = edgeCount();
    if (!pick || first >= end || first >= edges) {
        return -1;
    }
    first = std::max(first, 0);
    end = std::min(end, edges);
    const PickRay& ray = pick->ray();
    const double2 pointer(ray.x, ray.y);
    const double r = ray.pixelScale * radius;
    double bestDistance = r * r;
    double bestDepth = DBL_MAX;
    int best = -1;
    for (int e = first; e < end; ++e) {
        double3 a, b;
        if (!segmentPoints(e, a, b)) {
            continue;
        }
        const double3 pa = detail::pixels(ray, a);
        const double3 pb = detail::pixels(ray, b);
        const double2 ab = pb.xy - pa.xy;
        const double l = dot(ab, ab);
        if (l < 1e-4) {
            continue; // shorter than a hundredth of a pixel on screen
        }
        // Where the pointer projects onto the edge on screen, 0 at pa and 1 at pb. Only values
        // strictly between count, so an edge isn't hit beyond its ends.
        const double t = dot(pointer - pa.xy, ab) / l;
        const double2 q = pa.xy + ab * t - pointer;
        const double d = dot(q, q);
        const double z = depthOf(pa) + (depthOf(pb) - depthOf(pa)) * t;
        if (t > 0.0 && t < 1.0 && d < r * r && d < bestDistance && z < bestDepth) {
            best = e;
            bestDistance = d;
            bestDepth = z;
        }
    }
    if (best >= 0 && out) {
        double3 a, b;
        segmentPoints(best, a, b);
        double3 nearest;
        // The ray's near and far points are camera-relative, so the edge is moved into that space
        // and the result moved back.
        closestPointOnLine(a - ray.cameraPosition, b - ray.cameraPosition, ray.relativeNear, ray.relativeFar, nearest);
        *out = nearest + ray.cameraPosition;
    }
    return best;
}

int Shape::pick(const PickContext* pick, double3* out, int first, int end, double radius) const {
    const uint32_t type = feature.featureType;
    if (type & FeatureType::Polygons) {
        mat4 box;
        if (halfExtents.x != 0.0 || halfExtents.y != 0.0 || halfExtents.z != 0.0) {
            // A flat shape has a zero extent, which would make the scaling singular. With 0.01 as
            // the least value, (5, 0, 3) scales by (5, 0.01, 3).
            const double3 scale = max(abs(halfExtents), double3(0.01));
            box = mat4::translation(center) * mat4::scaling(scale);
        }
        return Tulm::Impl::pickFeatureTriangles(feature, pick, out, first, end, &box);
    }
    if (type & FeatureType::Lines) {
        return pickFeatureSegment(pick, out, first, end, radius);
    }
    if (type & FeatureType::Mask) {
        return pickFeatureVertex(pick, out, first, end, radius);
    }
    return -1;
}

bool Shape::isVisible(const Impl::Frustum& frustum) const {
    return frustum.intersectsBox(center, halfExtents);
}

bool Shape::intersectsRect(const double3& c0, const double3& c1, const mat4& toPixels) const {
    const int n = vertexCount();
    const float x0 = float(c0.x), y0 = float(c0.y), x1 = float(c1.x), y1 = float(c1.y);
    float px = 0.0f, py = 0.0f, fx = 0.0f, fy = 0.0f;
    int previous = 0, firstCode = 0;
    for (int i = 0; i < n; ++i) {
        const double3 p = detail::through(toPixels, feature.vertices[size_t(i)]);
        const float x = float(p.x), y = float(p.y);
        const int code = detail::outcode(x, y, x0, y0, x1, y1);
        if (i == 0) {
            fx = x;
            fy = y;
            firstCode = code;
        } else {
            // A code of 0 means the vertex lies in the rectangle. On the second pass `previous`
            // holds the first vertex's code, so that vertex is covered here too.
            if (code == 0 || previous == 0) {
                return true;
            }
            // Ends with a shared bit lie beyond the same side, so their edge can't reach the
            // rectangle; only the rest need the corner test.
            if ((code & previous) == 0 && detail::splitsCorners(px, py, x, y, x0, y0, x1, y1)) {
                return true;
            }
        }
        px = x;
        py = y;
        previous = code;
    }
    // The loop leaves out the edge from the last vertex back to the first; it is tested here once
    // there are three vertices.
    if (n < 3 || (previous & firstCode)) {
        return false;
    }
    return detail::splitsCorners(px, py, fx, fy, x0, y0, x1, y1);
}

bool Shape::contains(const double3& point, int plane) const {
    if (!(feature.featureType & FeatureType::Polygons)) {
        return false;
    }
    return containsPoint2D(inPlane(point, plane), plane);
}

bool Shape::containsPoint2D(const double2& p, int plane) const {
    const std::vector<uint32_t>& indices = feature.indices;
    if (indices.size() < 3) {
        return false;
    }
    const size_t n = feature.vertices.size();
    for (size_t k = 0; k + 2 < indices.size(); k += 3) {
        if (indices[k] >= n || indices[k + 1] >= n || indices[k + 2] >= n) {
            continue;
        }
        const double2 a = inPlane(feature.vertices[indices[k]], plane);
        const double2 b = inPlane(feature.vertices[indices[k + 1]], plane);
        const double2 c = inPlane(feature.vertices[indices[k + 2]], plane);
        // A cheap box test before the cross products. It also rules out points further along a
        // triangle that has collapsed to a line, where all three products would be 0.
        if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x}) || p.y < std::min({a.y, b.y, c.y}) ||
            p.y > std::max({a.y, b.y, c.y})) {
            continue;
        }
        // Either winding: which one the triangulation gives depends on the plane.
        const double e0 = cross2(a, b, p), e1 = cross2(b, c, p), e2 = cross2(c, a, p);
        if ((e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0)) {
            return true;
        }
    }
    return false;
}

void Shape::clear() {
    center = double3(0.0);
    halfExtents = double3(0.0);
    feature.vertices.clear();
    feature.indices.clear();
    feature.segments.clear();
    links.clear();
    centroid = double3(0.0);
    flags = kind() | CHANGED;
}

void Shape::refresh() {
    if (!(flags & CHANGED)) {
        return;
    }
    flags &= ~CHANGED;
    centroid = double3(0.0);
    const std::vector<double3>& v = feature.vertices;
    double3 lo(DBL_MAX), hi(-DBL_MAX);
    bool any = false;
    if ((feature.featureType & FeatureType::Polygons) && v.size() > 2) {
        Tulm::Impl::triangulateFeature(feature, 0);
        const std::vector<uint32_t>& idx = feature.indices;
        double3 sum(0.0);
        double total = 0.0;
        for (size_t k = 0; k + 2 < idx.size(); k += 3) {
            const double3& a = v[idx[k]];
            const double3& b = v[idx[k + 1]];
            const double3& c = v[idx[k + 2]];
            // The differences are taken in double and only then narrowed, which keeps precision
            // far from the origin. The area has no sign, so winding doesn't matter.
            const float area = 0.5f * length(cross(float3(b - a), float3(c - b)));
            // Weights each triangle's corner sum by its area and leaves the division by 3 to the
            // end. Triangles centred at x = 1 and x = 5 with areas 1 and 3 give 48 / 12 = 4.
            sum += (a + b + c) * double(area);
            total += double(area);
            lo = min(lo, min(a, min(b, c)));
            hi = max(hi, max(a, max(b, c)));
            any = true;
        }
        // No triangles or no area: a zero centroid rather than a division by zero.
        if (total > 0.0) {
            centroid = sum / (3.0 * total);
        }
    } else if (!v.empty()) {
        double3 sum(0.0);
        for (const double3& p : v) {
            sum += p;
            lo = min(lo, p);
            hi = max(hi, p);
        }
        centroid = sum / double(float(v.size()));
        any = true;
    }
    // Without this the starting values of lo and hi, the largest doubles, would end up in the box.
    if (!any) {
        center = double3(0.0);
        halfExtents = double3(0.0);
        return;
    }
    center = (lo + hi) * 0.5;
    halfExtents = (hi - lo) * 0.5;
}

void Shape::vertexGuides(int vertex, SnapGeometry& geometry) const {
    geometry.lines.clear();
    geometry.crossings.clear();
    const int n = vertexCount();
    if (n == 0) {
        return;
    }
    for (int k = -2; k <= 1; ++k) {
        // Picks the two edges before the vertex and the two after it. The remainder is taken twice
        // because C++ keeps the sign: vertex 0 of 4 with k = -2 gives -2, then 2.
        const int edge = ((vertex + k) % n + n) % n;
        double3 p, q;
        // An open polyline has no edge past its last vertex: that guide is left out.
        if (!segmentPoints(edge, p, q)) {
            continue;
        }
        const double3 d = p - q;
        const double l = length(d);
        if (!(l > 0.0)) {
            continue;
        }
        geometry.lines.push_back({p, p + d / l});
    }
    const int lines = int(geometry.lines.size());
    for (int i = 0; i < lines; ++i) {
        for (int j = i + 1; j < lines; ++j) {
            const SnapGeometry::Line& a = geometry.lines[size_t(i)];
            const SnapGeometry::Line& b = geometry.lines[size_t(j)];
            double3 point;
            closestPointOnLine(a.a, a.b, b.a, b.b, point);
            // i and j are indices into `lines`, by which `drawSnapGuides` finds the two guides of
            // a snapped crossing.
            geometry.crossings.push_back({point, i, j});
        }
    }
}

bool Shape::segmentConstraint(const PickContext& pick, int edge, double3& out, double3* outAxis, int lines,
                              double radius) const {
    double3 p, q;
    if (vertexCount() == 0 || !segmentPoints(edge, p, q)) {
        return false;
    }
    const double3 m = (p + q) * 0.5;
    // The line runs through the edge's middle at a right angle in the horizontal plane, so an edge
    // along x gets a line along z.
    return constrainToLines(pick, m, m + turnAboutVertical(q - p, M_PI / 2.0), out, outAxis, nullptr, lines, radius);
}

bool Shape::rayToSegment(const PickContext& pick, int edge, double3& out, double3* outAxis, int lines,
                         double radius) const {
    // A lone vertex has no edge to extend, so a line along x stands in.
    if (vertexCount() == 1) {
        const double3& o = feature.vertices[0];
        return constrainToLines(pick, o, o + double3(1.0, 0.0, 0.0), out, outAxis, nullptr, lines, radius);
    }
    double3 p, q;
    if (!segmentPoints(edge, p, q)) {
        return false;
    }
    // Extends the edge through its second end: p = (0, 0, 0) and q = (2, 0, 0) give the line
    // through (2, 0, 0) and (4, 0, 0).
    return constrainToLines(pick, q, q + (q - p), out, outAxis, nullptr, lines, radius);
}

} // namespace Tulm::Plan
