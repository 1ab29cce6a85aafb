/*
 * Asks the server for the latest and the minimum version and decides whether the current one is
 * still accepted. `IsValid` drives this on the shared instance: its first call runs `update`,
 * compares the result and keeps the verdict. `update` alone changes the versions but not the
 * verdict, so `decided` must be cleared before a new minimum counts.
 */
#include "studio/account/VersionChecker.h"

#include "studio/account/ServerSettings.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace Tulm::Studio {

namespace {

bool readPart(const nlohmann::json& object, const char* name, int32_t& out) {
    const auto it = object.find(name);
    if (it == object.end()) {
        return false;
    }
    if (it->is_boolean()) {
        out = it->get<bool>() ? 1 : 0;
        return true;
    }
    if (it->is_number_integer()) {
        // An unsigned value is capped before the signed read: 9223372036854775808 would otherwise
        // turn negative there and be clamped to the lowest number instead of the highest.
        const int64_t value = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT32_MAX)
                                  ? INT32_MAX
                                  : it->get<int64_t>();
        out = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        return true;
    }
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        // A NaN passes through the clamp unchanged, and converting it to an integer is undefined.
        if (std::isnan(value)) {
            return false;
        }
        // Clamped while still a double, since converting an out-of-range double is undefined as
        // well.
        out = int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
        return true;
    }
    return false;
}

} // namespace

VersionChecker::VersionChecker() : serverBase(ServerSettings::baseUrl()) {}

VersionChecker& VersionChecker::instance() {
    static VersionChecker checker;
    return checker;
}

bool VersionChecker::parseVersion(const nlohmann::json& value, Version& out) {
    // Filled aside, so `out` keeps its old value when a later member is missing or no number.
    Version v;
    if (!value.is_object() || !readPart(value, "major", v.major) || !readPart(value, "minor", v.minor) ||
        !readPart(value, "patch", v.patch) || !readPart(value, "fix", v.fix)) {
        return false;
    }
    out = v;
    return true;
}

bool VersionChecker::update() {
    Net::HttpRequest request;
    request.url = ServerSettings::endpoint(serverBase, "/api/v1/version");
    request.connectTimeout = connectTimeout;
    request.timeout = timeout;
    request.maxResponseBytes = 64 * 1024;
    // With no server set nothing is sent; a ready-made response carries the reason to the log
    // below.
    const Net::HttpResponse response = serverBase.empty() ? Net::HttpResponse{0, {}, {}, "no server set", -1}
                                                          : Net::HttpClient::send(request);
    if (!response.transferred()) {
        Logger::debug("Studio::IntegrationUI::VersionChecker::update() -> failed to update version, status_code : "
                      "{}, error : {}",
                      response.status, response.error);
        return false;
    }
    // Parsing without exceptions: a malformed body becomes a discarded value, which is no object
    // and fails the next check. That check also has to come before the lookups, as `[]` on a const
    // object needs the key to exist.
    const nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    Version latest, minimum;
    if (!body.is_object() || !body.contains("latest") || !body.contains("minimum") ||
        !parseVersion(body["latest"], latest) || !parseVersion(body["minimum"], minimum)) {
        Logger::warn("Studio::IntegrationUI::VersionChecker::update() -> invalid format, status_code : {}, url : {}",
                     response.status, Net::HttpClient::displayUrl(request.url));
        return false;
    }
    // Stored only once both have parsed, so the two versions come from the same answer.
    latestVersion = latest;
    minimumVersion = minimum;
    return true;
}

bool VersionChecker::IsValid() {
    VersionChecker& c = instance();
    if (c.decided) {
        return c.valid;
    }
    c.valid = false;
    // Set before the request, so a failed one counts as a verdict too: later calls return false
    // without asking again until `recheck(true)`.
    c.decided = true;
    if (!c.update()) {
        return false;
    }
    // The first differing part decides: 1.6.4-4 against a minimum of 1.6.5-0 fails on the patch,
    // whatever the fix. An equal version is accepted.
    c.valid = c.currentVersion >= c.minimumVersion;
    const Version &v = c.currentVersion, &l = c.latestVersion, &m = c.minimumVersion;
    if (c.valid) {
        Logger::debug("Studio::IntegrationUI::VersionChecker::IsValid() -> sucess, current : v{}.{}.{}-{}, latest : "
                      "v{}.{}.{}-{}, minimum : v{}.{}.{}-{}",
                      v.major, v.minor, v.patch, v.fix, l.major, l.minor, l.patch, l.fix, m.major, m.minor, m.patch,
                      m.fix);
    } else {
        Logger::fatal("Studio::IntegrationUI::VersionChecker::IsValid() -> failed, current : v{}.{}.{}-{}, latest : "
                      "v{}.{}.{}-{}, minimum : v{}.{}.{}-{}",
                      v.major, v.minor, v.patch, v.fix, l.major, l.minor, l.patch, l.fix, m.major, m.minor, m.patch,
                      m.fix);
    }
    return c.valid;
}

const VersionChecker& VersionChecker::refresh(bool reload) {
    if (reload) {
        // The result is dropped: after a failed request the caller gets the versions held before.
        update();
    }
    return *this;
}

bool VersionChecker::recheck(bool reset) {
    if (reset) {
        decided = false;
    }
    return IsValid();
}

} // namespace Tulm::Studio
