#pragma once

#include <math/vec3.h>

#include <cstdint>

namespace Tulm::Plan {

class Object;

// Ties a plan object to a point of another one so that it follows it: a POI's label keeps its offset from its
// geometry's shape, a route-graph node sits on the nearest edge of its geometry. A small value record inside the
// label and the graph node; it keeps how it is attached and works the anchored position out on request. Vertex
// and segment anchors need a shape target; every attach that answers false leaves the anchor as it was. Main
// thread only.
struct Anchor {
    enum Kind : int32_t { NONE = 0, OFFSET = 1, VERTEX = 2, SEGMENT = 3 };

    // Offset: the anchored position minus the target's position.
    bool attachOffset(Object* on, const filament::math::double3& point);
    bool attachNearestVertex(Object* on, const filament::math::double3& point);
    bool attachVertex(Object* on, int vertex);
    // The point of the target shape's edges nearest to `point`; t always in [0, 1].
    bool attachNearestSegment(Object* on, const filament::math::double3& point);
    // t is taken as given.
    bool attachSegment(Object* on, int edge, double parameter);
    // Re-attaches with the same kind for the anchored object's new position.
    void update(const filament::math::double3& point);
    // The anchored position, or `own` where the anchor has nothing to say.
    filament::math::double3 resolve(const filament::math::double3& own) const;
    void clear() { *this = Anchor{}; }
    bool isSet() const { return kind != NONE && target; }

    int32_t kind = NONE;
    Object* target = nullptr;
    filament::math::double3 offset{0.0};
    // The vertex (VERTEX) or the edge (SEGMENT) of the target shape, and the parameter along that edge.
    int32_t index = 0;
    double t = 0.0;
};

} // namespace Tulm::Plan
