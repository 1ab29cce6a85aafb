#pragma once

#include <cstdint>

namespace Tulm::Route {

// The kind of a route-graph node, copied into the route graph as the node's and its edges' type. The search tells
// apart only 0 (no transit) and 5, 6 and 7.
// (No `None`: X11's headers define it as a macro.)
enum class TransitType : int32_t {
    NoTransit = 0,
    Entrance = 1,
    Gate = 2,
    Speedgate = 3,
    Crosswalk = 4,
    Escalator = 5,
    Elevator = 6,
    Stairway = 7,
    MovingWalk = 8,
    Overpass = 9,
    Underpass = 10,
    Subway = 11,
    Tunnel = 12,
    Bridge = 13,
    Slope = 14,
    Figment = 15,
};

// The editor's label of a transit type ("None" ... "Figment"); null outside 0 to 15.
const char* transitTypeLabel(int32_t type);

} // namespace Tulm::Route
