#include "Tulm/Shape/Earcut.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tulm::Impl {

// One point of a ring in the circular list. Splitting the polygon copies nodes, so `i` (the running point number)
// can occur twice; `index` is what the triangles name.
struct Earcut::Node {
    double x;
    double y;
    Node* prev;
    Node* next;
    // neighbours along the z-order curve
    Node* prevZ;
    Node* nextZ;
    uint32_t i;
    uint32_t index;
    int32_t z;
    // a hole of one point: never filtered away
    bool steiner;
};

namespace {

using Node = Earcut::Node;

// Twice the signed area of the triangle; negative for a convex corner of a ring in the list's orientation.
inline double area(const Node* p, const Node* q, const Node* r) {
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

inline bool equals(const Node* a, const Node* b) {
    return a->x == b->x && a->y == b->y;
}

// Whether p lies in the triangle a, b, c or on its edges.
inline bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

inline int sign(double v) {
    return (0.0 < v) - (v < 0.0);
}

// q on the segment p-r, given that the three are collinear.
inline bool onSegment(const Node* p, const Node* q, const Node* r) {
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

bool intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
    const int o1 = sign(area(p1, q1, p2));
    const int o2 = sign(area(p1, q1, q2));
    const int o3 = sign(area(p2, q2, p1));
    const int o4 = sign(area(p2, q2, q1));
    if (o1 != o2 && o3 != o4)
        return true;
    if (o1 == 0 && onSegment(p1, p2, q1))
        return true;
    if (o2 == 0 && onSegment(p1, q2, q1))
        return true;
    if (o3 == 0 && onSegment(p2, p1, q2))
        return true;
    if (o4 == 0 && onSegment(p2, q1, q2))
        return true;
    return false;
}

// Whether the diagonal a-b crosses an edge of the ring (edges at a or b do not count).
bool intersectsPolygon(const Node* a, const Node* b) {
    const Node* p = a;
    do {
        if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i && intersects(p, p->next, a, b))
            return true;
        p = p->next;
    } while (p != a);
    return false;
}

// Whether the diagonal a-b leaves a into the inside of the ring.
bool locallyInside(const Node* a, const Node* b) {
    return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                         : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
}

// Whether the middle of the diagonal a-b lies inside the ring (crossing count along a ray).
bool middleInside(const Node* a, const Node* b) {
    const Node* p = a;
    bool inside = false;
    const double px = (a->x + b->x) / 2;
    const double py = (a->y + b->y) / 2;
    do {
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
            inside = !inside;
        p = p->next;
    } while (p != a);
    return inside;
}

bool isValidDiagonal(const Node* a, const Node* b) {
    return a->next->i != b->i && a->prev->i != b->i && !intersectsPolygon(a, b) &&
           ((locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b) &&
             // no opposite-facing sectors
             (area(a->prev, a, b->prev) != 0.0 || area(a, b->prev, b) != 0.0)) ||
            // the zero-length diagonal between two copies of one point
            (equals(a, b) && area(a->prev, a, a->next) > 0 && area(b->prev, b, b->next) > 0));
}

// Whether the sector at m contains the sector at p (both corners of the outer ring seen from a hole).
bool sectorContainsSector(const Node* m, const Node* p) {
    return area(m->prev, m, p->prev) < 0 && area(p->next, m, m->next) < 0;
}

Node* getLeftmost(Node* start) {
    Node* p = start;
    Node* leftmost = start;
    do {
        if (p->x < leftmost->x || (p->x == leftmost->x && p->y < leftmost->y))
            leftmost = p;
        p = p->next;
    } while (p != start);
    return leftmost;
}

void removeNode(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
    if (p->prevZ)
        p->prevZ->nextZ = p->nextZ;
    if (p->nextZ)
        p->nextZ->prevZ = p->prevZ;
}

} // namespace

Earcut::Earcut() = default;
Earcut::~Earcut() = default;

void Earcut::clear(const Layout& layout) {
    layout_ = layout;
    rings_.clear();
}

void Earcut::addRing(const double* points, uint64_t count, uint32_t firstIndex) {
    rings_.push_back({points, count, firstIndex, false});
}

void Earcut::addRing(const float* points, uint64_t count, uint32_t firstIndex) {
    rings_.push_back({points, count, firstIndex, true});
}

void Earcut::trim(size_t maxNodes) {
    size_t total = 0;
    for (size_t s : blockSizes_)
        total += s;
    if (total > maxNodes) {
        blocks_.clear();
        blockSizes_.clear();
    }
    block_ = 0;
    used_ = 0;
}

// `count` consecutive nodes. The rest of a block too small for them stays unused until the next call.
Earcut::Node* Earcut::allocate(size_t count) {
    while (block_ < blocks_.size() && blockSizes_[block_] - used_ < count) {
        ++block_;
        used_ = 0;
    }
    if (block_ == blocks_.size()) {
        const size_t size = std::max({size_t(256), count, blockSizes_.empty() ? size_t(0) : blockSizes_.back() * 2});
        blocks_.push_back(std::make_unique_for_overwrite<Node[]>(size));
        blockSizes_.push_back(size);
        used_ = 0;
    }
    Node* n = &blocks_[block_][used_];
    used_ += count;
    return n;
}

Earcut::Node* Earcut::newNode(uint32_t i, uint32_t index, double x, double y) {
    Node* n = allocate(1);
    *n = {x, y, nullptr, nullptr, nullptr, nullptr, i, index, 0, false};
    return n;
}

void Earcut::emit(const Node* a, const Node* b, const Node* c) {
    out_->push_back(a->index);
    out_->push_back(b->index);
    out_->push_back(c->index);
}

// Links a ring in the wanted winding (outer rings clockwise, holes counter-clockwise, in earcut's sense of the
// signed area) and drops a closing point equal to the first. The ring's nodes lie side by side, so linking it
// either way round is one pass over them.
template <typename T> Earcut::Node* Earcut::linkedList(const Ring& ring, bool clockwise) {
    const size_t len = size_t(ring.count);
    if (len == 0)
        return nullptr;
    const size_t stride = layout_.stride;
    const T* first = static_cast<const T*>(ring.points) + layout_.first;
    const T* second = static_cast<const T*>(ring.points) + layout_.second;
    const bool negateFirst = layout_.negateFirst;
    const bool negateSecond = layout_.negateSecond;

    Node* nodes = allocate(len);
    const uint32_t base = vertices_;
    bool finite = true;
    for (size_t k = 0; k < len; ++k) {
        const double x = double(first[k * stride]);
        const double y = double(second[k * stride]);
        finite &= std::isfinite(x) && std::isfinite(y);
        nodes[k] = {negateFirst ? -x : x, negateSecond ? -y : y,         nullptr, nullptr, nullptr, nullptr,
                    base + uint32_t(k),   ring.firstIndex + uint32_t(k), 0,       false};
    }
    if (!finite) {
        finite_ = false;
        return nullptr;
    }
    double sum = 0.0;
    for (size_t i = 0, j = len - 1; i < len; j = i++)
        sum += (nodes[j].x - nodes[i].x) * (nodes[i].y + nodes[j].y);

    Node* last;
    if (clockwise == (sum > 0)) {
        for (size_t k = 0; k < len; ++k) {
            nodes[k].next = &nodes[k + 1 < len ? k + 1 : 0];
            nodes[k].prev = &nodes[k > 0 ? k - 1 : len - 1];
        }
        last = &nodes[len - 1];
    } else {
        for (size_t k = 0; k < len; ++k) {
            nodes[k].next = &nodes[k > 0 ? k - 1 : len - 1];
            nodes[k].prev = &nodes[k + 1 < len ? k + 1 : 0];
        }
        last = &nodes[0];
    }
    if (equals(last, last->next)) {
        removeNode(last);
        last = last->next;
    }
    vertices_ += uint32_t(len);
    return last;
}

Earcut::Node* Earcut::linkRing(const Ring& ring, bool clockwise) {
    return ring.isFloat ? linkedList<float>(ring, clockwise) : linkedList<double>(ring, clockwise);
}

bool Earcut::triangulate(std::vector<uint32_t>& indices) {
    out_ = &indices;
    block_ = 0;
    used_ = 0;
    vertices_ = 0;
    finite_ = true;
    hashing_ = false;
    if (rings_.empty())
        return true;

    int64_t threshold = 80;
    for (const Ring& r : rings_)
        threshold -= int64_t(r.count);

    const size_t start = indices.size();
    Node* outerNode = linkRing(rings_[0], true);
    if (outerNode && outerNode->prev != outerNode->next) {
        if (rings_.size() > 1)
            outerNode = eliminateHoles(outerNode);
        if (finite_) {
            hashing_ = threshold < 0;
            if (hashing_) {
                // The box of every linked point (holes included), so that every z value is in range.
                Node* p = outerNode->next;
                double minX = outerNode->x, maxX = outerNode->x;
                double minY = outerNode->y, maxY = outerNode->y;
                do {
                    minX = std::min(minX, p->x);
                    minY = std::min(minY, p->y);
                    maxX = std::max(maxX, p->x);
                    maxY = std::max(maxY, p->y);
                    p = p->next;
                } while (p != outerNode);
                minX_ = minX;
                minY_ = minY;
                const double size = std::max(maxX - minX, maxY - minY);
                invSize_ = size != 0.0 ? 32767.0 / size : 0.0;
            }
            earcutLinked(outerNode, 0);
        }
    }
    if (!finite_) {
        indices.resize(start);
        return false;
    }
    return true;
}

void Earcut::earcutLinked(Node* ear, int pass) {
    if (!ear)
        return;
    if (!pass && hashing_)
        indexCurve(ear);

    Node* stop = ear;
    while (ear->prev != ear->next) {
        Node* prev = ear->prev;
        Node* next = ear->next;
        if (hashing_ ? isEarHashed(ear) : isEar(ear)) {
            emit(prev, ear, next);
            removeNode(ear);
            // skipping the next point gives fewer sliver triangles
            ear = next->next;
            stop = next->next;
            continue;
        }
        ear = next;
        // a whole round without an ear
        if (ear == stop) {
            if (!pass) {
                earcutLinked(filterPoints(ear), 1);
            } else if (pass == 1) {
                ear = cureLocalIntersections(filterPoints(ear));
                earcutLinked(ear, 2);
            } else if (pass == 2) {
                splitEarcut(ear);
            }
            break;
        }
    }
}

bool Earcut::isEar(Node* ear) const {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    if (area(a, b, c) >= 0)
        return false; // reflex
    const double ax = a->x, ay = a->y, bx = b->x, by = b->y, cx = c->x, cy = c->y;
    for (const Node* p = c->next; p != a; p = p->next) {
        if (pointInTriangle(ax, ay, bx, by, cx, cy, p->x, p->y) && area(p->prev, p, p->next) >= 0)
            return false;
    }
    return true;
}

bool Earcut::isEarHashed(Node* ear) const {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    if (area(a, b, c) >= 0)
        return false;
    const double ax = a->x, ay = a->y, bx = b->x, by = b->y, cx = c->x, cy = c->y;
    const double minTX = std::min(ax, std::min(bx, cx));
    const double minTY = std::min(ay, std::min(by, cy));
    const double maxTX = std::max(ax, std::max(bx, cx));
    const double maxTY = std::max(ay, std::max(by, cy));
    // Every point of the triangle's box has its z in this range; the z-list is sorted by z.
    const int32_t minZ = zOrder(minTX, minTY);
    const int32_t maxZ = zOrder(maxTX, maxTY);

    for (const Node* p = ear->nextZ; p && p->z <= maxZ; p = p->nextZ) {
        if (p != a && p != c && pointInTriangle(ax, ay, bx, by, cx, cy, p->x, p->y) && area(p->prev, p, p->next) >= 0)
            return false;
    }
    for (const Node* p = ear->prevZ; p && p->z >= minZ; p = p->prevZ) {
        if (p != a && p != c && pointInTriangle(ax, ay, bx, by, cx, cy, p->x, p->y) && area(p->prev, p, p->next) >= 0)
            return false;
    }
    return true;
}

Earcut::Node* Earcut::cureLocalIntersections(Node* start) {
    Node* p = start;
    do {
        Node* a = p->prev;
        Node* b = p->next->next;
        // the edge before p crosses the edge after p's successor
        if (!equals(a, b) && intersects(a, p, p->next, b) && locallyInside(a, b) && locallyInside(b, a)) {
            emit(a, p, b);
            removeNode(p);
            removeNode(p->next);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return filterPoints(p);
}

void Earcut::splitEarcut(Node* start) {
    Node* a = start;
    do {
        Node* b = a->next->next;
        while (b != a->prev) {
            if (a->i != b->i && isValidDiagonal(a, b)) {
                Node* c = splitPolygon(a, b);
                a = filterPoints(a, a->next);
                c = filterPoints(c, c->next);
                earcutLinked(a, 0);
                earcutLinked(c, 0);
                return;
            }
            b = b->next;
        }
        a = a->next;
    } while (a != start);
}

Earcut::Node* Earcut::eliminateHoles(Node* outerNode) {
    holes_.clear();
    for (size_t r = 1; r < rings_.size(); ++r) {
        Node* list = linkRing(rings_[r], false);
        if (list) {
            if (list == list->next)
                list->steiner = true;
            holes_.push_back(getLeftmost(list));
        }
    }
    if (!finite_)
        return outerNode;
    std::sort(holes_.begin(), holes_.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
    for (Node* hole : holes_)
        outerNode = eliminateHole(hole, outerNode);
    return outerNode;
}

Earcut::Node* Earcut::eliminateHole(Node* hole, Node* outerNode) {
    Node* bridge = findHoleBridge(hole, outerNode);
    if (!bridge)
        return outerNode;
    Node* bridgeReverse = splitPolygon(bridge, hole);
    // drop collinear points around the cut; the outer ring goes on from the bridge
    filterPoints(bridgeReverse, bridgeReverse->next);
    return filterPoints(bridge, bridge->next);
}

// The outer point that the hole's leftmost point connects to: the nearer end of the first edge that a ray to the
// left meets, or a point inside the triangle so formed that makes the smallest angle with the ray.
Earcut::Node* Earcut::findHoleBridge(Node* hole, Node* outerNode) {
    Node* p = outerNode;
    const double hx = hole->x;
    const double hy = hole->y;
    double qx = -std::numeric_limits<double>::infinity();
    Node* m = nullptr;
    do {
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            const double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < p->next->x ? p : p->next;
                if (x == hx)
                    return m; // the hole touches the edge
            }
        }
        p = p->next;
    } while (p != outerNode);
    if (!m)
        return nullptr;

    const Node* stop = m;
    const double mx = m->x;
    const double my = m->y;
    double tanMin = std::numeric_limits<double>::infinity();
    p = m;
    do {
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            pointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            const double tan = std::abs(hy - p->y) / (hx - p->x);
            if (locallyInside(p, hole) &&
                (tan < tanMin || (tan == tanMin && (p->x > m->x || (p->x == m->x && sectorContainsSector(m, p)))))) {
                m = p;
                tanMin = tan;
            }
        }
        p = p->next;
    } while (p != stop);
    return m;
}

// Links the ring's nodes along the z-order curve. Nodes of equal z may come in any order: the ear tests visit every
// node of a z range either way.
void Earcut::indexCurve(Node* start) {
    zNodes_.clear();
    zKeys_.clear();
    Node* p = start;
    do {
        p->z = p->z ? p->z : zOrder(p->x, p->y);
        zKeys_.push_back(uint64_t(uint32_t(p->z)) << 32 | uint64_t(zNodes_.size()));
        zNodes_.push_back(p);
        p = p->next;
    } while (p != start);
    std::sort(zKeys_.begin(), zKeys_.end());
    Node* prev = nullptr;
    for (uint64_t key : zKeys_) {
        Node* n = zNodes_[size_t(key & 0xFFFFFFFFu)];
        n->prevZ = prev;
        if (prev)
            prev->nextZ = n;
        prev = n;
    }
    prev->nextZ = nullptr;
}

// Interleaves the bits of the point's 15-bit grid coordinates in the polygon's box.
int32_t Earcut::zOrder(double px, double py) const {
    int32_t x = int32_t((px - minX_) * invSize_);
    int32_t y = int32_t((py - minY_) * invSize_);
    x = (x | (x << 8)) & 0x00FF00FF;
    x = (x | (x << 4)) & 0x0F0F0F0F;
    x = (x | (x << 2)) & 0x33333333;
    x = (x | (x << 1)) & 0x55555555;
    y = (y | (y << 8)) & 0x00FF00FF;
    y = (y | (y << 4)) & 0x0F0F0F0F;
    y = (y | (y << 2)) & 0x33333333;
    y = (y | (y << 1)) & 0x55555555;
    return x | (y << 1);
}

// Removes duplicate and collinear points from start up to end.
Earcut::Node* Earcut::filterPoints(Node* start, Node* end) {
    if (!end)
        end = start;
    Node* p = start;
    bool again;
    do {
        again = false;
        if (!p->steiner && (equals(p, p->next) || area(p->prev, p, p->next) == 0)) {
            removeNode(p);
            p = end = p->prev;
            if (p == p->next)
                break;
            again = true;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

// Cuts the ring in two along a-b: a and b link to each other, copies of them close the other half, whose b copy
// is returned.
Earcut::Node* Earcut::splitPolygon(Node* a, Node* b) {
    Node* a2 = newNode(a->i, a->index, a->x, a->y);
    Node* b2 = newNode(b->i, b->index, b->x, b->y);
    Node* an = a->next;
    Node* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

} // namespace Tulm::Impl
