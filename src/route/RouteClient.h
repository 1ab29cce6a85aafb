#pragma once

#include "route/RoutePoint.h"
#include "route/RouteResult.h"

#include <cstdint>

namespace Tulm::Route {

// Answers one question: the route between two points of a project, each in a named area (a stage). The local
// client searches a route site in memory, the remote one asks a routing web service; both answer alike.
class RouteClient {
public:
    virtual ~RouteClient() = default;

    virtual RouteResult request(const RoutePoint& start, const RoutePoint& end) = 0;
    // True when the stored connection type changed.
    virtual bool setConnectionType(int32_t type) = 0;
};

} // namespace Tulm::Route
