#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tulm::Net {

class HttpCancel;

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

// One part of a multipart/form-data body: a text field, or a file whose bytes are pulled through `read` while the
// exchange sends them, so that a large file is never held whole in memory.
struct HttpFormPart {
    std::string name;
    std::string value;    // a text part's value
    std::string fileName; // a file part's file name, sent as it stands (the caller encodes it)
    // A file part's bytes, called on the exchange's thread: writes up to `capacity` bytes into `buffer` and
    // returns how many, 0 at the end of the file; a negative value (the file could not be read) ends the exchange
    // as failed. Parts without it are text parts.
    std::function<int64_t(char* buffer, size_t capacity)> read;
    int64_t size = 0; // a file part's length in bytes
};

// One HTTP exchange to make: https anywhere, plain http only to a loopback address, with the peer's TLS
// certificate and host name always verified. The three time limits are always in force; a limit of 0 or less means
// the default, never "none", so that a silent server cannot hold a caller for ever. A long transfer sets a long
// total limit and keeps the stall limit short: it ends as soon as nothing moves.
struct HttpRequest {
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    static constexpr std::chrono::milliseconds kDefaultStallTimeout{30000};
    static constexpr size_t kDefaultMaxResponseBytes = size_t(64) << 20;

    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers; // sent in this order; names and values may not hold line breaks
    std::string body;                // sent with a POST (a GET sends none)
    // Form fields of a POST, in this order, URL-encoded as application/x-www-form-urlencoded; when there are any
    // they are the body. The encoded copy is wiped once sent, as it may hold a password.
    std::vector<std::pair<std::string, std::string>> form;
    // The parts of a multipart/form-data POST, in this order; when there are any they are the body (and `form`
    // and `body` are not sent).
    std::vector<HttpFormPart> multipart;
    // Where the body of a successful answer (status 200 to 299) goes as it arrives, instead of into the response:
    // called on the exchange's thread; false ends the exchange as failed. The body of any other answer still
    // comes back in the response, under `maxResponseBytes`, so that an error page never reaches the sink. The sink
    // bounds what it takes itself.
    std::function<bool(const char* data, size_t length)> bodySink;
    HttpCookies cookies;
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout; // to set up the connection
    std::chrono::milliseconds timeout = kDefaultTimeout;               // for the whole exchange
    // Less than `stallBytesPerSecond` moved for this long ends the exchange (counted in whole seconds).
    std::chrono::milliseconds stallTimeout = kDefaultStallTimeout;
    size_t stallBytesPerSecond = 1;
    size_t maxResponseBytes = kDefaultMaxResponseBytes; // a longer body in the response ends the exchange as failed
    bool followRedirects = false; // up to five, to https only
    // A switch of the caller's own that ends this exchange at any moment, on a client's pool as well (it is
    // thrown there too when the client is destroyed). `HttpClient::send` takes its switch as an argument instead.
    std::shared_ptr<HttpCancel> cancel;
};

} // namespace Tulm::Net
