/*
 * Turns a face index list into half-edge connectivity and uses it to give the vertices of a
 * triangle mesh small labels that differ, where a free label can be found, between the corners of
 * a face. The build makes one half-edge per index, numbers the undirected edges, then pairs
 * opposite half-edges as twins. The labelling walks from face to face through those twins, so it
 * needs a build that succeeded. Along the way it keeps two arrays in step: the label each vertex
 * holds and the labels its neighbours leave free. Where no mesh is built, labels come from corner
 * positions instead.
 */
#include "Tulm/Resource/HalfEdgeMesh.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>

namespace Tulm {

namespace {

// Order matters: (1, 2) gives 0x0000000100000002 and (2, 1) another key. Undirected lookups must
// therefore sort the pair first, while directed ones rely on the difference.
uint64_t pairKey(uint32_t a, uint32_t b) {
    return (uint64_t(a) << 32) | b;
}

// The standard hash of an integer is the integer itself: vertex pairs that share their second vertex would share
// their low bits, and so their bucket in a power-of-two table, which then grows without end trying to spread
// them. The pairs are mixed first (the finaliser of MurmurHash3).
struct PairHash {
    size_t operator()(uint64_t k) const {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ull;
        k ^= k >> 33;
        return size_t(k);
    }
};

using PairMap = tsl::robin_map<uint64_t, uint32_t, PairHash>;

} // namespace

// Half-edge i belongs to index i, so corner k of face f is half-edge f * c + k, and all stored
// links are such positions. With triangles 0,1,2 and 2,1,3, half-edge 1 runs 1->2 and half-edge 3
// runs 2->1; they share edge 1 and become twins.
template <typename Index>
bool HalfEdgeMesh::buildFrom(const Index* indices, size_t m, uint32_t c, size_t n) {
    halfEdges.clear();
    vertices.clear();
    edges.clear();
    faces.clear();
    // Depends on the index width: 65535 for 16-bit indices, 4294967295 for 32-bit ones. The
    // labelling skips faces that use this value.
    allOnes = std::numeric_limits<Index>::max();
    // The arrays are already cleared here, so refused input leaves an empty mesh. An empty index
    // list is accepted and gives a mesh without faces.
    if (c < 3 || m % c != 0 || (m > 0 && !indices)) {
        return false;
    }
    // A vertex count of 0 means "derive it": the highest index plus one.
    if (n == 0) {
        for (size_t i = 0; i < m; ++i) {
            n = std::max<size_t>(n, size_t(indices[i]) + 1);
        }
    }
    const size_t faceCount = m / c;
    halfEdges.resize(m);
    vertices.assign(n, NONE);
    faces.assign(faceCount, NONE);
    // An estimate, not a bound: the two triangles 0,1,2 and 2,1,3 reserve 4 but have 5 edges, and
    // the vector then grows.
    edges.reserve((c - 1) * faceCount);

    auto corner = [&](size_t f, uint32_t k) { return f * c + k; };
    auto nextCorner = [&](size_t f, uint32_t k) { return corner(f, (k + 1) % c); };

    PairMap edgeOf(16);
    // Set before reserving, because the table size that reserve picks depends on the load factor.
    edgeOf.max_load_factor(0.5f);
    edgeOf.reserve(edges.capacity());
    std::vector<uint32_t> edgeOfCorner(m);
    for (size_t f = 0; f < faceCount; ++f) {
        for (uint32_t k = 0; k < c; ++k) {
            const uint32_t a = indices[corner(f, k)], b = indices[nextCorner(f, k)];
            // Sorting the ends lets both directions of an edge find the same entry. A new edge
            // takes the current size of `edges` as its number, which is the slot pushed just
            // below.
            const uint64_t key = pairKey(std::min(a, b), std::max(a, b));
            auto [it, added] = edgeOf.try_emplace(key, uint32_t(edges.size()));
            if (added) {
                edges.push_back(NONE);
            }
            edgeOfCorner[corner(f, k)] = it->second;
        }
    }

    PairMap directed(16);
    directed.max_load_factor(0.5f);
    directed.reserve(m);
    for (size_t f = 0; f < faceCount; ++f) {
        for (uint32_t k = 0; k < c; ++k) {
            const size_t at = corner(f, k);
            const uint32_t from = indices[at], to = indices[nextCorner(f, k)];
            // Keeps the first half-edge seen for a direction. A later face that repeats the
            // direction still gets its half-edge, but the pairing below never reaches it, so its
            // twin stays NONE.
            directed.try_emplace(pairKey(from, to), uint32_t(at));
            HalfEdge& h = halfEdges[at];
            h.from = from;
            h.to = to;
            h.twin = NONE;
            h.next = uint32_t(nextCorner(f, k));
            h.vertex = from < n ? from : NONE;
            h.edge = edgeOfCorner[at];
            h.face = uint32_t(f);
            // Vertices, edges and faces each remember the first half-edge that touches them. A
            // vertex no face uses keeps NONE, which `neighbours` tests for.
            if (from < n && vertices[from] == NONE) {
                vertices[from] = uint32_t(at);
            }
            if (edges[h.edge] == NONE) {
                edges[h.edge] = uint32_t(at);
            }
            if (faces[f] == NONE) {
                faces[f] = uint32_t(at);
            }
        }
    }

    for (uint32_t first : edges) {
        const HalfEdge& h = halfEdges[first];
        auto ab = directed.find(pairKey(h.from, h.to));
        auto ba = directed.find(pairKey(h.to, h.from));
        if (ab == directed.end() || ba == directed.end()) {
            continue;
        }
        // An edge from a vertex to itself, as in the triangle 0,0,1, has the same key both ways
        // and would become its own twin. The build fails, with the arrays left filled but the
        // pairing unfinished.
        if (ab->second == ba->second) {
            error += "twin halfedges indicate the same index (" + std::to_string(ab->second) + ")";
            return false;
        }
        halfEdges[ab->second].twin = ba->second;
        halfEdges[ba->second].twin = ab->second;
    }
    return true;
}

bool HalfEdgeMesh::build(const uint16_t* indices, size_t count, uint32_t corners, size_t vertexCount) {
    return buildFrom(indices, count, corners, vertexCount);
}

bool HalfEdgeMesh::build(const uint32_t* indices, size_t count, uint32_t corners, size_t vertexCount) {
    return buildFrom(indices, count, corners, vertexCount);
}

// Collects the far ends of the edges at x by turning from face to face. For the single triangle
// 0,1,2 and x = 0, the first turn adds 1 and stops at the missing twin, then the backward turn
// adds 2.
void HalfEdgeMesh::neighbours(uint32_t x, std::vector<uint32_t>& out) const {
    out.clear();
    if (x >= vertices.size() || vertices[x] == NONE) {
        return;
    }
    auto add = [&](uint32_t v) {
        if (v < vertices.size()) {
            out.push_back(v);
        }
    };
    // The turn around x meets every half-edge at most once on a proper mesh; the step limit ends it where twins
    // of a broken mesh would not lead back to the start.
    const size_t limit = halfEdges.size() + 1;
    const uint32_t start = vertices[x];
    uint32_t h = start;
    for (size_t steps = 0; steps < limit; ++steps) {
        add(halfEdges[h].to);
        const uint32_t twin = halfEdges[h].twin;
        if (twin == NONE) {
            break;
        }
        // The twin ends at x, so the half-edge after it leaves x again, one face further round.
        // Coming back to the start closes the ring and no second turn is needed.
        h = halfEdges[twin].next;
        if (h == start || halfEdges[h].from != x) {
            return;
        }
    }
    // A boundary: turn the other way, over the half-edges that end at x.
    const uint32_t begin = halfEdges[halfEdges[start].next].next;
    uint32_t g = begin;
    for (size_t steps = 0; steps < limit; ++steps) {
        if (halfEdges[g].to != x) {
            return;
        }
        add(halfEdges[g].from);
        const uint32_t twin = halfEdges[g].twin;
        if (twin == NONE) {
            return;
        }
        // The twin leaves x, and two steps forward from it is the half-edge before it, which ends
        // at x. That holds for triangles only; with more corners the test at the top of the loop
        // ends the turn.
        g = halfEdges[halfEdges[twin].next].next;
        if (g == begin) {
            return;
        }
    }
}

namespace {

// Eight labels, one bit each, so a set of labels fits in a mask.
constexpr uint32_t LABEL_BITS = 0xFF;

// The greedy labelling walk over one half-edge mesh (see labelVertices).
class Labeller {
public:
    Labeller(const HalfEdgeMesh& mesh, size_t n) : mesh(mesh), labels(n, 0), masks(n, 0xFFFFFFFFu) {}

    // Breadth-first over faces joined by twins, so a face usually meets corners its neighbours
    // have already labelled.
    void run() {
        const size_t faceCount = mesh.faces.size();
        if (faceCount == 0) {
            return;
        }
        std::vector<bool> unvisited(faceCount, true), queued(faceCount, false);
        size_t remaining = faceCount, cursor = 0;
        std::deque<uint32_t> queue{0};
        while (!queue.empty()) {
            const uint32_t f = queue.front();
            queue.pop_front();
            handle(f);
            // A starting face is not marked as queued, so a neighbour can queue it once more.
            // Without this test `remaining` would then be lowered twice for one face.
            if (unvisited[f]) {
                unvisited[f] = false;
                --remaining;
            }
            uint32_t h = mesh.faces[f];
            for (int k = 0; k < 3; ++k) {
                const uint32_t twin = mesh.halfEdges[h].twin;
                if (twin != HalfEdgeMesh::NONE) {
                    const uint32_t g = mesh.halfEdges[twin].face;
                    if (!queued[g]) {
                        queued[g] = true;
                        queue.push_back(g);
                    }
                }
                h = mesh.halfEdges[h].next;
            }
            // This connected part is done, so the walk restarts at the next unvisited face. The
            // cursor never needs to go back, as visited faces stay visited.
            if (queue.empty() && remaining > 0) {
                while (!unvisited[cursor]) {
                    ++cursor;
                }
                queue.push_back(uint32_t(cursor));
            }
        }
    }

    std::vector<uint32_t> result() const {
        std::vector<uint32_t> out(labels.size(), 0);
        for (size_t v = 0; v < labels.size(); ++v) {
            if (labels[v]) {
                // Turns the bit into its number: 0x10 becomes 4. A vertex left without a label
                // gets 0, the same as one holding bit 1.
                out[v] = uint32_t(__builtin_ctz(labels[v]));
            }
        }
        return out;
    }

private:
    // The reference is to the shared scratch buffer and holds only until the next call.
    const std::vector<uint32_t>& around(uint32_t x) {
        mesh.neighbours(x, scratch);
        return scratch;
    }

    void strike(uint32_t x, uint32_t label) {
        for (uint32_t y : around(x)) {
            masks[y] &= ~label;
        }
    }

    uint32_t usedAround(uint32_t y) {
        uint32_t used = 0;
        for (uint32_t z : around(y)) {
            used |= labels[z];
        }
        return used;
    }

    // Neighbours' masks are recomputed rather than given the bit back, because another vertex
    // around them may still hold the same label.
    void unlabel(uint32_t x) {
        labels[x] = 0;
        // A copy, since `usedAround` refills the scratch buffer inside the loop.
        std::vector<uint32_t> ys = around(x);
        for (uint32_t y : ys) {
            masks[y] = ~usedAround(y);
        }
        masks[x] = x < mesh.vertices.size() && mesh.vertices[x] != HalfEdgeMesh::NONE ? ~usedAround(x) : 0xFFFFFFFFu;
    }

    void giveLowest(uint32_t u) {
        const uint32_t bits = masks[u] & LABEL_BITS;
        if (bits == 0) {
            return;
        }
        // Isolates the lowest set bit: 0b1100 gives 0b0100.
        labels[u] = bits & (~bits + 1);
        strike(u, labels[u]);
    }

    // Labels for all corners at once, lowest bits first, earlier corners first at each bit; all or nothing.
    void choose(const uint32_t* corners, int count) {
        uint32_t chosen[3] = {0, 0, 0};
        int done = 0;
        for (uint32_t bit = 1; bit <= 0x80 && done < count; bit <<= 1) {
            for (int i = 0; i < count; ++i) {
                // Each bit goes to one corner at most, which keeps the chosen labels distinct.
                // With everything free, three corners get 1, 2 and 4; if the first may not use 1,
                // the second takes 1, the first 2 and the third 4.
                if (!chosen[i] && (masks[corners[i]] & bit)) {
                    chosen[i] = bit;
                    ++done;
                    break;
                }
            }
        }
        if (done < count) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            labels[corners[i]] = chosen[i];
        }
        for (int i = 0; i < count; ++i) {
            strike(corners[i], chosen[i]);
        }
    }

    // Decides by how many corners have a label (k) and how many different labels those are (d).
    // Labels 1, 1 and 4 give k = 3 and d = 2, so one of the equal pair is relabelled.
    void handle(uint32_t f) {
        const uint32_t h0 = mesh.faces[f];
        const uint32_t h1 = mesh.halfEdges[h0].next, h2 = mesh.halfEdges[h1].next;
        const uint32_t c[3] = {mesh.halfEdges[h0].from, mesh.halfEdges[h1].from, mesh.halfEdges[h2].from};
        for (uint32_t v : c) {
            if (v == mesh.allOnes || v >= labels.size()) {
                std::fputs("degenerated halfedge\n", stdout);
                std::fflush(stdout);
                return;
            }
        }
        const uint32_t A = c[0], B = c[1], C = c[2];
        int k = 0;
        for (uint32_t v : c) {
            k += labels[v] != 0;
        }
        uint32_t distinct = 0;
        for (uint32_t v : c) {
            distinct |= labels[v];
        }
        const int d = __builtin_popcount(distinct);
        if (k == 0) {
            choose(c, 3);
        } else if (k == 2) {
            int ui = labels[A] == 0 ? 0 : labels[B] == 0 ? 1 : 2;
            const uint32_t u = c[ui], w = c[(ui + 1) % 3];
            if (d == 2) {
                giveLowest(u);
            } else {
                // The two labelled corners clash, so the one after u gives up its label and both
                // are chosen together.
                unlabel(w);
                const uint32_t pair[2] = {u, w};
                choose(pair, 2);
            }
        } else if (k == 3) {
            if (d == 2) {
                const uint32_t x = labels[A] == labels[C] ? C : labels[B] == labels[C] ? B : A;
                unlabel(x);
                giveLowest(x);
            } else if (d == 1) {
                // All three are equal: A keeps its label, which the recomputed masks then deny to
                // B and C.
                labels[B] = 0;
                labels[C] = 0;
                unlabel(B);
                unlabel(C);
                const uint32_t pair[2] = {B, C};
                choose(pair, 2);
            }
        }
    }

    const HalfEdgeMesh& mesh;
    // Per vertex: `labels` holds one bit or 0, and a bit set in `masks` is a label no neighbour
    // holds. Every label change must update the neighbours' masks.
    std::vector<uint32_t> labels;
    std::vector<uint32_t> masks;
    std::vector<uint32_t> scratch;
};

template <typename Index> std::vector<uint32_t> label(const Index* indices, size_t m, size_t n) {
    const uint32_t allOnes = std::numeric_limits<Index>::max();
    for (size_t i = 0; i < m; ++i) {
        // An index out of range gives an empty result, except the all-ones value, which is let
        // through and skipped later.
        if (indices[i] >= n && indices[i] != allOnes) {
            return {};
        }
    }
    HalfEdgeMesh mesh;
    if (n != m && mesh.build(indices, m, 3, n)) {
        Labeller labeller(mesh, n);
        labeller.run();
        return labeller.result();
    }
    // Corner numbering: every corner its own vertex, or a mesh the half-edge build refused.
    std::vector<uint32_t> out(n, 0);
    for (size_t j = 0; j < m; ++j) {
        if (indices[j] < n) {
            // Consecutive corners differ even at the wrap: corners 15, 16 and 17 get 15, 0 and 1.
            // Labels reach 15 here, against 7 from the walk, and a shared vertex keeps its last
            // corner's number.
            out[indices[j]] = uint32_t(j % 16);
        }
    }
    return out;
}

} // namespace

std::vector<uint32_t> labelVertices(const uint16_t* indices, size_t count, size_t vertexCount) {
    return label(indices, count, vertexCount);
}

std::vector<uint32_t> labelVertices(const uint32_t* indices, size_t count, size_t vertexCount) {
    return label(indices, count, vertexCount);
}

} // namespace Tulm
