/*
 * Finds which sphere, capsule, rectangle or triangle mesh a segment hits. Shapes are stored
 * untransformed beside a transform each, and a shape's id indexes both lists. Adding or moving a
 * shape sets `dirty`; the next `pick` then has `prepare` rebuild the transformed copies, and
 * `test` runs on those copies alone. Each rebuild starts from the stored originals, so transforms
 * don't pile up.
 */
#include "Tulm/Draw/ShapeSet.h"

#include "Tulm/Draw/ClosestPoints.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// Serves both as slack at the segment's ends and as the limit below which a divisor counts as
// zero. A t of 1.0005 still passes, 1.002 doesn't.
constexpr double kMargin = 1.0 / 1024.0;

double3 transformPoint(const mat4& m, const double3& p) {
    const double4 q = m * double4(p, 1.0);
    // With w at zero the division is skipped and the coordinates are returned as they are.
    return q.w != 0.0 ? q.xyz / q.w : q.xyz;
}

// A zero vector stays zero instead of becoming NaN. A rectangle with parallel half axes thus gets
// a zero normal, and `test` reports it as missed.
double3 unit(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : double3(0.0);
}

bool withinSegment(double t) {
    return t > -kMargin && t < 1.0 + kMargin;
}

// Segment a-b against triangle p0 p1 p2, either winding.
bool segmentTriangle(const double3& p0, const double3& p1, const double3& p2, const double3& a, const double3& b,
                     double3& point) {
    const double3 N = cross(p1 - p0, p2 - p0);
    // N needs no unit length, as its length cancels out of t. A k near zero means the segment runs
    // along the plane, which counts as a miss.
    const double k = dot(b - a, N);
    if (std::abs(k) < kMargin) {
        return false;
    }
    const double t = dot(p0 - a, N) / k;
    if (!withinSegment(t)) {
        return false;
    }
    const double3 P = a + (b - a) * t;
    // P is inside when it lies on the inner side of all three edges. N comes from the same vertex
    // order as the edges, so reversing the winding flips both and the signs hold. A point exactly
    // on an edge gives 0 and counts as inside.
    if (dot(N, cross(p1 - p0, P - p0)) < 0.0 || dot(N, cross(p2 - p1, P - p1)) < 0.0 ||
        dot(N, cross(p0 - p2, P - p2)) < 0.0) {
        return false;
    }
    point = P;
    return true;
}

} // namespace

int ShapeSet::append(Shape shape) {
    // The id is the index the shape is about to take. Both lists must grow together, since
    // `prepare` looks up the transform by id.
    shape.id = int16_t(shapes.size());
    shapes.push_back(shape);
    transforms.push_back(Transform{});
    dirty = 1;
    return shape.id;
}

int ShapeSet::addSphere(const double3& centre, int priority, double radius) {
    Shape s;
    s.kind = SPHERE;
    s.a = centre;
    // Kept squared so that `test` can compare squared distances without a root.
    s.radiusSquared = radius * radius;
    s.priority = priority;
    return append(s);
}

int ShapeSet::addCapsule(const double3& from, const double3& to, int priority, double radius) {
    Shape s;
    s.kind = CAPSULE;
    s.a = from;
    s.b = to;
    s.radiusSquared = radius * radius;
    s.priority = priority;
    return append(s);
}

int ShapeSet::addRect(const double3& centre, const double3& u, const double3& v, int priority) {
    Shape s;
    s.kind = RECTANGLE;
    s.a = centre;
    s.b = u;
    s.c = v;
    s.n = unit(cross(u, v));
    s.priority = priority;
    return append(s);
}

uint16_t ShapeSet::addVertexList(std::vector<double3> vertices) {
    vertexLists.push_back(std::move(vertices));
    return uint16_t(vertexLists.size() - 1);
}

uint16_t ShapeSet::addIndexList(std::vector<uint16_t> indices) {
    indexLists.push_back(std::move(indices));
    return uint16_t(indexLists.size() - 1);
}

// Selector 0x0006000300010002 means vertex list 2, index list 1, first index 3 and count 6. If
// that index list holds only 8 entries, the count is cut to 5, and `testMesh` reads one whole
// triangle from them.
int ShapeSet::addMesh(uint64_t selector, uint32_t range, int priority) {
    MeshRef m;
    m.vertexList = uint16_t(selector & 0xFFFF);
    m.indexList = uint16_t((selector >> 16) & 0xFFFF);
    // An empty vertex list is refused too, because the last vertex is worked out as the size minus
    // 1.
    if (m.vertexList >= vertexLists.size() || m.indexList >= indexLists.size() || vertexLists[m.vertexList].empty()) {
        return -1;
    }
    const std::vector<uint16_t>& indices = indexLists[m.indexList];
    // Limited to the list's size so that the subtraction below can't wrap.
    m.firstIndex = std::min<uint64_t>((selector >> 32) & 0xFFFF, indices.size());
    const uint64_t count = (selector >> 48) & 0xFFFF;
    m.indexCount = count ? std::min<uint64_t>(count, indices.size() - m.firstIndex) : indices.size() - m.firstIndex;
    const size_t vertexCount = vertexLists[m.vertexList].size();
    m.firstVertex = uint16_t(range & 0xFFFF);
    const uint32_t last = (range >> 16) & 0xFFFF;
    m.lastVertex = uint16_t(last ? std::min<size_t>(last, vertexCount - 1) : vertexCount - 1);
    // A reversed range would make the buffer size below meaningless.
    if (m.firstVertex > m.lastVertex) {
        return -1;
    }
    // Each mesh has its own output buffer, so meshes sharing a vertex list can stand under
    // different transforms.
    m.transformed = uint32_t(transformedVertices.size());
    transformedVertices.emplace_back(size_t(m.lastVertex - m.firstVertex) + 1, double3(0.0));
    Shape s;
    s.kind = MESH;
    s.mesh = m;
    s.priority = priority;
    return append(s);
}

// `scale` affects only the radii of spheres and capsules; positions, axes and mesh vertices follow
// `matrix`. The caller has to pass two values that agree.
void ShapeSet::setTransform(int id, const mat4& matrix, double scale) {
    if (id < 0 || size_t(id) >= transforms.size()) {
        return;
    }
    transforms[size_t(id)] = Transform{matrix, scale};
    dirty = 1;
}

void ShapeSet::prepare() {
    prepared = shapes;
    if (priorityMode == 1) {
        std::stable_sort(prepared.begin(), prepared.end(), [](const Shape& x, const Shape& y) {
            // Only the low 16 bits count, read as signed: 70000 sorts as 4464, while -1 stays -1.
            const int16_t px = int16_t(x.priority & 0xFFFF);
            const int16_t py = int16_t(y.priority & 0xFFFF);
            return px != py ? px > py : x.id < y.id;
        });
    }
    for (Shape& s : prepared) {
        // Looked up by id, not by position, because the sort may have moved the shape.
        const Transform& t = transforms[size_t(s.id)];
        const mat4& M = t.matrix;
        switch (s.kind) {
        case SPHERE:
            s.a = transformPoint(M, s.a);
            // The radius is stored squared, so the scale is squared as well: radius 2 at scale 3
            // gives 4 * 9 = 36, which is 6 squared.
            s.radiusSquared *= t.scale * t.scale;
            break;
        case CAPSULE:
            s.a = transformPoint(M, s.a);
            s.b = transformPoint(M, s.b);
            s.radiusSquared *= t.scale * t.scale;
            break;
        case RECTANGLE: {
            const double3 c = transformPoint(M, s.a);
            // Transforming the axis's end point and subtracting the new centre removes the
            // translation. Both axes need the old centre, so `s.a` is replaced only after them.
            s.b = transformPoint(M, s.a + s.b) - c;
            s.c = transformPoint(M, s.a + s.c) - c;
            s.a = c;
            // Recomputed from the new axes, since a matrix with uneven scale wouldn't keep a
            // transformed normal perpendicular.
            s.n = unit(cross(s.b, s.c));
            break;
        }
        case MESH: {
            const std::vector<double3>& source = vertexLists[s.mesh.vertexList];
            std::vector<double3>& out = transformedVertices[s.mesh.transformed];
            for (size_t i = s.mesh.firstVertex; i <= s.mesh.lastVertex; ++i) {
                // The buffer starts at the mesh's first vertex, so source vertex 10 of a range
                // from 10 goes to slot 0.
                out[i - s.mesh.firstVertex] = transformPoint(M, source[i]);
            }
            break;
        }
        default:
            break;
        }
    }
    dirty = 0;
}

bool ShapeSet::testMesh(const Shape& s, const double3& a, const double3& b, double3& point, double& distance) const {
    const MeshRef& m = s.mesh;
    if (m.indexCount < 3) {
        return false;
    }
    const uint16_t* idx = indexLists[m.indexList].data() + m.firstIndex;
    const std::vector<double3>& v = transformedVertices[m.transformed];
    bool hit = false;
    double best = 0.0;
    for (uint64_t k = 0; k + 2 < m.indexCount; k += 3) {
        // Indices count from the start of the vertex list and are shifted to the buffer: with
        // first vertex 10, index 12 becomes 2 and index 8 becomes 4294967294.
        const uint32_t i0 = idx[k] - uint32_t(m.firstVertex);
        const uint32_t i1 = idx[k + 1] - uint32_t(m.firstVertex);
        const uint32_t i2 = idx[k + 2] - uint32_t(m.firstVertex);
        // An index outside the transformed range (below the first vertex wraps) names no vertex: skip it.
        if (i0 >= v.size() || i1 >= v.size() || i2 >= v.size()) {
            continue;
        }
        double3 P;
        if (segmentTriangle(v[i0], v[i1], v[i2], a, b, P)) {
            const double d = length(P - a);
            if (!hit || d < best) {
                hit = true;
                best = d;
                point = P;
            }
        }
    }
    // Stays 0 when nothing was hit, so it means something only together with a true result.
    distance = best;
    return hit;
}

bool ShapeSet::test(const Shape& s, const double3& a, const double3& b, double3& point, double& distance) const {
    switch (s.kind) {
    case SPHERE: {
        const double3 ab = b - a;
        const double L = dot(ab, ab);
        double3 P = a;
        // A segment too short to give a direction is tested as the single point a.
        if (L >= kMargin) {
            const double t = dot(s.a - a, ab) / L;
            // P is the point of the line nearest the centre, not where it enters the sphere. From
            // (0, 0, 0) to (10, 0, 0) with centre (4, 1, 0), t is 0.4 and P is (4, 0, 0); the
            // squared gap of 1 is a hit for radius 2.
            P = a + ab * t;
        }
        point = P;
        distance = length(P - a);
        const double3 off = P - s.a;
        return dot(off, off) < s.radiusSquared;
    }
    case CAPSULE: {
        double3 onAxis, onRay;
        const int r = Impl::closestPointsSegmentSegment(s.a, s.b, a, b, &onAxis, nullptr, &onRay, nullptr);
        // The reported point lies on the capsule's axis, while the distance is measured to the
        // nearest point on the ray.
        point = onAxis;
        distance = length(onRay - a);
        const double3 off = onAxis - onRay;
        return r == 1 && dot(off, off) < s.radiusSquared;
    }
    case RECTANGLE: {
        const double k = dot(b - a, s.n);
        if (std::abs(k) < kMargin) {
            return false;
        }
        const double t = dot(s.a - a, s.n) / k;
        const double3 P = a + (b - a) * t;
        // Written before the range checks, so a pick by id gets the plane point even when the
        // rectangle is missed.
        point = P;
        distance = length(P - a);
        if (!withinSegment(t)) {
            return false;
        }
        // Outside when the projection of w on a half axis is longer than that axis.
        const double3 w = P - s.a;
        for (const double3& e : {s.b, s.c}) {
            const double we = dot(w, e);
            const double ee = dot(e, e);
            // Compares squares to avoid a root and a sign test. For a half axis (2, 0, 0), w = (3,
            // 0, 0) gives 16 < 36 and is outside, while w = (1, 0, 0) gives 16 against 4 and is
            // inside.
            if (ee * ee < we * we) {
                return false;
            }
        }
        return true;
    }
    case MESH:
        return testMesh(s, a, b, point, distance);
    default:
        return false;
    }
}

int ShapeSet::pick(const double3& a, const double3& b, double3* hitPoint, int id) {
    if (dirty) {
        prepare();
    }
    double3 point{0.0};
    double distance = 0.0;
    if (id != -1) {
        for (const Shape& s : prepared) {
            if (s.id == id) {
                // Starts from the caller's point, so a test that finds none hands it back
                // unchanged.
                point = hitPoint ? *hitPoint : point;
                test(s, a, b, point, distance);
                if (hitPoint) {
                    *hitPoint = point;
                }
                return id;
            }
        }
        return -1;
    }
    if (priorityMode == 1) {
        // The copies are already sorted, so the first hit wins whatever its distance.
        for (const Shape& s : prepared) {
            if (test(s, a, b, point, distance)) {
                if (hitPoint) {
                    *hitPoint = point;
                }
                return s.id;
            }
        }
        return -1;
    }
    int best = -1;
    double bestDistance = 0.0;
    double3 bestPoint{0.0};
    for (const Shape& s : prepared) {
        // The strict comparison leaves a tie with the shape tested earlier.
        if (test(s, a, b, point, distance) && (best < 0 || distance < bestDistance)) {
            best = s.id;
            bestDistance = distance;
            // Saved apart from `point`, which later tests may overwrite even when they miss.
            bestPoint = point;
        }
    }
    if (best >= 0 && hitPoint) {
        *hitPoint = bestPoint;
    }
    return best;
}

} // namespace Tulm
