/*
 * Turns integer codes for connections and transits into fixed display labels; a code outside its
 * table, negative ones included, gives null.
 */
#include "route/ConnectionType.h"
#include "route/TransitType.h"

namespace Tulm::Route {

const char* connectionTypeLabel(int32_t type) {
    static const char* const labels[] = {"Any", "Escalator Only", "Elevator Only", "Stair Only"};
    return type >= 0 && type < 4 ? labels[type] : nullptr;
}

const char* transitTypeLabel(int32_t type) {
    static const char* const labels[] = {"None",     "Entrance", "Gate",        "Speedgate", "Crosswalk", "Escalator",
                                         "Elevator", "Stairway", "Moving Walk", "Overpass",  "Underpass", "Subway",
                                         "Tunnel",   "Bridge",   "Slope",       "Figment"};
    // The bound equals the number of labels and must change with them: 15 gives "Figment", 16
    // null.
    return type >= 0 && type < 16 ? labels[type] : nullptr;
}

} // namespace Tulm::Route
