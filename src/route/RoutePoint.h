#pragma once

#include <math/vec3.h>

#include <cstdint>
#include <string>

namespace Tulm::Route {

// One point of a route request or of a found route.
struct RoutePoint {
    std::string nodeId;                    // area name, ":" and node name of the graph node it stands for; empty
                                           // in requests and for points that are no graph node
    std::string area;                      // the area (stage name) the point lies in
    filament::math::double3 position{0.0}; // scene coordinates, y up
    int32_t nodeType = 0;                  // transit type of that graph node; 0 in requests and for other points
};

} // namespace Tulm::Route
