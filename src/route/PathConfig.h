#pragma once

#include <nlohmann/json_fwd.hpp>

namespace Router {

// The search settings of one area. Where each one acts: the endpoint search reads the search flags, the radius and
// the region and obstacle switches; the path searches read the object and transition flags and the distance.
struct PathConfig {
    bool checkRegion = false;          // regions are applied
    bool checkLOS = false;             // obstacles are applied
    bool use4DirectionSearch = false;  // candidate edges only along the four axis directions
    bool startPointInObject = false;   // a start point inside an obstacle is moved out of it
    bool endPointInObject = false;     // the same for the end point
    bool searchAroundStart = false;    // several candidate edges around the start point
    bool searchAroundEnd = false;      // several candidate edges around the end point
    bool stepBackOnTransition = false; // points where the route changes area are moved out of obstacles
    float stepBackDist = 0.5f;         // distance of such moves
    float pathSearchRadius = 32.0f;    // largest distance from a point to a candidate edge

    // Reads the "pathConfig" object of the site JSON: an absent flag reads as true, an absent distance as 0, and a
    // value that is not an object as all keys absent. False, with a log line, on a value of the wrong kind; the
    // settings read before it stay.
    bool read(const nlohmann::json& value);
};

} // namespace Router
