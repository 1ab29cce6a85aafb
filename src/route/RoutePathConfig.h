#pragma once

#include <string>
#include <vector>

namespace Tulm::Route {

// The path-finder settings of a stage (or of the whole project) as the AR expansion edits and stores them; the
// local route client copies them into the area's search settings.
struct RoutePathConfig {
    // A project layer whose shape polygons act as regions, as line-of-sight obstacles, or both.
    struct Layer {
        std::string layer;
        bool checkRegion = false;
        bool checkLOS = false;
    };

    bool searchAroundStart = false;    // several candidate edges around the start point, not just the nearest
    bool searchAroundEnd = false;      // the same for the end point
    float pathSearchRadius = 10.0f;    // largest distance from a point to a candidate edge
    bool startPointInObject = false;   // a start point inside an obstacle is moved out of it
    bool endPointInObject = false;     // the same for the end point
    bool stepBackOnTransition = false; // points where the route changes area are moved away from the change
    float stepBackDistance = 0.5f;     // distance of such moves
    bool use4DirectionSearch = false;  // candidate edges only along the four axis directions
    std::vector<Layer> layers;
};

} // namespace Tulm::Route
