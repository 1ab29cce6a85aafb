/*
 * Encodes points, segments, polylines and triangles into a buffer's vertex and index arrays, and
 * prepares input for that by transforming and clipping it. A preparation fills the work points,
 * clips them against the frustum if one is given, and leaves pieces that describe runs of
 * surviving points. The encoders take plain point and index arrays, so they accept raw input as
 * well as the content of a piece. BufferEncoding holds the shared code for double and float input,
 * and the macro at the end forwards the public overloads to it. appendBoxEdges is a shortcut that
 * skips the pieces for boxes needing no clipping.
 */
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/Frustum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tulm {

using namespace filament::math;

namespace {

// The two overloads let the templates below work in doubles for either input type; for double
// input this is the identity.
inline double3 widen(const double3& p) {
    return p;
}
inline double3 widen(const float3& p) {
    return double3(p);
}

// Written out in scalars: the vector operators cost several times as much where they are not inlined.
inline double3 transformPoint(const mat4& m, const double3& p) {
    // The matrix is stored by columns, so a[12], a[13] and a[14] are the translation and a[3],
    // a[7], a[11] and a[15] form w.
    const double* a = &m[0][0];
    const double x = a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12];
    const double y = a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13];
    const double z = a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14];
    const double w = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
    // There is no test for w = 0; such a point comes out infinite or NaN.
    const double inv = 1.0 / w;
    return double3(x * inv, y * inv, z * inv);
}

inline double distance2(const double3& a, const double3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Compared with squared distances, so two points count as the same when they are less than 1e-4
// units apart. Both polyline functions use it and so agree on what a closed line is.
constexpr double kSamePoint = 1e-8;

inline void storePosition(float out[3], const double3& p) {
    out[0] = float(p.x);
    out[1] = float(p.y);
    out[2] = float(p.z);
}

// Four identical vertices per segment; the material tells the corners apart by vertex number.
inline void writeSegment(DrawList::LineVertex* v, const double3& a, const double3& b,
                         const DrawList::LineAttributes& attributes) {
    // The difference is taken in doubles and narrowed only when stored, so a short segment far
    // from the origin keeps its direction. From (0, 0, 0) to (3, 0, 4) the length is 5 and the
    // direction (0.6, 0, 0.8).
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero-length segment gets no direction rather than NaN.
    const double inv = length > 0.0 ? 1.0 / length : 0.0;
    // The fields fill all 36 bytes without padding, so no unset bytes reach the vertex array or
    // the content checksum.
    DrawList::LineVertex first;
    storePosition(first.start, a);
    first.color = attributes.color;
    first.direction[0] = float(dx * inv);
    first.direction[1] = float(dy * inv);
    first.direction[2] = float(dz * inv);
    first.length = float(length);
    std::memcpy(first.params, attributes.bytes, 4);
    v[0] = first;
    v[1] = first;
    v[2] = first;
    v[3] = first;
}

// Two triangles over four consecutive vertices, sharing the edge between the second and the third.
// With b = 8 the indices are 8, 9, 10 and 10, 9, 11.
inline void writeQuadIndices(uint32_t* out, uint32_t b) {
    out[0] = b;
    out[1] = b + 1;
    out[2] = b + 2;
    out[3] = b + 2;
    out[4] = b + 1;
    out[5] = b + 3;
}

} // namespace

// The encoders and preparations for one input point type.
template <typename V> struct BufferEncoding {
    using Buffer = DrawList::Buffer;
    using DrawRange = DrawList::DrawRange;
    using Piece = DrawList::Piece;

    static const DrawRange* points(Buffer& b, const V* p, size_t n, filament::MaterialInstance* mi,
                                   const DrawList::PointAttributes& a) {
        if (n == 0) {
            return nullptr;
        }
        // Both starts must be read before growing, since growing advances the counts. They place
        // the new range and make the indices absolute: 5 points after an earlier 3 get indices 3
        // to 7, and the range spans the same vertices.
        const uint64_t vertexStart = b.vertices.count;
        const uint64_t indexStart = b.indices.count;
        auto* v = reinterpret_cast<DrawList::PointVertex*>(b.growVertices(n));
        uint32_t* idx = b.indices.grow(n);
        // The shared attributes are set once; the loop changes only the position before copying
        // the whole vertex.
        DrawList::PointVertex proto;
        proto.fill = a.fill;
        proto.params[0] = a.size;
        proto.params[1] = a.borderWidth;
        proto.params[2] = a.shape;
        proto.params[3] = a.rotation;
        proto.border = a.border;
        for (size_t k = 0; k < n; ++k) {
            proto.position[0] = float(p[k].x);
            proto.position[1] = float(p[k].y);
            proto.position[2] = float(p[k].z);
            v[k] = proto;
            idx[k] = uint32_t(vertexStart + k);
        }
        return b.addRange(indexStart, vertexStart, Buffer::POINTS, mi);
    }

    static const DrawRange* segments(Buffer& b, const V* p, size_t n, const uint32_t* indices, size_t indexCount,
                                     filament::MaterialInstance* mi, const DrawList::LineAttributes& a) {
        // An index array with a count of zero is treated as absent, and the points are then taken
        // as consecutive pairs. A leftover point or index is ignored, so 7 points give 3 segments.
        const bool indexed = indices && indexCount > 0;
        const size_t pairs = (indexed ? indexCount : n) / 2;
        if (pairs == 0) {
            return nullptr;
        }
        const uint64_t vertexStart = b.vertices.count;
        const uint64_t indexStart = b.indices.count;
        // Room is made for every pair, but the counts stay as they are until the loop knows how
        // many pairs were valid. Both pointers are taken after the reserves, which may move the
        // blocks.
        b.vertices.reserve(vertexStart + 4 * pairs);
        b.indices.reserve(indexStart + 6 * pairs);
        auto* v = reinterpret_cast<DrawList::LineVertex*>(b.vertices.data + vertexStart * b.vertexSize);
        uint32_t* idx = b.indices.data + indexStart;
        size_t written = 0;
        for (size_t k = 0; k < pairs; ++k) {
            const size_t i = indexed ? indices[2 * k] : 2 * k;
            const size_t j = indexed ? indices[2 * k + 1] : 2 * k + 1;
            // An index past the points would read outside them: the pair is skipped.
            if (i >= n || j >= n) {
                continue;
            }
            writeSegment(v + 4 * written, widen(p[i]), widen(p[j]), a);
            writeQuadIndices(idx + 6 * written, uint32_t(vertexStart + 4 * written));
            ++written;
        }
        // Only written segments are counted. With one bad pair out of three, 8 vertices and 12
        // indices are added; if every pair is bad, addRange sees no new indices and returns null.
        b.vertices.count += 4 * written;
        b.indices.count += 6 * written;
        return b.addRange(indexStart, vertexStart, Buffer::TRIANGLES, mi);
    }

    static const DrawRange* polyline(Buffer& b, const V* p, size_t n, filament::MaterialInstance* mi, bool closed,
                                     const DrawList::LineAttributes& a) {
        // Below four points, closing is honoured only for exactly three; with two it would draw
        // the same segment twice. From four points on, a last point that coincides with the first
        // is dropped and the line closed, so A B C D A becomes four points and four segments,
        // without a zero-length one at the seam.
        if (n < 4) {
            closed = closed && n == 3;
        } else if (distance2(widen(p[n - 1]), widen(p[0])) < kSamePoint) {
            --n;
            closed = true;
        }
        if (n < 2) {
            return nullptr;
        }
        const size_t count = closed ? n : n - 1;
        const uint64_t vertexStart = b.vertices.count;
        const uint64_t indexStart = b.indices.count;
        auto* v = reinterpret_cast<DrawList::LineVertex*>(b.growVertices(4 * count));
        uint32_t* idx = b.indices.grow(6 * count);
        double3 previous = widen(p[0]);
        for (size_t k = 0; k < count; ++k) {
            // The wrap to the first point happens only in the last step of a closed line; an open
            // line stops one segment earlier.
            const double3 next = widen(p[k + 1 < n ? k + 1 : 0]);
            writeSegment(v + 4 * k, previous, next, a);
            writeQuadIndices(idx + 6 * k, uint32_t(vertexStart + 4 * k));
            previous = next;
        }
        return b.addRange(indexStart, vertexStart, Buffer::TRIANGLES, mi);
    }

    static const DrawRange* triangles(Buffer& b, const V* p, size_t n, const uint32_t* indices, size_t indexCount,
                                      filament::MaterialInstance* mi, uint32_t fill) {
        const uint64_t vertexStart = b.vertices.count;
        const uint64_t indexStart = b.indices.count;
        const size_t triangleCount = indexCount / 3;
        // Index room is reserved for every whole triangle, and the index count is raised only at
        // the end by what was written. Of 8 indices the last two are ignored.
        b.indices.reserve(indexStart + 3 * triangleCount);
        auto* v = reinterpret_cast<DrawList::TriangleVertex*>(b.growVertices(n));
        // Every vertex is written, also those no triangle uses: unwritten bytes would enter the content checksum.
        for (size_t k = 0; k < n; ++k) {
            storePosition(v[k].position, widen(p[k]));
            v[k].color = fill;
        }
        // Null here means that no range was added; the vertices written above remain in the
        // buffer.
        if (indexCount < 3 || !indices) {
            return nullptr;
        }
        uint32_t* idx = b.indices.data + indexStart;
        size_t written = 0;
        for (size_t t = 0; t < triangleCount; ++t) {
            const uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
            // A triangle naming a vertex past the points is skipped.
            if (i0 >= n || i1 >= n || i2 >= n) {
                continue;
            }
            // Input indices count from this call's first point, so they are shifted by the
            // vertices already in the buffer. With 10 vertices present, index 2 becomes 12.
            idx[written++] = uint32_t(vertexStart + i0);
            idx[written++] = uint32_t(vertexStart + i1);
            idx[written++] = uint32_t(vertexStart + i2);
        }
        b.indices.count += written;
        return b.addRange(indexStart, vertexStart, Buffer::TRIANGLES, mi);
    }

    // Transformed (or widened) copies of the input in the work points, with room for `extra` more.
    static double3* work(Buffer& b, const V* p, size_t n, const mat4* transform, size_t extra = 0) {
        // Resetting may free the old block, so the input must not lie in the work points
        // themselves, and pieces from an earlier preparation stop being valid. The extra room is
        // not included in the count set below.
        b.workPoints.resetFor(n + extra);
        double3* w = b.workPoints.data;
        if (transform) {
            const mat4& m = *transform;
            for (size_t k = 0; k < n; ++k) {
                w[k] = transformPoint(m, widen(p[k]));
            }
        } else {
            for (size_t k = 0; k < n; ++k) {
                w[k] = widen(p[k]);
            }
        }
        b.workPoints.count = n;
        return w;
    }

    // The outcode of every work point; the distances are recomputed only for the few segments that cross a plane.
    static const uint32_t* codes(Buffer& b, const Tulm::Impl::Frustum& frustum) {
        // Codes and work points share their index. A bit common to both ends of a segment puts it
        // wholly outside one plane, while no bit in either end means that it needs no clipping.
        const uint64_t m = b.workPoints.count;
        b.workCodes.resetFor(m);
        uint32_t* codes = b.workCodes.data;
        const double3* w = b.workPoints.data;
        double distances[6];
        for (uint64_t k = 0; k < m; ++k) {
            codes[k] = frustum.outcode(w[k], distances);
        }
        b.workCodes.count = m;
        return codes;
    }

    // Growing may move the piece array, so a pointer to an earlier piece must not be used after
    // this call.
    static Piece* newPiece(Buffer& b) {
        Piece* piece = b.pieces.grow(1);
        *piece = {nullptr, 0, 0, nullptr, 0, 0};
        return piece;
    }

    // Returns one piece even when no point survives; its point count is then zero and appendPoints
    // adds nothing for it.
    static size_t preparePoints(Buffer& b, const V* p, size_t n, const mat4* transform,
                                const Tulm::Impl::Frustum* frustum) {
        b.pieces.resetFor(1);
        Piece* piece = newPiece(b);
        if (!frustum) {
            const double3* w = work(b, p, n, transform);
            *piece = {w, 0, n, nullptr, 0, 0};
            return 1;
        }
        // Transformed and tested in one pass: only survivors are stored.
        b.clippedPoints.resetFor(n);
        double3* out = b.clippedPoints.data;
        size_t kept = 0;
        for (size_t k = 0; k < n; ++k) {
            // Output order follows input order. Rejected points leave no gap, so positions in the
            // result no longer match input positions.
            const double3 q = transform ? transformPoint(*transform, widen(p[k])) : widen(p[k]);
            if (frustum->containsPoint(q)) {
                out[kept++] = q;
            }
        }
        b.clippedPoints.count = kept;
        *piece = {out, 0, kept, nullptr, 0, 0};
        return 1;
    }

    static size_t prepareSegments(Buffer& b, const V* p, size_t n, const uint32_t* indices, size_t indexCount,
                                  const mat4* transform, const Tulm::Impl::Frustum* frustum) {
        b.pieces.resetFor(1);
        Piece* piece = newPiece(b);
        const double3* w = work(b, p, n, transform);
        const bool indexed = indices && indexCount > 0;
        // Without clipping the piece refers to the caller's own index array, which must therefore
        // outlive the use of the piece. Bad indices are left for the segment encoder to skip.
        if (!frustum) {
            *piece = {w, 0, n, indexed ? indices : nullptr, 0, indexed ? indexCount : 0};
            return 1;
        }
        const size_t pairs = (indexed ? indexCount : n) / 2;
        b.clippedPoints.resetFor(2 * pairs);
        b.clippedMarkers.resetFor(indexed ? 2 * pairs : 4);
        double3* out = b.clippedPoints.data;
        uint32_t* markers = b.clippedMarkers.data;
        const uint32_t* code = codes(b, *frustum);
        size_t visible = 0;
        for (size_t k = 0; k < pairs; ++k) {
            const size_t i = indexed ? indices[2 * k] : 2 * k;
            const size_t j = indexed ? indices[2 * k + 1] : 2 * k + 1;
            // The range tests must come first, because they guard the reads of the codes. Codes 1
            // and 3 share a bit and are rejected at once; codes 1 and 2 share none and go on to
            // clipping, which may still reject the segment.
            if (i >= n || j >= n || (code[i] & code[j])) {
                continue;
            }
            double3 q0 = w[i], q1 = w[j];
            // When both codes are zero the clip call is skipped and the end points are kept
            // unchanged.
            if ((code[i] | code[j]) && !frustum->clipSegment(w[i], w[j], q0, q1)) {
                continue;
            }
            out[2 * visible] = q0;
            out[2 * visible + 1] = q1;
            if (indexed) {
                // Clipped segments no longer share points, so the new indices simply count up: 0,
                // 1, 2, 3 for two visible segments.
                markers[2 * visible] = uint32_t(2 * visible);
                markers[2 * visible + 1] = uint32_t(2 * visible + 1);
            }
            ++visible;
        }
        b.clippedPoints.count = 2 * visible;
        b.clippedMarkers.count = indexed ? 2 * visible : 0;
        *piece = {out, 0, 2 * visible, indexed ? markers : nullptr, 0, indexed ? 2 * visible : 0};
        return 1;
    }

    // Splits the line into one piece per visible run. Take A and B inside, C and D outside the
    // same plane, and E inside: the first run holds A, B and the exit point, the second the entry
    // point and E, giving pieces (0, 3) and (3, 2) as first point and count. With a frustum the
    // result can be no pieces at all.
    static size_t preparePolyline(Buffer& b, const V* p, size_t n, const mat4* transform,
                                  const Tulm::Impl::Frustum* frustum, bool closed) {
        b.pieces.resetFor(1);
        // One spare place is reserved for the closing point, so adding it below cannot overflow
        // the block.
        double3* w = work(b, p, n, transform, 1);
        // The ends are compared before the transform, so its scale has no influence. A line
        // already ending on its first point gets no second copy. Three open corners become four
        // points, which the polyline encoder recognises as closed and draws as three segments.
        if (closed && n > 0 && distance2(widen(p[n - 1]), widen(p[0])) >= kSamePoint) {
            w[n] = w[0];
            ++b.workPoints.count;
        }
        const size_t m = b.workPoints.count;
        if (!frustum) {
            *newPiece(b) = {w, 0, m, nullptr, 0, 0};
            return 1;
        }
        const uint32_t* code = codes(b, *frustum);
        // At most two points per segment.
        b.clippedPoints.resetFor(2 * m + 2);
        double3* out = b.clippedPoints.data;
        size_t used = 0;
        bool inRun = false;
        Piece* run = nullptr;
        // Written as k + 1 < m because m - 1 would wrap around for an empty line.
        for (size_t k = 0; k + 1 < m; ++k) {
            double3 q0 = w[k], q1 = w[k + 1];
            // Stays 1 for an unclipped segment, and falls below 1 only when clipping moves the
            // segment's end.
            double t1 = 1.0;
            if ((code[k] | code[k + 1]) &&
                ((code[k] & code[k + 1]) || !frustum->clipSegment(w[k], w[k + 1], q0, q1, nullptr, &t1))) {
                // An invisible segment ends the current run; its length is known only now, since
                // runs lie one after another in the same array.
                if (inRun) {
                    run->pointCount = used - run->firstPoint;
                    inRun = false;
                }
                continue;
            }
            // The previous run is always finished before a new piece is requested, so moving the
            // piece array leaves no pointer in use.
            if (!inRun) {
                run = newPiece(b);
                run->firstPoint = used;
                out[used++] = q0;
                // Within a run the last stored point is normally this segment's start, so it is
                // stored again only when it differs.
                inRun = true;
            } else if (q0 != out[used - 1]) {
                out[used++] = q0;
            }
            out[used++] = q1;
            // The line left the volume before this segment's end. The run must stop here, or the
            // next visible part would be joined to the exit point by a false segment.
            if (t1 < 1.0) {
                run->pointCount = used - run->firstPoint;
                inRun = false;
            }
        }
        if (inRun) {
            run->pointCount = used - run->firstPoint;
        }
        b.clippedPoints.count = used;
        // All runs share one point array and differ only in their first point, so the pointer can
        // be filled in once at the end.
        for (uint64_t k = 0; k < b.pieces.count; ++k) {
            b.pieces.data[k].points = out;
        }
        return b.pieces.count;
    }

    // Triangles are transformed but not clipped. The piece keeps the caller's index array, which
    // must stay alive until the piece is encoded; triangles with bad indices are skipped there.
    static size_t prepareTriangles(Buffer& b, const V* p, size_t n, const uint32_t* indices, size_t indexCount,
                                   const mat4* transform) {
        b.pieces.resetFor(1);
        const double3* w = work(b, p, n, transform);
        *newPiece(b) = {w, 0, n, indices, 0, indexCount};
        return 1;
    }
};

bool DrawList::Buffer::appendBoxEdges(const double3* corners, const uint32_t* edges, const mat4* transform,
                                      const Tulm::Impl::Frustum* frustum, filament::MaterialInstance* mi,
                                      const LineAttributes& a) {
    double3 w[8];
    if (transform) {
        const mat4& m = *transform;
        // An affine transform gives w = 1 exactly for finite corners, and the division by it changes nothing;
        // a corner that is not finite keeps the division (and its NaN) of the general path.
        double sum = 0.0;
        // One infinite or NaN coordinate makes the whole sum non-finite, so a single test covers
        // all 24 values. Huge finite corners that overflow the sum merely take the general path as
        // well.
        for (int k = 0; k < 8; ++k) {
            sum += corners[k].x + corners[k].y + corners[k].z;
        }
        const bool affine =
            m[0][3] == 0.0 && m[1][3] == 0.0 && m[2][3] == 0.0 && m[3][3] == 1.0 && std::isfinite(sum);
        // The same column layout as in transformPoint, without the w row and the division.
        const double* e = &m[0][0];
        for (int k = 0; k < 8; ++k) {
            const double3& p = corners[k];
            w[k] = affine ? double3(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12],
                                    e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14])
                          : transformPoint(m, p);
        }
    } else {
        std::copy(corners, corners + 8, w);
    }
    if (frustum) {
        // One bit for each of the six planes. If every corner has code 1, all stays 1 and the box
        // is outside; with codes 0 and 1 mixed, all is 0 and any is 1, so the box may cross that
        // plane.
        unsigned any = 0, all = 0x3F;
        double distances[6];
        for (const double3& p : w) {
            const unsigned code = frustum->outcode(p, distances);
            any |= code;
            all &= code;
        }
        // Wholly outside one plane: the segment path would reject every edge.
        if (all) {
            return true;
        }
        // Tested second, because a box outside one plane sets these bits too. Nothing has been
        // appended yet, so the caller can still send the edges through the segment path.
        if (any) {
            return false;
        }
    }
    const uint64_t vertexStart = vertices.count;
    const uint64_t indexStart = indices.count;
    // Twelve edges with four vertices and six indices each.
    auto* v = reinterpret_cast<LineVertex*>(growVertices(48));
    uint32_t* idx = indices.grow(72);
    for (uint32_t k = 0; k < 12; ++k) {
        // The edge indices are used without a range check, so each must be below 8.
        writeSegment(v + 4 * k, w[edges[2 * k]], w[edges[2 * k + 1]], a);
        writeQuadIndices(idx + 6 * k, uint32_t(vertexStart + 4 * k));
    }
    // The new range is not returned: true only says that the box has been dealt with, whether or
    // not anything was drawn.
    addRange(indexStart, vertexStart, TRIANGLES, mi);
    return true;
}

// Defines the four append and four prepare overloads for one point type, each a plain forward to
// BufferEncoding. A changed signature must be changed in the class declaration, here and in the
// template together.
#define TULM_DRAW_ENCODERS(V)                                                                                          \
    const DrawList::DrawRange* DrawList::Buffer::appendPoints(const V* p, size_t n, filament::MaterialInstance* mi,    \
                                                              const PointAttributes& a) {                              \
        return BufferEncoding<V>::points(*this, p, n, mi, a);                                                          \
    }                                                                                                                  \
    const DrawList::DrawRange* DrawList::Buffer::appendSegments(const V* p, size_t n, const uint32_t* indices,         \
                                                                size_t indexCount, filament::MaterialInstance* mi,     \
                                                                const LineAttributes& a) {                             \
        return BufferEncoding<V>::segments(*this, p, n, indices, indexCount, mi, a);                                   \
    }                                                                                                                  \
    const DrawList::DrawRange* DrawList::Buffer::appendPolyline(const V* p, size_t n, filament::MaterialInstance* mi,  \
                                                                bool closed, const LineAttributes& a) {                \
        return BufferEncoding<V>::polyline(*this, p, n, mi, closed, a);                                                \
    }                                                                                                                  \
    const DrawList::DrawRange* DrawList::Buffer::appendTriangles(const V* p, size_t n, const uint32_t* indices,        \
                                                                 size_t indexCount, filament::MaterialInstance* mi,    \
                                                                 uint32_t fill) {                                      \
        return BufferEncoding<V>::triangles(*this, p, n, indices, indexCount, mi, fill);                               \
    }                                                                                                                  \
    size_t DrawList::Buffer::preparePoints(const V* p, size_t n, const mat4* transform,                                \
                                           const Tulm::Impl::Frustum* frustum) {                                       \
        return BufferEncoding<V>::preparePoints(*this, p, n, transform, frustum);                                      \
    }                                                                                                                  \
    size_t DrawList::Buffer::prepareSegments(const V* p, size_t n, const uint32_t* indices, size_t indexCount,         \
                                             const mat4* transform, const Tulm::Impl::Frustum* frustum) {              \
        return BufferEncoding<V>::prepareSegments(*this, p, n, indices, indexCount, transform, frustum);               \
    }                                                                                                                  \
    size_t DrawList::Buffer::preparePolyline(const V* p, size_t n, const mat4* transform,                              \
                                             const Tulm::Impl::Frustum* frustum, bool closed) {                        \
        return BufferEncoding<V>::preparePolyline(*this, p, n, transform, frustum, closed);                            \
    }                                                                                                                  \
    size_t DrawList::Buffer::prepareTriangles(const V* p, size_t n, const uint32_t* indices, size_t indexCount,        \
                                              const mat4* transform) {                                                 \
        return BufferEncoding<V>::prepareTriangles(*this, p, n, indices, indexCount, transform);                       \
    }

// Expanding the macro here also instantiates the templates, so their definitions can stay private
// to this source file.
TULM_DRAW_ENCODERS(double3)
TULM_DRAW_ENCODERS(float3)

#undef TULM_DRAW_ENCODERS

} // namespace Tulm
