#include "route/RouteRemoteClient.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tulm::Route {

namespace {

using json = nlohmann::json;

json pointJson(const RoutePoint& point) {
    // The service works on the ground plane: the height is always sent as 0.
    return json::array({point.position.x, 0.0, point.position.z, point.area});
}

// A point object of the reply: "area" a text and "v" at least three numbers.
bool readPoint(const json& value, RoutePoint& point) {
    if (!value.is_object()) {
        return false;
    }
    const auto area = value.find("area");
    const auto v = value.find("v");
    if (area == value.end() || !area->is_string() || v == value.end() || !v->is_array() || v->size() < 3) {
        return false;
    }
    for (size_t k = 0; k < 3; ++k) {
        if (!(*v)[k].is_number()) {
            return false;
        }
    }
    point.area = area->get<std::string>();
    point.position = {(*v)[0].get<double>(), (*v)[1].get<double>(), (*v)[2].get<double>()};
    return true;
}

} // namespace

bool RouteRemoteClient::setConnectionType(int32_t type) {
    if (type == connectionType) {
        return false;
    }
    connectionType = type;
    return true;
}

std::string RouteRemoteClient::requestBody(const RoutePoint& start, const RoutePoint& end) const {
    const json body = {{"connectionType", connectionType},
                       {"end", pointJson(end)},
                       {"start", pointJson(start)},
                       {"tolerance", tolerance}};
    // Objects keep their keys sorted, which is the order the service expects. Text that is not UTF-8 must not
    // end the request by an exception: it is sent with replacement characters.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

RouteResult RouteRemoteClient::request(const RoutePoint& start, const RoutePoint& end) {
    Net::HttpRequest http;
    http.method = Net::HttpMethod::Post;
    http.url = url;
    http.headers = {{"Content-Type", "application/json"}};
    http.body = requestBody(start, end);
    http.timeout = timeLimit;
    http.connectTimeout = std::min(timeLimit, Net::HttpRequest::kDefaultConnectTimeout);
    const Net::HttpResponse response = Net::HttpClient::send(http);
    // The address may carry a password or a token: it is logged without its user part and query.
    if (!response.transferred()) {
        Logger::warn("RouteRemoteClient::request() -> invalid response, url : {}, status_code : {}",
                     Net::HttpClient::displayUrl(url), response.status);
        return {};
    }
    if (response.status < 200 || response.status > 299) {
        Logger::warn("RouteRemoteClient::request() -> error status, url : {}, status_code : {}",
                     Net::HttpClient::displayUrl(url), response.status);
    }

    const json reply = json::parse(response.body, nullptr, false);
    if (reply.is_discarded()) {
        Logger::warn("RouteRemoteClient::request() -> reply is not JSON, url : {}", Net::HttpClient::displayUrl(url));
        return {};
    }
    if (!reply.is_object()) {
        return {};
    }
    const auto paths = reply.find("paths");
    const auto distance = reply.find("distance");
    if (paths == reply.end() || distance == reply.end()) {
        return {};
    }
    if (!(paths->is_array() || paths->is_object()) || !distance->is_number()) {
        Logger::warn("RouteRemoteClient::request() -> malformed reply, url : {}", Net::HttpClient::displayUrl(url));
        return {};
    }
    RouteResult result;
    result.ok = true;
    result.points.reserve(paths->size());
    for (const json& element : *paths) {
        RoutePoint point;
        if (!readPoint(element, point)) {
            Logger::warn("RouteRemoteClient::request() -> malformed point, url : {}", Net::HttpClient::displayUrl(url));
            return {};
        }
        result.points.push_back(std::move(point));
    }
    result.distance = distance->get<double>();
    return result;
}

} // namespace Tulm::Route
