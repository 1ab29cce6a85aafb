#pragma once

#include "route/RoutePoint.h"

#include <vector>

namespace Tulm::Route {

// The answer of a route client. A failed result has `ok` false, no points and `distance` 0.
struct RouteResult {
    bool ok = false;
    std::vector<RoutePoint> points; // start to end
    double distance = 0.0;          // the route's length as the search measured it
};

} // namespace Tulm::Route
