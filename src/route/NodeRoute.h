#pragma once

#include "route/Route.h"

#include <cfloat>
#include <vector>

namespace RouteLib {

// The result of joining two edge candidates through a local graph: the node path and the cost of the way chosen.
struct NodeRoute {
    std::vector<::Route::Step> nodes; // the first step is the chosen start node (length 0)
    float cost = FLT_MAX;             // FLT_MAX when there is no route
};

} // namespace RouteLib
