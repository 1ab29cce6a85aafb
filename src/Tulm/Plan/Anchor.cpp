/*
 * Binds a point to another object by offset, vertex or edge, and works the bound position out from
 * the target's present geometry. The nearest attaches search the shape by squared distance and
 * store the element they find. `update` repeats the attachment after the anchored point has moved,
 * while `resolve` goes the other way and reads the target. Both dereference the plain target
 * pointer, so the target has to stay alive until the anchor is cleared or attached elsewhere.
 */
#include "Tulm/Plan/Anchor.h"

#include "Tulm/Plan/Shape.h"

#include <limits>

namespace Tulm::Plan {

using filament::math::double3;

namespace {

// The nearest edge point of a shape: edge and parameter, false without edges.
bool nearestEdge(const Shape& shape, const double3& p, int& edge, double& parameter) {
    const int edges = shape.edgeCount();
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int e = 0; e < edges; ++e) {
        double3 a, b;
        if (!shape.segmentPoints(e, a, b)) {
            continue;
        }
        const double3 d = b - a;
        const double l = dot(d, d);
        double t;
        double distance;
        // l is a squared length, so this catches edges shorter than 0.01 units and keeps the
        // division below away from zero.
        if (l < 1e-4) {
            // Too short to have a direction: measured from its second vertex.
            t = 1.0;
            distance = dot(p - b, p - b);
        } else {
            // With a = (0,0,0), b = (10,0,0) and p = (3,0,4), t is 30 / 100 = 0.3, q is (0,0,-4)
            // and the squared distance 16.
            t = dot(p - a, d) / l;
            if (t > 0.0 && t < 1.0) {
                const double3 q = a + d * t - p;
                distance = dot(q, q);
            } else if (t < 0.0) {
                t = 0.0;
                distance = dot(p - a, p - a);
            } else {
                t = 1.0;
                distance = dot(p - b, p - b);
            }
        }
        // Strictly less, so the lowest edge index wins a tie; the outputs stay untouched when no
        // edge qualifies.
        if (distance < best) {
            best = distance;
            edge = e;
            parameter = t;
            found = true;
        }
    }
    return found;
}

int nearestVertex(const Shape& shape, const double3& p) {
    // Stays -1 for a shape without vertices, which `attachVertex` then refuses.
    int best = -1;
    double distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < shape.vertexCount(); ++i) {
        const double3 d = shape.vertex(i) - p;
        const double l = dot(d, d);
        if (l < distance) {
            distance = l;
            best = i;
        }
    }
    return best;
}

} // namespace

bool Anchor::attachOffset(Object* on, const double3& point) {
    if (!on) {
        return false;
    }
    kind = OFFSET;
    target = on;
    offset = point - on->position();
    return true;
}

bool Anchor::attachNearestVertex(Object* on, const double3& point) {
    const Shape* shape = on ? on->asShape() : nullptr;
    return attachVertex(on, shape ? nearestVertex(*shape, point) : -1);
}

bool Anchor::attachVertex(Object* on, int vertex) {
    const Shape* shape = on ? on->asShape() : nullptr;
    if (vertex < 0 || !shape || vertex >= shape->vertexCount()) {
        return false;
    }
    kind = VERTEX;
    target = on;
    index = vertex;
    t = 0.0;
    return true;
}

bool Anchor::attachNearestSegment(Object* on, const double3& point) {
    const Shape* shape = on ? on->asShape() : nullptr;
    int edge = 0;
    double parameter = 0.0;
    if (!shape || !nearestEdge(*shape, point, edge, parameter)) {
        return false;
    }
    kind = SEGMENT;
    target = on;
    index = edge;
    t = parameter;
    return true;
}

bool Anchor::attachSegment(Object* on, int edge, double parameter) {
    const Shape* shape = on ? on->asShape() : nullptr;
    if (edge < 0 || !shape || edge >= shape->edgeCount()) {
        return false;
    }
    kind = SEGMENT;
    target = on;
    index = edge;
    t = parameter;
    return true;
}

void Anchor::update(const double3& point) {
    if (!target) {
        return;
    }
    switch (kind) {
    case SEGMENT: attachNearestSegment(target, point); break;
    case VERTEX: attachNearestVertex(target, point); break;
    case OFFSET: offset = point - target->position(); break;
    default: break;
    }
}

double3 Anchor::resolve(const double3& own) const {
    if (!target) {
        return own;
    }
    switch (kind) {
    case OFFSET: return target->position() + offset;
    case VERTEX: {
        const Shape* shape = target->asShape();
        // The index was checked when attaching, but the shape may have fewer vertices by now.
        return shape && index >= 0 && index < shape->vertexCount() ? shape->vertex(index) : own;
    }
    case SEGMENT: {
        double3 a, b;
        // A t of 0.25 between (0,0,0) and (4,0,0) gives (1,0,0).
        return target->segmentPoints(index, a, b) ? a + (b - a) * t : own;
    }
    default: return own;
    }
}

} // namespace Tulm::Plan
