/*
 * Answers whether the program's version passes and, on a separate path, asks a server for version
 * numbers. IsValid runs update once on the shared instance and then returns the cached result,
 * which comes from comparing dotted strings. fetchLatest reads a JSON answer into the four-number
 * versions and stores both or neither. The two paths share no results, so a fetch does not change
 * what IsValid returns.
 */
#include "studio/shell/VersionChecker.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace Tulm::Studio {

VersionChecker& VersionChecker::instance() {
    static VersionChecker checker;
    return checker;
}

bool VersionChecker::IsValid() {
    VersionChecker& checker = instance();
    if (!checker.checked) {
        checker.update();
    }
    return checker.valid;
}

void VersionChecker::update() {
    latest = ProgramVersion;
    minimum = ProgramVersion;
    checked = true;
    valid = compare(ProgramVersion, minimum) >= 0;
}

bool VersionChecker::Version::parse(const std::string& text, Version& out) {
    Version v;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    int32_t* parts[] = {&v.major, &v.minor, &v.patch, &v.fix};
    const char separators[] = {'.', '.', '-', '\0'};
    // For "1.6.4-5" the rounds read 1, 6, 4 and 5 and step over '.', '.' and '-'; the last round
    // expects no separator.
    for (int i = 0; i < 4; ++i) {
        auto [next, error] = std::from_chars(at, end, *parts[i]);
        // from_chars accepts a minus sign, so "1.-6.4-5" has to be refused by the sign test. A
        // number too large for 32 bits sets the error.
        if (error != std::errc() || *parts[i] < 0) {
            return false;
        }
        at = next;
        if (i < 3) {
            if (at == end || *at != separators[i]) {
                return false;
            }
            ++at;
        }
    }
    if (at != end) {
        return false;
    }
    // Written only after the whole text matched, so a failed parse leaves the caller's value
    // alone.
    out = v;
    return true;
}

bool VersionChecker::fetchLatest() {
    if (serverBase.empty()) {
        return false;
    }
    Tulm::Net::HttpRequest request;
    request.url = serverBase + "/velmora-server/api/v1/version";
    request.connectTimeout = connectTimeout;
    request.timeout = timeout;
    request.maxResponseBytes = 64 * 1024;
    const Tulm::Net::HttpResponse response = Tulm::Net::HttpClient::send(request);
    const std::string shown = Tulm::Net::HttpClient::displayUrl(request.url);
    if (!response.succeeded()) {
        Tulm::Logger::warn("VersionChecker::update() -> request failed : {} {}, {}", response.status, response.error,
                           shown);
        return false;
    }
    // With exceptions off, malformed JSON yields a discarded value, which fails the is_object test
    // below.
    const nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    Version latestFound;
    Version minimumFound;
    // The order matters: contains guards the lookup on a const object, and is_string guards get,
    // which would throw on another type.
    if (!body.is_object() || !body.contains("latest") || !body["latest"].is_string() ||
        !Version::parse(body["latest"].get<std::string>(), latestFound) ||
        !body.contains("minimum") || !body["minimum"].is_string() ||
        !Version::parse(body["minimum"].get<std::string>(), minimumFound)) {
        Tulm::Logger::warn("VersionChecker::update() -> invalid format, {}", shown);
        return false;
    }
    latestVersion = latestFound;
    minimumVersion = minimumFound;
    return true;
}

int VersionChecker::compare(const std::string& a, const std::string& b) {
    // One dotted part at a time; anything that is not a digit or a dot ends the version there.
    size_t i = 0;
    size_t j = 0;
    auto part = [](const std::string& text, size_t& at) {
        uint64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // The cap keeps a long run of digits from overflowing; two parts beyond 2^30 compare
            // as equal.
            value = std::min<uint64_t>(value * 10 + uint64_t(text[at] - '0'), 1u << 30);
            ++at;
        }
        if (at < text.size() && text[at] == '.') {
            ++at;
        } else {
            // Skipping to the end drops the rest, so "1.6.4-5" equals "1.6.4" here.
            at = text.size();
        }
        return value;
    };
    // Runs until both texts are used up; "1.6" against "1.6.1" compares 0 with 1 in the third
    // round and gives -1.
    while (i < a.size() || j < b.size()) {
        const uint64_t x = part(a, i);
        const uint64_t y = part(b, j);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

} // namespace Tulm::Studio
