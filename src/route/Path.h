#pragma once

#include <math/vec3.h>

#include <string>
#include <vector>

namespace Router {
struct Area;
struct Node;
} // namespace Router

namespace RouteLib {

// One point of a found path.
struct PathPoint {
    filament::math::float3 pos{0.0f};
    Router::Area* area = nullptr; // the area the point belongs to (not owned; may be null)
    std::string region;           // region name where the endpoint search recorded one; empty for graph nodes
    float segmentLength = 0.0f;   // length of the segment from the previous point
    Router::Node* node = nullptr; // the graph node the point stands for (not owned); null for other points
};

// One found path from the start point to the end point, with the length it is ranked by.
struct Path {
    std::vector<PathPoint> points;
    float distance = 0.0f;
};

} // namespace RouteLib
