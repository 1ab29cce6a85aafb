#pragma once

#include <math/vec3.h>

#include <string>

namespace Router {
struct Edge;
}

namespace RouteLib {

// One way to attach a route's endpoint to the route graph: the edge, where on it, and how far away. The empty
// candidate has no edge.
struct EdgeCandidate {
    Router::Edge* edge = nullptr;             // the edge the point attaches to (the area owns it)
    float t = 9999999.0f;                     // position along the edge: 0 at its from node, 1 at its to node
    float edgeLength = 0.0f;                  // distance between the edge's two nodes
    float distance = 9999999.0f;              // from `point` to `attachPoint` (along the probe in four directions)
    filament::math::float3 point{0.0f};       // the endpoint
    filament::math::float3 attachPoint{0.0f}; // the point on the edge
    std::string pointRegion;                  // region name of `point`
    std::string attachRegion;                 // region name of `attachPoint`
};

} // namespace RouteLib
