#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm {

// The half-edge structure of one index buffer (faces of a fixed number of corners), with twins across shared
// edges, and the greedy vertex labelling built on it: each vertex gets one of eight labels such that, as far as
// eight allow, the corners of every triangle carry different labels.
//
// Ids at or above the vertex count (the all-ones id of 16- and 32-bit buffers among them) have no vertex-table
// entry and are skipped by every walk. Walks around a vertex are bounded by the number of half-edges, so a
// non-manifold or inconsistently wound mesh ends them like a boundary does.
class HalfEdgeMesh {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    struct HalfEdge {
        uint32_t from = 0;
        uint32_t to = 0;
        uint32_t twin = NONE; // half-edge of the neighbouring face running the other way; NONE at a boundary
        uint32_t next = NONE; // the next corner's half-edge in the same face
        uint32_t vertex = NONE;
        uint32_t edge = NONE;
        uint32_t face = NONE;
    };

    // 16-bit ids: 65535 is the all-ones id; 32-bit ids: 4294967295.
    bool build(const uint16_t* indices, size_t count, uint32_t corners, size_t vertexCount);
    bool build(const uint32_t* indices, size_t count, uint32_t corners, size_t vertexCount);

    // The vertices joined to `vertex` by an edge (ids without a vertex-table entry left out).
    void neighbours(uint32_t vertex, std::vector<uint32_t>& out) const;

    std::vector<HalfEdge> halfEdges; // one per corner, in index order
    std::vector<uint32_t> vertices;  // first half-edge starting at each vertex id, or NONE
    std::vector<uint32_t> edges;     // first half-edge of each undirected edge, in order of appearance
    std::vector<uint32_t> faces;     // half-edge of each face's first corner
    uint32_t allOnes = NONE;         // the all-ones id of the last build's variant
    std::string error;

private:
    template <typename Index> bool buildFrom(const Index* indices, size_t count, uint32_t corners, size_t n);
};

// Labels for the vertices of a triangle list with `vertexCount` vertices (ids of the 16- or 32-bit variant):
// with every corner its own vertex, or when the half-edge build fails, the corner position modulo 16; otherwise
// the index (0 to 7) of the label each vertex got, 0 for one left unlabelled. Empty when an index is at or above
// the vertex count and is not the variant's all-ones id: such a buffer is not labelled.
std::vector<uint32_t> labelVertices(const uint16_t* indices, size_t count, size_t vertexCount);
std::vector<uint32_t> labelVertices(const uint32_t* indices, size_t count, size_t vertexCount);

} // namespace Tulm
