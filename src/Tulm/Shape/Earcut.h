#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Impl {

// Ear-clipping triangulation of one polygon with holes, after the earcut algorithm: the holes are bridged into the
// outer ring from left to right, ears are cut in ring order, polygons of more than 80 points look up the points
// inside a candidate ear through a z-order curve, and rings that do not come apart into ears are filtered, cured of
// small self-intersections and finally split. Where no two rings share a point it keeps the reference
// implementation's order of operations, so its triangles come out index for index as that implementation's do.
//
// Rings that share a point (a hole against the outer ring or against another hole at a vertex) are joined there
// rather than bridged, and once all holes are in, the edges meeting at every shared point are paired again by their
// directions so that each corner there spans one piece of the inside; the ring then comes apart into loops that
// are cut into ears one by one. The reference order goes wrong on such polygons (bridges along an edge, corners
// that overlap), filling holes or losing parts of the polygon.
//
// The rings are read where they lie (no copy of the caller's points); each point becomes one node of a linked list
// in storage that an instance keeps and reuses from call to call. An instance belongs to one thread at a time.
class Earcut {
public:
    // Where the 2D point k of a ring comes from: its first coordinate is points[k * stride + first], negated when
    // `negateFirst` is set, and its second likewise.
    struct Layout {
        uint32_t stride = 2;
        uint8_t first = 0;
        uint8_t second = 1;
        bool negateFirst = false;
        bool negateSecond = false;
    };

    Earcut();
    ~Earcut();
    Earcut(const Earcut&) = delete;
    Earcut& operator=(const Earcut&) = delete;

    // Forgets the rings (and sets the layout for the next ones).
    void clear(const Layout& layout);
    // Adds a ring: the first one is the outer boundary, every further one a hole. The triangles name point k of
    // this ring as `firstIndex` + k.
    void addRing(const double* points, uint64_t count, uint32_t firstIndex);
    void addRing(const float* points, uint64_t count, uint32_t firstIndex);

    // Appends three indices per triangle to `indices`. Answers false (and appends nothing) when a point of a ring
    // is not finite; degenerate rings give fewer triangles or none and still answer true.
    bool triangulate(std::vector<uint32_t>& indices);

    // Releases the node storage when it has grown past `maxNodes`.
    void trim(size_t maxNodes);

    struct Node; // opaque outside Earcut.cpp

private:
    struct Ring {
        const void* points;
        uint64_t count;
        uint32_t firstIndex;
        bool isFloat;
    };

    template <typename T> Node* linkedList(const Ring& ring, bool clockwise);
    Node* linkRing(const Ring& ring, bool clockwise);
    Node* eliminateHoles(Node* outerNode);
    Node* eliminateHole(Node* hole, Node* outerNode);
    bool ringsTouch(Node* outerNode);
    bool joinAtSharedPoint(Node* hole, Node* outerNode);
    bool rejoinAt(Node* const* group, size_t count);
    bool alternates(bool leavingFirst, int& spikes) const;
    void splitAtSharedPoints(Node* start);
    Node* findHoleBridge(Node* hole, Node* outerNode);
    void earcutLinked(Node* ear, int pass);
    bool isEar(Node* ear) const;
    bool isEarHashed(Node* ear) const;
    Node* cureLocalIntersections(Node* start);
    void splitEarcut(Node* start);
    void indexCurve(Node* start);
    int32_t zOrder(double x, double y) const;
    Node* filterPoints(Node* start, Node* end = nullptr);
    Node* splitPolygon(Node* a, Node* b);
    Node* allocate(size_t count);
    Node* newNode(uint32_t i, uint32_t index, double x, double y);
    void emit(const Node* a, const Node* b, const Node* c);

    Layout layout_;
    std::vector<Ring> rings_;
    std::vector<Node*> holes_;

    // Rings that share a point: the holes' boxes, where the points lie, the edges met at one shared point, and the
    // loops the ring comes apart into.
    struct Box;
    struct Place;
    struct Edge;
    bool touching_ = false;
    std::vector<Box> boxes_;
    std::vector<Place> places_;
    std::vector<Node*> shared_;
    std::vector<Edge> edges_;
    std::vector<Edge> order_;
    std::vector<Node*> loops_;

    std::vector<Node*> zNodes_;   // the ring being indexed, in ring order
    std::vector<uint64_t> zKeys_; // z in the high half, the node's place in zNodes_ in the low half
    std::vector<uint32_t>* out_ = nullptr;

    // Node storage: blocks that stay allocated between calls; `block_` and `used_` say where the next node goes.
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::vector<size_t> blockSizes_;
    size_t block_ = 0;
    size_t used_ = 0;

    uint32_t vertices_ = 0; // running number of the points linked so far, over all rings
    bool finite_ = true;
    bool hashing_ = false;
    double minX_ = 0.0;
    double minY_ = 0.0;
    double invSize_ = 0.0;
};

} // namespace Tulm::Impl
