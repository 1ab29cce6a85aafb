#pragma once

#include "route/RouteClient.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace Tulm::Route {

// The route client that asks a routing web service: one HTTP POST of compact JSON per request, on the calling
// thread, answered as the local client answers. Only http and https addresses are used; the exchange is bounded
// by `timeLimit` so that a silent service cannot hold the caller. Keeps nothing between requests.
class RouteRemoteClient : public RouteClient {
public:
    RouteResult request(const RoutePoint& start, const RoutePoint& end) override;
    bool setConnectionType(int32_t type) override;

    // The request body for two points: {"connectionType":..,"end":[x,0.0,z,area],"start":[..],"tolerance":..}.
    std::string requestBody(const RoutePoint& start, const RoutePoint& end) const;

    int32_t connectionType = 0; // sent with every request
    std::string url;            // the service's address, a project setting
    double tolerance = 0.0;     // the simplification tolerance sent with every request
    // The whole exchange may take this long, the connection at most 5 s of it.
    std::chrono::milliseconds timeLimit{30000};
};

} // namespace Tulm::Route
