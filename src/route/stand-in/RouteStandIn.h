#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace RouteLib {
class RouteService;
}

namespace httplib {
class Server;
}

namespace Tulm::Route {

// A stand-in for the routing web service the remote route client talks to. It holds one route site, read from a
// site JSON or a project file, and answers each POST of the request form ({"connectionType", "end", "start",
// "tolerance"}) with the reply form ({"paths": [{"area", "v"}...], "distance"}) found by the same search as the
// local client's. Failures answer 400 (a malformed request), 405 (not a POST) or 422 (no route, with the search's
// "code"). The tolerance is accepted and not applied. One request at a time: `attach` serializes them.
class RouteStandIn {
public:
    RouteStandIn();
    ~RouteStandIn();
    RouteStandIn(const RouteStandIn&) = delete;
    RouteStandIn& operator=(const RouteStandIn&) = delete;

    // Replace the site and build its graphs; false, with a log line, on bad input (the site is then empty).
    bool loadSite(std::string_view siteJson);
    bool loadProject(std::string_view projectJson);

    struct Reply {
        int status = 200;
        std::string body; // JSON
    };
    Reply handle(const std::string& method, const std::string& body);
    // Answers every path of `server` (GET and POST) through `handle`.
    void attach(httplib::Server& server);

private:
    std::mutex mutex_;
    std::unique_ptr<RouteLib::RouteService> service_;
    int32_t connectionType_ = 0;
};

} // namespace Tulm::Route
