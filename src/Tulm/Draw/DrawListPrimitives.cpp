/*
 * Turns points, polylines, segments, triangles, boxes, rings and solids into entries in the draw
 * list's point, line and triangle buffers. Drawing calls encode the current style first, because
 * the emit templates read the encoded attributes, and then pass vertices to those templates. An
 * emit template appends the vertices directly when there is nothing to apply; otherwise the buffer
 * prepares them into pieces that are appended one by one. Shapes generated here build their
 * vertices in shared scratch arrays, so one shape has to be emitted before the next is built.
 */
#include "Tulm/Draw/DrawList.h"

#include "Tulm/Draw/Frustum.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Shape/Feature.h"

#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

using Impl = DrawList::Impl;
using Buffer = DrawList::Buffer;

// Expects the caller to have run encodeStyle, since the attributes come from s.encoded and not
// from the current style. V is double3 or float3; both reach the same buffer calls.
template <typename V> void emitPoints(Impl& s, const V* p, size_t n) {
    Buffer& b = s.buffer(DrawList::POINTS);
    filament::MaterialInstance* mi = s.currentInstances().point;
    const DrawList::PointAttributes a = s.encoded.pointAttributes();
    if (!s.prepared()) {
        b.appendPoints(p, n, mi, a);
        return;
    }
    const size_t pieces = b.preparePoints(p, n, s.transform(), s.clip());
    for (size_t k = 0; k < pieces; ++k) {
        const DrawList::Piece& piece = b.pieces.data[k];
        // A piece may come back with no points left, and such a piece is not appended.
        if (piece.pointCount) {
            b.appendPoints(piece.points + piece.firstPoint, piece.pointCount, mi, a);
        }
    }
}

// Needs an encoded style and at least two points, which the callers check. The closed flag travels
// to whichever buffer call handles the whole line.
template <typename V> void emitPolyline(Impl& s, const V* p, size_t n, bool closed) {
    Buffer& b = s.buffer(DrawList::LINES);
    filament::MaterialInstance* mi = s.currentInstances().line;
    const DrawList::LineAttributes a = s.encoded.lineAttributes();
    if (!s.prepared()) {
        b.appendPolyline(p, n, mi, closed, a);
        return;
    }
    const size_t pieces = b.preparePolyline(p, n, s.transform(), s.clip(), closed);
    for (size_t k = 0; k < pieces; ++k) {
        const DrawList::Piece& piece = b.pieces.data[k];
        if (piece.pointCount) {
            // Pieces are appended open. The closing edge was already given to preparePolyline, so
            // closing a piece here would join the two ends of a fragment with a line that is not
            // in the input.
            b.appendPolyline(piece.points + piece.firstPoint, piece.pointCount, mi, false, a);
        }
    }
}

// Draws separate segments, with or without indices: addLines passes on a null index pointer
// without checking it.
template <typename V> void emitSegments(Impl& s, const V* p, size_t n, const uint32_t* indices, size_t indexCount) {
    Buffer& b = s.buffer(DrawList::LINES);
    filament::MaterialInstance* mi = s.currentInstances().line;
    const DrawList::LineAttributes a = s.encoded.lineAttributes();
    if (!s.prepared()) {
        b.appendSegments(p, n, indices, indexCount, mi, a);
        return;
    }
    const size_t pieces = b.prepareSegments(p, n, indices, indexCount, s.transform(), s.clip());
    for (size_t k = 0; k < pieces; ++k) {
        const DrawList::Piece& piece = b.pieces.data[k];
        if (piece.pointCount) {
            // Null indices stay null instead of being offset by firstIndex, so the append call can
            // still tell an unindexed piece from an indexed one.
            b.appendSegments(piece.points + piece.firstPoint, piece.pointCount,
                             piece.indices ? piece.indices + piece.firstIndex : nullptr, piece.indexCount, mi, a);
        }
    }
}

// Unlike the other emit templates this one looks at the transform alone, so an active clip does
// not force the preparation step. Indices are required: the piece's index pointer is offset
// without a null test.
template <typename V> void emitTriangles(Impl& s, const V* p, size_t n, const uint32_t* indices, size_t indexCount) {
    Buffer& b = s.buffer(DrawList::TRIANGLES);
    filament::MaterialInstance* mi = s.currentInstances().triangle;
    const uint32_t fill = s.encoded.fillColor;
    // Triangles are transformed but never clipped.
    if (!s.currentTransform) {
        b.appendTriangles(p, n, indices, indexCount, mi, fill);
        return;
    }
    const size_t pieces = b.prepareTriangles(p, n, indices, indexCount, s.transform());
    for (size_t k = 0; k < pieces; ++k) {
        const DrawList::Piece& piece = b.pieces.data[k];
        if (piece.pointCount) {
            b.appendTriangles(piece.points + piece.firstPoint, piece.pointCount, piece.indices + piece.firstIndex,
                              piece.indexCount, mi, fill);
        }
    }
}

// Draws a feature in the order fill, outline, points, each under its own shape flag. The style is
// encoded once for all three.
template <typename T> void drawShape(DrawList& list, Impl& s, const Tulm::Impl::FeatureT<T, uint32_t>& shape) {
    s.encodeStyle();
    const int32_t flags = s.current.getInt(DrawListStyle::SHAPE_FLAGS);
    const auto* v = shape.vertices.data();
    const size_t n = shape.vertices.size();
    const bool polygon = (shape.featureType & Tulm::Impl::FeatureType::Polygons) != 0;
    // A fill needs the polygon type as well as at least one whole triangle of indices, so a line
    // feature with DRAW_FILL set gets no triangles.
    if ((flags & DrawListStyle::DRAW_FILL) && polygon && shape.indices.size() >= 3 && n >= 3) {
        emitTriangles(s, v, n, shape.indices.data(), shape.indices.size());
    }
    // With segments present, each one is drawn as its own polyline, closed for polygons, and point
    // features get no outline. Without segments the whole vertex list is drawn as one closed loop.
    if (flags & DrawListStyle::DRAW_OUTLINE) {
        if (!shape.segments.empty()) {
            if (!(shape.featureType & Tulm::Impl::FeatureType::Points)) {
                for (const auto& segment : shape.segments) {
                    // A segment reaching past the vertices is skipped, not read.
                    if (segment.count >= 2 && segment.offset >= 0 && size_t(segment.offset) + segment.count <= n) {
                        emitPolyline(s, v + segment.offset, size_t(segment.count), polygon);
                    }
                }
            }
        } else if (n >= 2) {
            emitPolyline(s, v, n, true);
        }
    }
    if ((flags & DrawListStyle::DRAW_POINTS) && n) {
        emitPoints(s, v, n);
    }
}

// v turned about `axis` by `angle` with the unit quaternion built from the axis as given.
double3 rotateAbout(const double3& v, const double3& axis, double angle) {
    // Expands the quaternion product into two cross products. Turning (1,0,0) by 90 degrees about
    // (0,0,1) gives a = (0,0,0.707) and t = (0,1.414,0), so the result is (1,0,0) + (0,1,0) +
    // (-1,0,0) = (0,1,0). The axis must have unit length for the turn to keep the length of v; a
    // zero axis returns v unchanged at a finite angle.
    const double3 a = axis * std::sin(angle * 0.5);
    const double w = std::cos(angle * 0.5);
    const double3 t = 2.0 * cross(a, v);
    return v + w * t + cross(a, t);
}

// Where a ring of n points around `axis` starts, and its step: the aligned second axis of the frame, turned
// half a step for even n so that an edge, not a vertex, faces it.
void ringPoints(const double3& center, const double3& axis, int n, bool flag, double radius, double3* out) {
    const double3 x(1.0, 0.0, 0.0);
    const double3 y = flag ? double3(0.0, 0.0, 1.0) : double3(0.0, 1.0, 0.0);
    const double3 z = flag ? double3(0.0, -1.0, 0.0) : double3(0.0, 0.0, 1.0);
    double3 start;
    double3 target = axis;
    // With -1 and no x slot, alignFrame picks the z slot: z is turned onto the axis and start
    // receives y under the same turn. Only the chosen slot is read, so start may be uninitialised,
    // and target is a copy because the call overwrites it.
    DrawList::alignFrame(x, y, z, nullptr, &start, &target, -1);
    double3 v = radius * start;
    if (n % 2 == 0) {
        // For n = 4 the first two vertices land 45 degrees either side of the start direction,
        // which puts the middle of their edge on it.
        v = rotateAbout(v, axis, -M_PI / n);
    }
    const double step = 2.0 * M_PI / n;
    for (int k = 0; k < n; ++k) {
        out[k] = center + v;
        // Every point is turned from the one before it, so v has to be stored before it is
        // advanced. The ring keeps its radius only if the axis has unit length.
        v = rotateAbout(v, axis, step);
    }
}

// A solid's mesh in the scratch arrays of the current batch's triangles buffer, appended as one set of triangles.
struct SolidMesh {
    SolidMesh(Impl& s, size_t vertices, size_t indices)
        : state(s), points(s.buffer(DrawList::TRIANGLES).scratchPoints),
          idx(s.buffer(DrawList::TRIANGLES).scratchIndices) {
        points.resetFor(vertices);
        // The count is set at once because vertices are stored by index. Indices are counted as
        // tri appends them, so resetFor gets only the expected total.
        points.count = vertices;
        idx.resetFor(indices);
    }
    void tri(uint32_t i, uint32_t j, uint32_t k) {
        uint32_t* t = idx.grow(3);
        t[0] = i, t[1] = j, t[2] = k;
    }
    // Emits the mesh as fill without looking at the shape flags, so solids appear even when
    // DRAW_FILL is off.
    void draw() { emitTriangles(state, points.data, points.count, idx.data, idx.count); }

    Impl& state;
    Tulm::DrawArray<double3>& points;
    Tulm::DrawArray<uint32_t>& idx;
};

// A zero vector is returned as it is, which avoids dividing by zero. Callers therefore cannot
// assume that the result has length 1.
double3 unit(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : v;
}

} // namespace

// Null or empty input returns before the style is encoded, so such a call changes nothing.
void DrawList::addPoints(const double3* points, size_t count) {
    if (!points || count < 1) {
        return;
    }
    state->encodeStyle();
    emitPoints(*state, points, count);
}

void DrawList::addPoints(const float3* points, size_t count) {
    if (!points || count < 1) {
        return;
    }
    state->encodeStyle();
    emitPoints(*state, points, count);
}

void DrawList::addPolyline(const double3* points, size_t count, bool closed) {
    if (!points || count < 2) {
        return;
    }
    state->encodeStyle();
    emitPolyline(*state, points, count, closed);
}

void DrawList::addPolyline(const float3* points, size_t count, bool closed) {
    if (!points || count < 2) {
        return;
    }
    state->encodeStyle();
    emitPolyline(*state, points, count, closed);
}

// Indices are optional here, and when they are null the points themselves form the segments.
void DrawList::addLines(const double3* points, size_t count, const uint32_t* indices, size_t indexCount) {
    if (!points || count < 2) {
        return;
    }
    state->encodeStyle();
    emitSegments(*state, points, count, indices, indexCount);
}

void DrawList::addLines(const float3* points, size_t count, const uint32_t* indices, size_t indexCount) {
    if (!points || count < 2) {
        return;
    }
    state->encodeStyle();
    emitSegments(*state, points, count, indices, indexCount);
}

// Indices are mandatory, unlike in addLines, and input with less than one triangle is dropped.
void DrawList::addTriangles(const double3* points, size_t count, const uint32_t* indices, size_t indexCount) {
    if (!points || !indices || count < 3 || indexCount < 3) {
        return;
    }
    state->encodeStyle();
    emitTriangles(*state, points, count, indices, indexCount);
}

void DrawList::addTriangles(const float3* points, size_t count, const uint32_t* indices, size_t indexCount) {
    if (!points || !indices || count < 3 || indexCount < 3) {
        return;
    }
    state->encodeStyle();
    emitTriangles(*state, points, count, indices, indexCount);
}

void DrawList::addShape(const Tulm::Impl::Feature& shape) {
    drawShape(*this, *state, shape);
}

void DrawList::addShape(const Tulm::Impl::FeatureT<float, uint32_t>& shape) {
    drawShape(*this, *state, shape);
}

namespace {

// Whether the box c +- X +- Y +- Z, seen through the current transform, lies wholly outside one plane of the current
// clip volume. Only an affine transform keeps a box a box, so a projective one (or none to clip with) answers false.
// The margin keeps every box whose corners the clipper could still find inside, so rejecting changes no output.
bool boxOutside(const Impl& s, const double3& c, const double3& X, const double3& Y, const double3& Z) {
    const Tulm::Impl::Frustum* frustum = s.clip();
    if (!frustum) {
        return false;
    }
    double3 center = c, axes[3] = {X, Y, Z};
    if (const mat4* transform = s.transform()) {
        const mat4& m = *transform;
        // The matrix is stored by columns, so these four entries are its bottom row. Anything
        // other than 0, 0, 0, 1 there makes w vary across the box, and a centre with three half
        // axes would no longer describe it.
        if (m[0][3] != 0.0 || m[1][3] != 0.0 || m[2][3] != 0.0 || m[3][3] != 1.0) {
            return false;
        }
        // The centre is transformed with w = 1 and the half axes with w = 0, so that translation
        // moves the centre but leaves the axes as directions.
        const double4 h = m * double4(c, 1.0);
        center = h.xyz;
        for (double3& axis : axes) {
            axis = (m * double4(axis, 0.0)).xyz;
        }
    }
    for (int k = 0; k < 6; ++k) {
        const double3 n = frustum->planes[k].xyz;
        const double d = frustum->distance(k, center);
        // The sum of absolute dot products is the box's reach along the plane normal, so its
        // corner furthest inward lies at d - r, positive distances being outside. With d = 5 and
        // reaches of 1, 2 and 1, r is 4 and d - r is 1, well above the margin of 1e-8, so the box
        // is rejected. The margin grows with the distances because rounding errors do too.
        const double r = std::abs(dot(n, axes[0])) + std::abs(dot(n, axes[1])) + std::abs(dot(n, axes[2]));
        if (d - r > 1e-9 * (std::abs(d) + r + 1.0)) {
            return true;
        }
    }
    return false;
}

// Outlines and corners outside the clip volume are dropped segment by segment anyway; fills are never clipped.
bool skipBox(const Impl& s, const double3& c, const double3& X, const double3& Y, const double3& Z) {
    return !(s.current.getInt(DrawListStyle::SHAPE_FLAGS) & DrawListStyle::DRAW_FILL) && boxOutside(s, c, X, Y, Z);
}

// Fill, edges and corners of eight box corners in the shape scratch, by the shape flags.
void drawBoxCorners(Impl& s) {
    const int32_t flags = s.current.getInt(DrawListStyle::SHAPE_FLAGS);
    const double3* corners = s.shapeScratch.scratchPoints.data;
    if (flags & DrawListStyle::DRAW_FILL) {
        emitTriangles(s, corners, 8, s.boxTriangles, s.boxTriangleCount);
    }
    if (flags & DrawListStyle::DRAW_OUTLINE) {
        Buffer& lines = s.buffer(DrawList::LINES);
        // appendBoxEdges is tried first for the whole box. When it returns false, the same edges
        // go through the general segment path.
        if (!lines.appendBoxEdges(corners, s.boxEdges, s.transform(), s.clip(), s.currentInstances().line,
                                  s.encoded.lineAttributes())) {
            emitSegments(s, corners, 8, s.boxEdges, s.boxEdgeCount);
        }
    }
    if (flags & DrawListStyle::DRAW_POINTS) {
        emitPoints(s, corners, 8);
    }
}

} // namespace

void DrawList::addBox(const double3& c, const double3& e) {
    // The extents in e are half sizes, so they serve directly as the half axes of the test.
    // Rejecting here saves encoding the style and building the corners.
    if (skipBox(*state, c, double3(e.x, 0.0, 0.0), double3(0.0, e.y, 0.0), double3(0.0, 0.0, e.z))) {
        return;
    }
    state->encodeStyle();
    DrawArray<double3>& corners = state->shapeScratch.scratchPoints;
    corners.resetFor(8);
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the signs: bit 0 for x, bit 1 for y, and bit 2 for z, where a clear
        // bit means +z. With c at the origin and e = (1,2,3), k = 5 gives (1,-2,-3).
        corners.data[k] = c + double3(k & 1 ? e.x : -e.x, k & 2 ? e.y : -e.y, k & 4 ? -e.z : e.z);
    }
    corners.count = 8;
    drawBoxCorners(*state);
}

// Takes the same matrix layout as addOrientedBox and ignores the shape flags, so true says only
// that the volume lies outside the clip and not that drawing would skip a fill.
bool DrawList::boxOutsideClip(const mat4& box) const {
    return boxOutside(*state, box[3].xyz, box[0].xyz, box[1].xyz, box[2].xyz);
}

void DrawList::addOrientedBox(const mat4& box) {
    // The first three columns are half axes and the fourth is the centre, so an identity matrix
    // draws a cube with edges 2 long.
    const double3 X = box[0].xyz, Y = box[1].xyz, Z = box[2].xyz, c = box[3].xyz;
    // An outline alone needs no test first: its edge writer rejects a box outside the clip volume by its corners.
    const int32_t flags = state->current.getInt(DrawListStyle::SHAPE_FLAGS);
    const int32_t kinds = DrawListStyle::DRAW_FILL | DrawListStyle::DRAW_OUTLINE | DrawListStyle::DRAW_POINTS;
    if ((flags & kinds) != DrawListStyle::DRAW_OUTLINE && skipBox(*state, c, X, Y, Z)) {
        return;
    }
    state->encodeStyle();
    DrawArray<double3>& corners = state->shapeScratch.scratchPoints;
    corners.resetFor(8);
    // c -+ X -+ Y -+ Z in that order, in scalars: the vector form stalled on its temporaries, and this is the
    // cost of drawing many boxes.
    const double axes[3][2][3] = {{{-X.x, -X.y, -X.z}, {X.x, X.y, X.z}},
                                  {{-Y.x, -Y.y, -Y.z}, {Y.x, Y.y, Y.z}},
                                  {{-Z.x, -Z.y, -Z.z}, {Z.x, Z.y, Z.z}}};
    for (int k = 0; k < 8; ++k) {
        const double* x = axes[0][k & 1];
        const double* y = axes[1][(k >> 1) & 1];
        const double* z = axes[2][(k >> 2) & 1];
        double3& p = corners.data[k];
        p.x = c.x + x[0] + y[0] + z[0];
        p.y = c.y + x[1] + y[1] + z[1];
        p.z = c.z + x[2] + y[2] + z[2];
    }
    corners.count = 8;
    drawBoxCorners(*state);
}

// Here u and v are half edges, so the quad spans 2u by 2v around c.
void DrawList::addQuad(const double3& c, const double3& u, const double3& v) {
    state->encodeStyle();
    Impl& s = *state;
    const int32_t flags = s.current.getInt(DrawListStyle::SHAPE_FLAGS);
    DrawArray<double3>& corners = s.shapeScratch.scratchPoints;
    corners.resetFor(4);
    // Bit 0 of the corner number gives the sign of u and bit 1 the sign of v. Corners 0, 1, 2, 3
    // thus zigzag across the quad, which is why the outline has to walk 0, 1, 3, 2.
    corners.data[0] = c - v - u;
    corners.data[1] = c - v + u;
    corners.data[2] = c + v - u;
    corners.data[3] = c + v + u;
    corners.count = 4;
    DrawArray<uint32_t>& idx = s.shapeScratch.scratchIndices;
    if (flags & DrawListStyle::DRAW_FILL) {
        // Both triangles share the diagonal from corner 1 to corner 2 and wind the same way.
        static const uint32_t kTriangles[6] = {0, 1, 2, 2, 1, 3};
        idx.resetFor(6);
        std::copy(kTriangles, kTriangles + 6, idx.grow(6));
        emitTriangles(s, corners.data, 4, idx.data, 6);
    }
    if (flags & DrawListStyle::DRAW_OUTLINE) {
        static const uint32_t kEdges[8] = {0, 1, 1, 3, 3, 2, 2, 0};
        // The edges reuse the index array that held the triangles, so the fill must already have
        // been emitted at this point.
        idx.resetFor(8);
        std::copy(kEdges, kEdges + 8, idx.grow(8));
        emitSegments(s, corners.data, 4, idx.data, 8);
    }
    if (flags & DrawListStyle::DRAW_POINTS) {
        emitPoints(s, corners.data, 4);
    }
}

void DrawList::addRect(double x, double y, double width, double height, double z) {
    state->encodeStyle();
    // The fifth point repeats the first, which closes the outline although the polyline is passed
    // as open. The points branch draws only four, so the first corner is not drawn twice.
    rectScratch.assign({{x, y, z}, {x + width, y, z}, {x + width, y + height, z}, {x, y + height, z}, {x, y, z}});
    const int32_t flags = state->current.getInt(DrawListStyle::SHAPE_FLAGS);
    if (flags & DrawListStyle::DRAW_OUTLINE) {
        emitPolyline(*state, rectScratch.data(), 5, false);
    }
    if (flags & DrawListStyle::DRAW_POINTS) {
        emitPoints(*state, rectScratch.data(), 4);
    }
}

// Two points are enough, unlike for the solids: n = 2 yields a line and its end points but no
// fill.
void DrawList::addCircle(const double3& c, const double3& axis, int n, bool flag, double r) {
    if (n < 2) {
        return;
    }
    state->encodeStyle();
    Impl& s = *state;
    const int32_t flags = s.current.getInt(DrawListStyle::SHAPE_FLAGS);
    DrawArray<double3>& points = s.shapeScratch.scratchPoints;
    points.resetFor(size_t(n));
    ringPoints(c, axis, n, flag, r, points.data);
    points.count = size_t(n);
    DrawArray<uint32_t>& idx = s.shapeScratch.scratchIndices;
    idx.resetFor(n >= 3 ? size_t(3 * (n - 2)) : 4);
    // A fan around vertex 0: n = 5 gives (0,1,2), (0,2,3) and (0,3,4), which are the 3 * (n - 2) =
    // 9 indices reserved above. For n = 2 the loop does not run and the count stays 0, which
    // switches off the fill.
    for (int k = 0; k + 2 < n; ++k) {
        uint32_t* t = idx.grow(3);
        t[0] = 0, t[1] = uint32_t(k + 1), t[2] = uint32_t(k + 2);
    }
    if ((flags & DrawListStyle::DRAW_FILL) && idx.count >= 3) {
        emitTriangles(s, points.data, size_t(n), idx.data, idx.count);
    }
    if (flags & DrawListStyle::DRAW_OUTLINE) {
        emitPolyline(s, points.data, size_t(n), true);
    }
    if (flags & DrawListStyle::DRAW_POINTS) {
        emitPoints(s, points.data, size_t(n));
    }
}

void DrawList::addCylinder(const double3& a, const double3& b, int n, bool flag, double r) {
    if (n < 3) {
        return;
    }
    state->encodeStyle();
    const uint32_t m = uint32_t(n);
    // Two rings of m vertices, two caps of m - 2 triangles and 2m side triangles. For m = 4 that
    // is 8 vertices and 12 + 24 = 36 indices.
    SolidMesh mesh(*state, 2 * m, 6 * (m - 2) + 6 * m);
    ringPoints(a, unit(b - a), n, flag, r, mesh.points.data);
    for (uint32_t k = 0; k < m; ++k) {
        // The far ring is the near one moved by b - a, so vertex m + k always faces vertex k, and
        // the side triangles rely on that pairing.
        mesh.points.data[m + k] = mesh.points.data[k] + (b - a);
    }
    for (uint32_t k = 0; k + 2 < m; ++k) {
        // The cap at a winds opposite to the cap at b, so that both face away from the body.
        mesh.tri(0, k + 2, k + 1);
    }
    for (uint32_t k = 0; k + 2 < m; ++k) {
        mesh.tri(m, m + k + 1, m + k + 2);
    }
    for (uint32_t i = 0; i + 1 < m; ++i) {
        mesh.tri(i, i + 1, m + i);
        mesh.tri(m + i, i + 1, m + i + 1);
    }
    // The last side panel wraps back to vertex 0. Left to the loop, i + 1 would equal m, which is
    // the first vertex of the far ring.
    mesh.tri(m - 1, 0, 2 * m - 1);
    mesh.tri(2 * m - 1, 0, m);
    mesh.draw();
}

void DrawList::addCone(const double3& base, const double3& apex, int n, bool flag, double r) {
    if (n < 3) {
        return;
    }
    state->encodeStyle();
    const uint32_t m = uint32_t(n);
    SolidMesh mesh(*state, m + 1, 3 * (m - 2) + 3 * m);
    ringPoints(base, unit(apex - base), n, flag, r, mesh.points.data);
    // The apex takes the slot after the ring, index m, and all side triangles share it. For m = 4
    // the mesh has 5 vertices and 6 + 12 = 18 indices.
    mesh.points.data[m] = apex;
    for (uint32_t k = 0; k + 2 < m; ++k) {
        mesh.tri(0, k + 2, k + 1);
    }
    for (uint32_t k = 0; k + 1 < m; ++k) {
        mesh.tri(k, k + 1, m);
    }
    mesh.tri(m - 1, 0, m);
    mesh.draw();
}

void DrawList::addTorusArc(const double3& c, const double3& axis, int segments, int profileCount, bool flag,
                           double sweepRadius, double profileRadius, double startAngle, double endAngle) {
    const int m = segments;
    const int n = profileCount;
    if (m < 1 || n < 2) {
        return;
    }
    state->encodeStyle();
    // Radial start direction: the frame's second axis taken onto the axis.
    const double3 x(1.0, 0.0, 0.0);
    const double3 y = flag ? double3(0.0, 0.0, 1.0) : double3(0.0, 1.0, 0.0);
    const double3 z = flag ? double3(0.0, -1.0, 0.0) : double3(0.0, 0.0, 1.0);
    double3 x0, a = unit(axis);
    DrawList::alignFrame(x, y, z, &x0, &a, nullptr, 1);

    const size_t vertexCount = size_t(m + 1) * size_t(n);
    // There are m + 1 rings because the end ring is stored separately, even for a full turn. With
    // m = 8 and n = 6 this gives 54 vertices and 288 indices; a two-point profile needs just one
    // panel per step.
    SolidMesh mesh(*state, vertexCount, size_t(m) * size_t(n == 2 ? 1 : n) * 6);
    // The profile as (radial, axial) pairs.
    std::vector<double2>& profile = state->profileScratch;
    profile.resize(size_t(n));
    // Two profile points make a flat ribbon, reaching from sweepRadius - profileRadius to
    // sweepRadius + profileRadius.
    if (n == 2) {
        profile[0] = {-profileRadius, 0.0};
        profile[1] = {profileRadius, 0.0};
    } else {
        // As in ringPoints, an even count starts half a step back, so a flat edge of the profile
        // faces along the axis.
        double angle = n % 2 == 0 ? -M_PI / n : 0.0;
        for (int j = 0; j < n; ++j) {
            profile[size_t(j)] = {-profileRadius * std::sin(angle), profileRadius * std::cos(angle)};
            angle += 2.0 * M_PI / n;
        }
    }
    double3 rho = rotateAbout(x0, a, startAngle);
    const double step = (endAngle - startAngle) / m;
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j < n; ++j) {
            const double2 pq = profile[size_t(j)];
            // Places the profile in the plane spanned by the radial direction rho and the axis a;
            // rho is turned one step only after its ring is complete.
            mesh.points.data[size_t(i) * size_t(n) + size_t(j)] = c + sweepRadius * rho + pq.x * rho + pq.y * a;
        }
        rho = rotateAbout(rho, a, step);
    }
    const uint32_t nn = uint32_t(n);
    for (uint32_t i = 0; i < uint32_t(m); ++i) {
        const uint32_t t = i * nn, u = t + nn;
        for (uint32_t j = 0; j + 1 < nn; ++j) {
            mesh.tri(t + j, t + j + 1, u + j);
            mesh.tri(u + j, t + j + 1, u + j + 1);
        }
        // Joins the last profile point to the first so the tube closes around its profile. For two
        // points this would cover the ribbon a second time. The two ends of the arc get no caps.
        if (nn > 2) {
            mesh.tri(t + nn - 1, t, u + nn - 1);
            mesh.tri(u + nn - 1, t, u);
        }
    }
    mesh.draw();
}

// Turns the frame x, y, z so that one input axis points along the direction held in its slot, then
// writes the turned axes to the non-null slots. The chosen slot is both input and output; the
// others are output only.
void DrawList::alignFrame(const double3& x, const double3& y, const double3& z, double3* slotX, double3* slotY,
                          double3* slotZ, int axis) {
    if (axis < 0) {
        // A negative axis picks the first slot supplied, in the order z, x, y. If none is supplied
        // the call returns without writing.
        axis = slotZ ? 2 : slotX ? 0 : slotY ? 1 : -1;
    }
    double3* slots[3] = {slotX, slotY, slotZ};
    const double3 inputs[3] = {x, y, z};
    if (axis < 0 || axis > 2 || !slots[axis]) {
        return;
    }
    const double3 a = inputs[axis];
    const double3 b = *slots[axis];
    // For unit vectors this tolerance on the dot product covers about 2.5 degrees. Directions
    // closer than that leave the frame unturned, so the slot receives the input axis instead of
    // its own old value.
    constexpr double kNear = 1.0 / 1024.0;
    const double d = dot(a, b);
    double3 out[3] = {x, y, z};
    if (std::abs(d - 1.0) <= kNear) {
        // Already aligned.
    } else if (std::abs(d + 1.0) <= kNear) {
        // Opposite: a half turn about y for the z and x axes, about x for the y axis.
        const double3 about = unit(axis == 1 ? x : y);
        // Near opposition the cross product almost vanishes and gives no reliable axis, so the
        // half turn uses a fixed frame axis.
        for (double3& v : out) {
            v = rotateAbout(v, about, M_PI);
        }
    } else {
        const double lengths2 = dot(a, a) * dot(b, b);
        // A product of squared lengths near 1 is used without its root, which differs by about
        // 0.05 percent at the edge of the tolerance.
        const double norm = std::abs(lengths2 - 1.0) <= kNear ? lengths2 : std::sqrt(lengths2);
        // Rounding can push the ratio slightly past 1, where acos would return NaN, hence the
        // clamp.
        const double angle = std::acos(std::clamp(d / norm, -1.0, 1.0));
        const double3 about = unit(cross(a, b));
        for (double3& v : out) {
            v = rotateAbout(v, about, angle);
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (slots[k]) {
            *slots[k] = out[k];
        }
    }
}

} // namespace Tulm
