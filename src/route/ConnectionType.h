#pragma once

#include <cstdint>

namespace Tulm::Route {

// Which transit edges a route may use, as the path finder's panel offers it. Any other value filters nothing.
enum class ConnectionType : int32_t {
    Any = 0,           // every edge
    EscalatorOnly = 1, // no elevators (6) and no stairways (7)
    ElevatorOnly = 2,  // no escalators (5) and no stairways (7)
    StairOnly = 3,     // no escalators (5) and no elevators (6)
};

// "Any", "Escalator Only", "Elevator Only", "Stair Only"; null for any other value.
const char* connectionTypeLabel(int32_t type);

} // namespace Tulm::Route
