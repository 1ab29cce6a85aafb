/*
 * Builds the coloured triangle meshes of the translate, rotate and scale handles, and the simpler
 * shapes used to pick them. Each primitive overwrites a shared pair of scratch lists, and a commit
 * then appends them to the mesh, shifting the indices and recording a part. The order of commits
 * is therefore the numbering of the handles, and must change together with the order in which pick
 * shapes are added. Picking rings reuse the same ring builder but read the scratch lists directly,
 * without a commit.
 */
#include "Tulm/Draw/GizmoMesh.h"

#include "Tulm/Draw/ShapeSet.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The frame of a primitive along `direction`: reference X, direction and side turned from +Y (side +Z), or with
// flag 1 from +Z (side -Y).
void primitiveFrame(const float3& direction, int flag, float3& x, float3& d, float3& s) {
    x = {1, 0, 0};
    if (flag == 1) {
        d = {0, 0, 1};
        s = {0, -1, 0};
    } else {
        d = {0, 1, 0};
        s = {0, 0, 1};
    }
    const float l = length(direction);
    // A zero direction, such as a cylinder whose ends coincide, keeps the reference frame instead
    // of dividing by zero.
    if (l > 0.0f) {
        Gizmo::alignFrame(x, d, s, direction / l);
    }
}

// n points on a circle of radius r about `centre` in the plane of x and s; even counts start half a step off x.
void circle(std::vector<float3>& out, const float3& centre, const float3& x, const float3& s, int n, float r) {
    // With n = 4 the points fall at 45, 135, 225 and 315 degrees, so the square's sides run
    // parallel to x and s.
    const float offset = (n % 2 == 0) ? kPi / float(n) : 0.0f;
    for (int j = 0; j < n; ++j) {
        const float a = offset + 2.0f * kPi * float(j) / float(n);
        out.push_back(centre + r * (std::cos(a) * x + std::sin(a) * s));
    }
}

void triangle(std::vector<uint16_t>& out, int i0, int i1, int i2) {
    out.insert(out.end(), {uint16_t(i0), uint16_t(i1), uint16_t(i2)});
}

// The closed base of a cylinder or cone: n points around `a` across `direction`, with the fan that covers them.
// False (scratch empty) below 3 sides.
bool startBase(Gizmo::Mesh& mesh, const float3& a, const float3& direction, int n, int flag, float r) {
    mesh.scratchPositions.clear();
    mesh.scratchIndices.clear();
    if (n < 3) {
        return false;
    }
    float3 x, d, s;
    primitiveFrame(direction, flag, x, d, s);
    circle(mesh.scratchPositions, a, x, s, n, r);
    // A fan from point 0 takes n - 2 triangles: n = 4 gives (0, 2, 1) and (0, 3, 2).
    for (int j = 0; j <= n - 3; ++j) {
        triangle(mesh.scratchIndices, 0, j + 2, j + 1);
    }
    return true;
}

} // namespace

void Gizmo::Mesh::addCylinder(const float3& a, const float3& b, int n, int flag, float r) {
    if (!startBase(*this, a, b - a, n, flag, r)) {
        return;
    }
    // Point j + n sits directly above base point j, and the side indices below depend on that
    // pairing.
    for (int j = 0; j < n; ++j) {
        scratchPositions.push_back(scratchPositions[size_t(j)] + (b - a));
    }
    // This fan runs the opposite way round from the base fan, so both caps have the same winding
    // when seen from outside.
    for (int j = 0; j <= n - 3; ++j) {
        triangle(scratchIndices, n, n + j + 1, n + j + 2);
    }
    for (int i = 1; i <= n - 1; ++i) {
        triangle(scratchIndices, i - 1, i, i - 1 + n);
        triangle(scratchIndices, i - 1 + n, i, i + n);
    }
    // The last side joins point n - 1 back to point 0, which the loop cannot reach by counting up.
    // With n = 8 the cylinder has 16 vertices and 28 triangles.
    triangle(scratchIndices, n - 1, 0, 2 * n - 1);
    triangle(scratchIndices, 2 * n - 1, 0, n);
}

void Gizmo::Mesh::addCone(const float3& a, const float3& b, int n, int flag, float r) {
    if (!startBase(*this, a, b - a, n, flag, r)) {
        return;
    }
    // The apex is a single vertex at index n, shared by all side triangles, so a cone has n + 1
    // vertices and 2n - 2 triangles.
    scratchPositions.push_back(b);
    for (int i = 1; i <= n - 1; ++i) {
        triangle(scratchIndices, i - 1, i, n);
    }
    triangle(scratchIndices, n - 1, 0, n);
}

void Gizmo::Mesh::addRing(const float3& c, const float3& axis, int m, int n, int flag, float R, float r,
                          float startAngle, float endAngle) {
    scratchPositions.clear();
    scratchIndices.clear();
    if (m < 1 || n < 2) {
        return;
    }
    float3 x, d, s;
    primitiveFrame(axis, flag, x, d, s);
    // An arc of m steps needs m + 1 sections. A full turn therefore ends on a second copy of its
    // first section, and the index loop never has to wrap around the ring.
    for (int k = 0; k <= m; ++k) {
        const float phi = startAngle + (endAngle - startAngle) * float(k) / float(m);
        // Swept so that the middle of the half turn from pi to 2 pi lies along the side vector.
        const float3 radial = std::cos(phi) * x - std::sin(phi) * s;
        const float3 centre = c + R * radial;
        // The inner point goes before the outer one; the quads below count on that order.
        if (n == 2) {
            scratchPositions.push_back(centre - r * radial);
            scratchPositions.push_back(centre + r * radial);
            continue;
        }
        for (int j = 0; j < n; ++j) {
            const float psi = 2.0f * kPi * float(j) / float(n);
            scratchPositions.push_back(centre + r * (std::cos(psi) * radial + std::sin(psi) * d));
        }
    }
    // Corners come as two from one section and then the matching two from the next; both triangles
    // share the edge b-cc.
    auto quad = [&](int a, int b, int cc, int dd) {
        scratchIndices.insert(scratchIndices.end(),
                              {uint16_t(a), uint16_t(b), uint16_t(cc), uint16_t(cc), uint16_t(b), uint16_t(dd)});
    };
    for (int k = 0; k < m; ++k) {
        if (n == 2) {
            quad(2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 3);
            continue;
        }
        for (int j = 0; j < n; ++j) {
            // Wrapping closes the tube: with n = 8, point 7 joins back to point 0 of the same
            // section.
            const int j1 = (j + 1) % n;
            quad(k * n + j, k * n + j1, (k + 1) * n + j, (k + 1) * n + j1);
        }
    }
}

void Gizmo::Mesh::addDisc(const float3& c, const float3& axis, int n, int flag, float r) {
    scratchPositions.clear();
    scratchIndices.clear();
    if (n < 3) {
        return;
    }
    float3 x, d, s;
    primitiveFrame(axis, flag, x, d, s);
    circle(scratchPositions, c, x, s, n, r);
    // The fan winds the opposite way from the one in startBase.
    for (int i = 0; i <= n - 3; ++i) {
        scratchIndices.insert(scratchIndices.end(), {uint16_t(0), uint16_t(i + 1), uint16_t(i + 2)});
    }
}

// Only positions are replaced. Indices from the previous primitive stay in the scratch until the
// caller overwrites them, which must happen before the commit. The corner order suits the pattern
// 0, 1, 2, 2, 1, 3.
void Gizmo::Mesh::setQuad(const float3& c, const float3& u, const float3& v) {
    scratchPositions.assign({c - u - v, c - u + v, c + u - v, c + u + v});
}

void Gizmo::Mesh::setBox(const float3& c, const float3& h) {
    scratchPositions.clear();
    for (int k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k choose the positive side in x, y and z, so corner 5 is (+x, -y,
        // +z). The table in setBoxIndices relies on this numbering.
        scratchPositions.push_back(c + float3((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z));
    }
}

void Gizmo::Mesh::setBoxIndices() {
    // The faces are -z, +z, -x, +x, -y and +y. Corners are ordered so that all six wind the same
    // way seen from outside, matching the cylinder.
    static const uint16_t faces[6][4] = {{0, 1, 2, 3}, {6, 7, 4, 5}, {4, 0, 6, 2},
                                         {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
    scratchIndices.clear();
    for (const auto& f : faces) {
        scratchIndices.insert(scratchIndices.end(), {f[0], f[1], f[2], f[2], f[1], f[3]});
    }
}

// The scratch is left as it was, so committing twice appends the piece twice. Colour bytes are
// stored unchanged; any conversion must be done before the call.
void Gizmo::Mesh::commit(filament::MaterialInstance* mi, const uint8_t* color) {
    static const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t* c = color ? color : white;
    const size_t firstVertex = vertices.size();
    const size_t firstIndex = indices.size();
    for (const float3& p : scratchPositions) {
        vertices.push_back(Vertex{p, float2(0.0f), {c[0], c[1], c[2], c[3]}});
    }
    for (uint16_t i : scratchIndices) {
        // Scratch indices start at 0, so they are shifted past the vertices already present: after
        // a 16-vertex piece, index 0 becomes 16. The sum is cut to 16 bits, so the whole mesh must
        // stay within 65536 vertices.
        indices.push_back(uint16_t(i + firstVertex));
    }
    // Without vertices there is no valid maxIndex, which is inclusive, so no part is recorded and
    // later parts take lower numbers.
    if (!scratchPositions.empty()) {
        Part part;
        part.indexOffset = firstIndex;
        // Only whole triangles count: 7 indices would give a count of 6.
        part.indexCount = scratchIndices.size() / 3 * 3;
        part.minIndex = firstVertex;
        part.maxIndex = vertices.size() - 1;
        part.type = 4;
        part.materialInstance = mi;
        parts.push_back(part);
    }
}

bool Gizmo::Mesh::mergeParts(size_t i) {
    if (i + 1 >= parts.size()) {
        return false;
    }
    Part& a = parts[i];
    const Part& b = parts[i + 1];
    // The index ranges must touch, because the merged part is still a single offset and count.
    if (a.materialInstance != b.materialInstance || a.type != b.type || a.indexOffset + a.indexCount != b.indexOffset) {
        return false;
    }
    a.indexCount += b.indexCount;
    // Keeping a's minIndex and taking b's maxIndex covers both pieces because commit appends
    // vertices in order.
    a.maxIndex = b.maxIndex;
    // Later parts move down by one, so indices held by a caller go stale. b refers to the erased
    // slot and must not be read after this.
    parts.erase(parts.begin() + std::ptrdiff_t(i) + 1);
    return true;
}

void Gizmo::Mesh::copyFrom(const Mesh& other) {
    // Assignment keeps the storage this mesh already has when it is large enough.
    vertices = other.vertices;
    indices = other.indices;
    // Material instance pointers are copied as they are, so both meshes refer to the same
    // instances.
    parts = other.parts;
    scratchPositions = other.scratchPositions;
    scratchIndices = other.scratchIndices;
}

namespace Impl {

void gizmoVertexColor(const uint8_t in[4], uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) {
        // The 0.8 step truncates, while the power step rounds to nearest. A byte of 255 becomes
        // 204, which is the final value for alpha; for R, G and B it goes on to 156.
        const int scaled = std::clamp(int(float(in[i]) * 0.8f), 0, 255);
        if (i == 3) {
            out[i] = uint8_t(scaled);
        } else {
            out[i] = uint8_t(std::clamp(int(255.0f * std::pow(float(scaled) / 255.0f, 2.2f) + 0.5f), 0, 255));
        }
    }
}

namespace {

struct Colors {
    uint8_t red[4], green[4], blue[4], white[4], orange[4];
    explicit Colors(const Gizmo::Style& style) {
        gizmoVertexColor(style.colors[0], red);
        gizmoVertexColor(style.colors[1], green);
        gizmoVertexColor(style.colors[2], blue);
        gizmoVertexColor(style.colors[4], white);
        gizmoVertexColor(style.colors[5], orange);
    }
};

const float3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Parts 3 to 7 of translate and scale: the three plane squares, the centre band and the centre dot.
void planesAndCentre(const Gizmo::Style& st, const Colors& c, filament::MaterialInstance* mi, Gizmo::Mesh& mesh) {
    static const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    const float h = st.handleSize * 0.5f;
    const float3 centres[3] = {{0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}};
    const float3 us[3] = {{h, 0, 0}, {0, h, 0}, {h, 0, 0}};
    // The last v points along -Z so that all three squares wind the same way relative to the
    // positive axis they are perpendicular to. The colour of each square is that of this axis.
    const float3 vs[3] = {{0, h, 0}, {0, 0, h}, {0, 0, -h}};
    const uint8_t* colors[3] = {c.blue, c.red, c.green};
    for (int p = 0; p < 3; ++p) {
        mesh.setQuad(centres[p], us[p], vs[p]);
        mesh.scratchIndices.assign(quad, quad + 6);
        mesh.commit(mi, colors[p]);
    }
    // The band and dot come last, as parts 6 and 7, which holds only if each axis handle before
    // them has been merged into one part.
    mesh.addRing({0, 0, 0}, {0, 0, 1}, st.ringSegments, 2, 0, st.handleSize, 0.015f, 0.0f, 2.0f * kPi);
    mesh.commit(mi, c.white);
    mesh.addDisc({0, 0, 0}, {0, 0, 1}, st.sideCount, 0, 0.025f);
    mesh.commit(mi, c.orange);
}

} // namespace

// Parts are appended without clearing the mesh, so the numbering starts at 0 only for an empty
// one. Any other mode adds nothing.
void buildGizmoMesh(int mode, const Gizmo::Style& st, filament::MaterialInstance* mi, Gizmo::Mesh& mesh) {
    const Colors c(st);
    const uint8_t* axisColors[3] = {c.red, c.green, c.blue};
    if (mode == Gizmo::TRANSLATE || mode == Gizmo::SCALE) {
        for (int i = 0; i < 3; ++i) {
            const float3 a = kAxes[i];
            mesh.addCylinder(a * st.handleSize, a * st.shaftEnd, st.sideCount, 0, st.shaftRadius);
            mesh.commit(mi, axisColors[i]);
            if (mode == Gizmo::TRANSLATE) {
                mesh.addCone(a * st.shaftEnd, a * st.tip, st.sideCount * 4, 0, st.shaftRadius * 4.0f);
            } else {
                mesh.setBox(a * 0.925f, float3(st.handleSize * 0.5f));
                mesh.setBoxIndices();
            }
            mesh.commit(mi, axisColors[i]);
            // The shaft and its head are the last two parts; merging them leaves one part per
            // axis, numbered 0 to 2. This counts on both commits having added a part, so sideCount
            // must be at least 3.
            mesh.mergeParts(mesh.parts.size() - 2);
        }
        planesAndCentre(st, c, mi, mesh);
    } else if (mode == Gizmo::ROTATE) {
        const float3 axes[3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
        const float radii[3] = {0.72f, 0.6975f, 0.675f};
        for (int k = 0; k < 3; ++k) {
            // Only the half turn from pi to 2 pi is built, centred on the frame's side vector.
            // ringFacing measures its angle from that same direction.
            mesh.addRing({0, 0, 0}, axes[k], st.ringSegments, st.sideCount, 0, radii[k], st.shaftRadius, kPi,
                         2.0f * kPi);
            mesh.commit(mi, axisColors[k]);
        }
        mesh.addRing({0, 0, 0}, {0, 0, 1}, st.ringSegments, 2, 0, 0.9f, 0.015f, 0.0f, 2.0f * kPi);
        mesh.commit(mi, c.white);
    }
}

// Shapes are added in the order of the mesh parts: three axes, then the three squares, or the
// rings about Y, Z and X followed by the outer band. In translate and scale, a single sphere at
// the centre stands where the mesh has both band and dot.
void buildGizmoPickSet(int mode, const Gizmo::Style& st, ShapeSet& set) {
    if (mode == Gizmo::TRANSLATE || mode == Gizmo::SCALE) {
        for (int i = 0; i < 3; ++i) {
            const double3 a = double3(kAxes[i]);
            set.addCapsule(a * double(st.handleSize), a * double(st.tip), 0, 0.08);
        }
        set.addRect({0.5, 0.5, 0}, {0.07, 0, 0}, {0, 0.07, 0}, 0);
        set.addRect({0, 0.5, 0.5}, {0, 0, 0.07}, {0, 0.07, 0}, 0);
        set.addRect({0.5, 0, 0.5}, {0.07, 0, 0}, {0, 0, 0.07}, 0);
        set.addSphere({0, 0, 0}, 0, double(st.handleSize + 16.0f * st.shaftRadius));
    } else if (mode == Gizmo::ROTATE) {
        const float3 axes[4] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
        // The picking rings are thicker than the drawn ones: the outer band reaches from 0.82 to
        // 0.98, against 0.885 to 0.915 in the mesh. Their 32 steps are fixed and do not follow the
        // style.
        const float radii[4] = {0.72f, 0.675f, 0.63f, 0.9f};
        Gizmo::Mesh scratch;
        for (int k = 0; k < 4; ++k) {
            if (k < 3) {
                scratch.addRing({0, 0, 0}, axes[k], 32, 32, 0, radii[k], 0.08f, kPi, 2.0f * kPi);
            } else {
                scratch.addRing({0, 0, 0}, axes[k], 32, 2, 0, radii[k], 0.08f, 0.0f, 2.0f * kPi);
            }
            // The scratch is copied and widened to double here because the next addRing clears it.
            std::vector<double3> vertices(scratch.scratchPositions.begin(), scratch.scratchPositions.end());
            const uint16_t v = set.addVertexList(std::move(vertices));
            const uint16_t i = set.addIndexList(scratch.scratchIndices);
            // The vertex list id takes the low 16 bits and the index list id the next 16: ids 1
            // and 2 pack to 0x20001. Widening before the shift keeps a large id from overflowing
            // int.
            set.addMesh(uint64_t(v) | (uint64_t(i) << 16), 0, 0);
        }
    }
}

} // namespace Impl
} // namespace Tulm
