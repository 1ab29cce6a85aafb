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
    // visited while the ring is taken apart into loops
    bool seen;
};

// A point of a ring, for finding the points that rings share.
struct Earcut::Place {
    double x;
    double y;
    uint32_t ring;
};

struct Earcut::Box {
    double minX;
    double minY;
    double maxX;
    double maxY;
    size_t count; // points of the ring
};

// An edge at a shared point, seen from there.
struct Earcut::Edge {
    double dx; // direction to the edge's other end
    double dy;
    Node* node;   // the node at the shared point
    Node* far;    // the node at the other end
    bool leaving; // node -> far in ring order, else far -> node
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

// Whether the direction from a to q lies in a's sector of the inside, its bounding edges included.
bool sectorHolds(const Node* a, const Node* q) {
    return area(a->prev, a, a->next) < 0 ? area(a, q, a->next) >= 0 && area(a, a->prev, q) >= 0
                                         : area(a, q, a->prev) <= 0 || area(a, a->next, q) <= 0;
}

// Whether the corner h of a hole fits into the corner m of the ring at the same point: each holds the other's
// edges.
bool cornerHolds(const Node* m, const Node* h) {
    return sectorHolds(m, h->prev) && sectorHolds(m, h->next) && sectorHolds(h, m->prev) && sectorHolds(h, m->next);
}

// Whether direction a comes before direction b counter-clockwise from +x.
bool turnsBefore(double ax, double ay, double bx, double by) {
    const bool lowerA = ay < 0 || (ay == 0 && ax < 0);
    const bool lowerB = by < 0 || (by == 0 && bx < 0);
    if (lowerA != lowerB)
        return lowerB;
    return ax * by - ay * bx > 0;
}

bool sameDirection(double ax, double ay, double bx, double by) {
    const bool lowerA = ay < 0 || (ay == 0 && ax < 0);
    const bool lowerB = by < 0 || (by == 0 && bx < 0);
    return lowerA == lowerB && ax * by - ay * bx == 0;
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

// Drops every point equal to the one before it; answers a point that is left.
Node* dropRepeats(Node* start) {
    Node* p = start;
    do {
        while (p->next != p && equals(p, p->next)) {
            if (p->next == start)
                start = p;
            removeNode(p->next);
        }
        p = p->next;
    } while (p != start);
    return start;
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
    if (places_.capacity() > maxNodes || shared_.capacity() > maxNodes || boxes_.capacity() > maxNodes) {
        boxes_ = {};
        places_ = {};
        shared_ = {};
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
    *n = {x, y, nullptr, nullptr, nullptr, nullptr, i, index, 0, false, false};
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
                    base + uint32_t(k),   ring.firstIndex + uint32_t(k), 0,       false,   false};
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
    touching_ = false;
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
            if (touching_) {
                splitAtSharedPoints(outerNode);
                for (Node* loop : loops_)
                    earcutLinked(loop, 0);
            } else {
                earcutLinked(outerNode, 0);
            }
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
    touching_ = ringsTouch(outerNode);
    if (touching_) {
        // A repeated point would give an edge without a direction at a shared point.
        outerNode = dropRepeats(outerNode);
        for (Node*& hole : holes_)
            hole = getLeftmost(dropRepeats(hole));
    }
    std::sort(holes_.begin(), holes_.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
    for (Node* hole : holes_)
        outerNode = eliminateHole(hole, outerNode);
    return outerNode;
}

Earcut::Node* Earcut::eliminateHole(Node* hole, Node* outerNode) {
    // A bridge from a point the ring already has would run along one of its edges.
    if (touching_ && joinAtSharedPoint(hole, outerNode))
        return outerNode;
    Node* bridge = findHoleBridge(hole, outerNode);
    if (!bridge)
        return outerNode;
    Node* bridgeReverse = splitPolygon(bridge, hole);
    // Filtering could take away a point that another ring touches, leaving an edge through it.
    if (touching_)
        return outerNode;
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

// Whether a point of one ring lies on a point of another. A point that a hole shares lies in the hole's box, so
// most polygons are answered by the points in the boxes alone; where those would take many comparisons, all points
// are compared at once, in order.
bool Earcut::ringsTouch(Node* outerNode) {
    boxes_.clear();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Box all = {inf, inf, -inf, -inf, 0}; // the box of every hole
    for (Node* hole : holes_) {
        Box box = {hole->x, hole->y, hole->x, hole->y, 1};
        for (Node* p = hole->next; p != hole; p = p->next) {
            box.minX = std::min(box.minX, p->x);
            box.minY = std::min(box.minY, p->y);
            box.maxX = std::max(box.maxX, p->x);
            box.maxY = std::max(box.maxY, p->y);
            ++box.count;
        }
        all = {std::min(all.minX, box.minX), std::min(all.minY, box.minY), std::max(all.maxX, box.maxX),
               std::max(all.maxY, box.maxY), 0};
        boxes_.push_back(box);
    }
    auto holds = [](const Box& b, const Node* p) {
        return p->x >= b.minX && p->x <= b.maxX && p->y >= b.minY && p->y <= b.maxY;
    };
    // Whether hole h has a point at p's place, within the comparisons left.
    size_t budget = 4096;
    bool overBudget = boxes_.size() > 64;
    auto holeHas = [&](size_t h, const Node* p) {
        if (boxes_[h].count > budget) {
            overBudget = true;
            return false;
        }
        budget -= boxes_[h].count;
        const Node* q = holes_[h];
        do {
            if (equals(p, q))
                return true;
            q = q->next;
        } while (q != holes_[h]);
        return false;
    };
    Node* p = outerNode;
    do {
        if (holds(all, p)) {
            for (size_t h = 0; h < boxes_.size() && !overBudget; ++h) {
                if (holds(boxes_[h], p) && holeHas(h, p))
                    return true;
            }
        }
        p = p->next;
    } while (p != outerNode && !overBudget);
    for (size_t a = 0; a < boxes_.size() && !overBudget; ++a) {
        for (size_t b = a + 1; b < boxes_.size() && !overBudget; ++b) {
            const Box& ba = boxes_[a];
            const Box& bb = boxes_[b];
            if (ba.minX > bb.maxX || bb.minX > ba.maxX || ba.minY > bb.maxY || bb.minY > ba.maxY)
                continue;
            const Node* q = holes_[a];
            do {
                if (holds(bb, q) && holeHas(b, q))
                    return true;
                q = q->next;
            } while (q != holes_[a] && !overBudget);
        }
    }
    if (!overBudget)
        return false;

    places_.clear();
    uint32_t ring = 0;
    auto collect = [&](Node* start) {
        Node* q = start;
        do {
            places_.push_back({q->x, q->y, ring});
            q = q->next;
        } while (q != start);
        ++ring;
    };
    collect(outerNode);
    for (Node* hole : holes_) {
        if (hole->next != hole)
            collect(hole);
    }
    std::sort(places_.begin(), places_.end(),
              [](const Place& a, const Place& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    for (size_t k = 1; k < places_.size(); ++k) {
        const Place& a = places_[k - 1];
        const Place& b = places_[k];
        if (a.x == b.x && a.y == b.y && a.ring != b.ring)
            return true;
    }
    return false;
}

// Joins the hole into the ring at a point they share, with no bridge: the hole's corner goes into the ring's
// corner there that holds it. The ring stays one loop; corners at shared points are set right at the end.
bool Earcut::joinAtSharedPoint(Node* hole, Node* outerNode) {
    if (hole->next == hole)
        return false; // a single point stays a bridged point
    Node* at = nullptr;
    Node* p = outerNode;
    do {
        if (equals(p, hole)) {
            const bool holds = cornerHolds(p, hole);
            if (!at || holds)
                at = p;
            if (holds)
                break;
        }
        p = p->next;
    } while (p != outerNode);
    if (!at)
        return false;
    Node* atNext = at->next;
    Node* holeNext = hole->next;
    at->next = holeNext;
    holeNext->prev = at;
    hole->next = atNext;
    atNext->prev = hole;
    return true;
}

// Pairs the edges that meet at one point again, by their directions: each edge leaving the point turns
// counter-clockwise, over the inside, to the next edge arriving there. Answers false, changing nothing, when the
// edges do not alternate round the point (the rings cross there).
bool Earcut::rejoinAt(Node* const* group, size_t count) {
    edges_.clear();
    for (size_t k = 0; k < count; ++k) {
        Node* n = group[k];
        if (equals(n, n->next) || equals(n, n->prev))
            return false;
        edges_.push_back({n->next->x - n->x, n->next->y - n->y, n, n->next, true});
        edges_.push_back({n->prev->x - n->x, n->prev->y - n->y, n, n->prev, false});
    }
    // A handful of edges: insertion sort, which also tolerates the rounding of the turn test.
    for (size_t k = 1; k < edges_.size(); ++k) {
        for (size_t j = k; j > 0 && turnsBefore(edges_[j].dx, edges_[j].dy, edges_[j - 1].dx, edges_[j - 1].dy); --j)
            std::swap(edges_[j], edges_[j - 1]);
    }
    // Edges of one direction can go in either order; prefer the order that leaves no corner of zero angle.
    int spikes[2] = {0, 0};
    const bool fits[2] = {alternates(true, spikes[0]), alternates(false, spikes[1])};
    if (!fits[0] && !fits[1])
        return false;
    const bool leavingFirst = fits[0] && (!fits[1] || spikes[0] <= spikes[1]);

    order_.clear();
    bool leaving = leavingFirst;
    for (size_t b = 0; b < edges_.size();) {
        size_t e = b + 1;
        while (e < edges_.size() && sameDirection(edges_[b].dx, edges_[b].dy, edges_[e].dx, edges_[e].dy))
            ++e;
        size_t nextLeaving = b;
        size_t nextArriving = b;
        for (size_t k = b; k < e; ++k) {
            size_t& at = leaving ? nextLeaving : nextArriving;
            while (edges_[at].leaving != leaving)
                ++at;
            order_.push_back(edges_[at++]);
            leaving = !leaving;
        }
        b = e;
    }
    for (size_t k = 0; k < order_.size(); ++k) {
        if (!order_[k].leaving)
            continue;
        const Edge& arriving = order_[(k + 1) % order_.size()];
        arriving.node->next = order_[k].far;
        order_[k].far->prev = arriving.node;
    }
    return true;
}

// Whether the sorted edges can be ordered so that leaving and arriving edges alternate round the point, the first
// leaving when `leavingFirst`; `spikes` counts the corners of zero angle that order makes.
bool Earcut::alternates(bool leavingFirst, int& spikes) const {
    bool leaving = leavingFirst;
    spikes = 0;
    for (size_t b = 0; b < edges_.size();) {
        size_t e = b;
        int leavingCount = 0;
        int arrivingCount = 0;
        for (; e < edges_.size() && sameDirection(edges_[b].dx, edges_[b].dy, edges_[e].dx, edges_[e].dy); ++e) {
            if (edges_[e].leaving)
                ++leavingCount;
            else
                ++arrivingCount;
        }
        if (leaving) {
            if (leavingCount != arrivingCount && leavingCount != arrivingCount + 1)
                return false;
            spikes += arrivingCount;
            leaving = leavingCount == arrivingCount;
        } else {
            if (arrivingCount != leavingCount && arrivingCount != leavingCount + 1)
                return false;
            spikes += arrivingCount - 1;
            leaving = arrivingCount != leavingCount;
        }
        b = e;
    }
    return leaving == leavingFirst;
}

// Pairs the edges again at every point where distinct points of the rings lie together, then gathers the loops the
// ring has come apart into.
void Earcut::splitAtSharedPoints(Node* start) {
    shared_.clear();
    Node* p = start;
    do {
        p->seen = false;
        shared_.push_back(p);
        p = p->next;
    } while (p != start);
    std::sort(shared_.begin(), shared_.end(), [](const Node* a, const Node* b) {
        if (a->x != b->x)
            return a->x < b->x;
        if (a->y != b->y)
            return a->y < b->y;
        return a->i != b->i ? a->i < b->i : std::less<const Node*>()(a, b);
    });
    for (size_t b = 0; b < shared_.size();) {
        size_t e = b + 1;
        while (e < shared_.size() && equals(shared_[e], shared_[b]))
            ++e;
        // copies of one point alone are the two ends of a bridge, already paired
        if (shared_[e - 1]->i != shared_[b]->i)
            rejoinAt(&shared_[b], e - b);
        b = e;
    }
    loops_.clear();
    for (Node* n : shared_) {
        if (n->seen)
            continue;
        loops_.push_back(n);
        Node* q = n;
        do {
            q->seen = true;
            q = q->next;
        } while (q != n);
    }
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
