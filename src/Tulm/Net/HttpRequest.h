#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace Tulm::Net {

enum class HttpMethod { Get, Post };

struct HttpHeader {
    std::string name;
    std::string value;
};

// One HTTP exchange to make: only http and https URLs are sent, with the peer's TLS certificate and host name
// always verified. Both time limits are always in force; a limit of 0 or less means the default, never "none",
// so that a silent server cannot hold a caller for ever.
struct HttpRequest {
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    static constexpr size_t kDefaultMaxResponseBytes = size_t(64) << 20;

    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers; // sent in this order; names and values may not hold line breaks
    std::string body;                // sent with a POST (a GET sends none)
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout; // to set up the connection
    std::chrono::milliseconds timeout = kDefaultTimeout;               // for the whole exchange
    size_t maxResponseBytes = kDefaultMaxResponseBytes;                // a longer body ends the exchange as failed
    bool followRedirects = false;                                      // up to five, to http and https only
};

} // namespace Tulm::Net
