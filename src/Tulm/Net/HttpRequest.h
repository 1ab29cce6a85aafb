#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tulm::Net {

enum class HttpMethod { Get, Post };

struct HttpHeader {
    std::string name;
    std::string value;
};

// One cookie as a server set it (the fields of libcurl's cookie list). `expires` is in seconds since the epoch,
// 0 for a cookie that lasts the session.
struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    int64_t expires = 0;
};

// The cookies a request carries, sent as one Cookie header of name=value pairs. With `encode` set the values are
// percent-encoded on the way out; a session clears it for cookies it took from a server, so that they go back
// exactly as they came. A cookie whose name or value would break the header (a control character, ";" or ",",
// "=" in the name) is left out.
struct HttpCookies {
    std::vector<HttpCookie> items;
    bool encode = true;
};

// One HTTP exchange to make: https anywhere, plain http only to a loopback address, with the peer's TLS
// certificate and host name always verified. Both time limits are always in force; a limit of 0 or less means the
// default, never "none", so that a silent server cannot hold a caller for ever.
struct HttpRequest {
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    static constexpr size_t kDefaultMaxResponseBytes = size_t(64) << 20;

    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers; // sent in this order; names and values may not hold line breaks
    std::string body;                // sent with a POST (a GET sends none)
    // Form fields of a POST, in this order, URL-encoded as application/x-www-form-urlencoded; when there are any
    // they are the body. The encoded copy is wiped once sent, as it may hold a password.
    std::vector<std::pair<std::string, std::string>> form;
    HttpCookies cookies;
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout; // to set up the connection
    std::chrono::milliseconds timeout = kDefaultTimeout;               // for the whole exchange
    size_t maxResponseBytes = kDefaultMaxResponseBytes;                // a longer body ends the exchange as failed
    bool followRedirects = false; // up to five, to https (and to http only from loopback to loopback)
    // When set, the answer's body goes here piece by piece instead of into the response (a download to a file);
    // a false return ends the exchange as failed. The body is still bounded by `maxResponseBytes`.
    std::function<bool(std::string_view)> bodySink;
};

} // namespace Tulm::Net
