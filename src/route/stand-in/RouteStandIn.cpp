/*
 * Answers route requests over HTTP from one route site held in memory. A load empties the service,
 * reads the site and rebuilds the graphs; requests then run the search on them. The handler set up
 * by `attach` holds the mutex around `handle`, which changes shared state: the current connection
 * type, the found paths and the temporary nodes a search leaves in the service. `handle` takes no
 * lock itself, so a direct caller must not run it beside another.
 */
#include "route/stand-in/RouteStandIn.h"

#include "route/RouteService.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace Tulm::Route {

namespace {

using json = nlohmann::json;

RouteStandIn::Reply jsonReply(int status, const json& body) {
    // Invalid UTF-8, such as in an area name, is written as the replacement character; the default
    // handler would throw.
    return {status, body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// A code of 0 means the search gave none, and the body then has no "code" member.
RouteStandIn::Reply failure(int status, const std::string& error, int code = 0) {
    json body = {{"error", error}};
    if (code != 0) {
        body["code"] = code;
    }
    return jsonReply(status, body);
}

// An endpoint of the request: [x, y, z, area].
bool readEndpoint(const json& request, const char* key, filament::math::float3& point, std::string& area) {
    const auto it = request.find(key);
    if (it == request.end() || !it->is_array() || it->size() != 4 || !(*it)[3].is_string()) {
        return false;
    }
    for (size_t k = 0; k < 3; ++k) {
        if (!(*it)[k].is_number()) {
            return false;
        }
    }
    point = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    area = (*it)[3].get<std::string>();
    return true;
}

} // namespace

RouteStandIn::RouteStandIn() : service_(std::make_unique<RouteLib::RouteService>()) {}

// Defaulted here, where RouteService is a complete type, as the unique_ptr's deleter needs; the
// header only declares it.
RouteStandIn::~RouteStandIn() = default;

// The rebuild runs after a failed read too, so that the graphs match whatever the site then holds.
bool RouteStandIn::loadSite(std::string_view siteJson) {
    service_->reset();
    const bool ok = service_->site.read(siteJson);
    service_->rebuild();
    return ok;
}

bool RouteStandIn::loadProject(std::string_view projectJson) {
    service_->reset();
    const bool ok = service_->site.readProject(projectJson);
    service_->rebuild();
    return ok;
}

void RouteStandIn::attach(httplib::Server& server) {
    const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const Reply reply = handle(request.method, request.body);
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
    };
    // GET is routed here as well, so that `handle` answers it with 405 and the library does not
    // with its own 404.
    server.Get(".*", answer);
    server.Post(".*", answer);
}

RouteStandIn::Reply RouteStandIn::handle(const std::string& method, const std::string& text) {
    if (method != "POST") {
        return failure(405, "POST a route request");
    }
    // With exceptions off, a syntax error yields a discarded value, tested next.
    const json body = json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return failure(400, "the request is not a JSON object");
    }
    filament::math::float3 start, end;
    std::string startArea, endArea;
    const auto type = body.find("connectionType");
    const auto tolerance = body.find("tolerance");
    if (type == body.end() || !type->is_number_integer() || tolerance == body.end() || !tolerance->is_number() ||
        !readEndpoint(body, "start", start, startArea) || !readEndpoint(body, "end", end, endArea)) {
        return failure(400, "a route request has \"connectionType\", \"end\", \"start\" and \"tolerance\"");
    }
    const int64_t requested = type->get<int64_t>();
    // A number outside 32 bits becomes -1 and does not wrap: 4294967296 would otherwise turn into
    // 0, a different valid value.
    const int32_t connectionType = requested >= INT32_MIN && requested <= INT32_MAX ? int32_t(requested) : -1;
    if (connectionType != connectionType_) {
        connectionType_ = connectionType;
        service_->setConnectionType(connectionType);
    }

    RouteLib::RouteService& service = *service_;
    if (!service.site.area(startArea, false) || !service.site.area(endArea, false)) {
        return failure(422, "area not found");
    }
    // Each step runs only while the code is still 0, so the first failure is the one reported. Two
    // ends in the same area use `findPaths`, others `findPathsGlobal`.
    int code = service.findStartEdges(start, startArea);
    if (code == 0) {
        code = service.findEndEdges(end, endArea);
    }
    if (code == 0) {
        code = startArea == endArea ? service.findPaths() : service.findPathsGlobal();
    }
    if (code != 0 || service.paths.empty()) {
        service.releaseTemporaryNodes();
        // 256 is reported when the search gave no code of its own but found no path.
        return failure(422, "no route", code != 0 ? code : 256);
    }
    json points = json::array();
    for (const RouteLib::PathPoint& p : service.paths.front().points) {
        points.push_back({{"area", p.area ? p.area->name : std::string()}, {"v", {p.pos.x, p.pos.y, p.pos.z}}});
    }
    const double distance = service.paths.front().distance;
    // The points and the distance are copied out before this release, which every return after the
    // start of the search has to make.
    service.releaseTemporaryNodes();
    return jsonReply(200, {{"paths", std::move(points)}, {"distance", distance}});
}

} // namespace Tulm::Route
