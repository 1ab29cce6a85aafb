#pragma once

#include "Tulm/Net/HttpCancel.h"
#include "Tulm/Net/HttpRequest.h"
#include "Tulm/Net/HttpResponse.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace Tulm::Net {

// The engine's HTTP client, a thin layer over libcurl. `send` makes one exchange on the calling thread and waits
// for it; `sendAsync` queues one for the client's small pool of worker threads and hands the response to a
// callback on the worker that made it, or to a future the caller polls. Every exchange runs under the time limits
// of its request, with https anywhere, plain http only to loopback and TLS verification on. Large bodies stream:
// file parts of a multipart POST are read as they are sent, and a successful answer's body may go to a sink as it
// arrives, so neither is ever held whole. Failures come back in the response (`error`), never as exceptions;
// request bodies, form fields and cookies are never logged.
//
// `send` and `displayUrl` may be called from any thread; so may `sendAsync` and `wait` of one client. Destroying
// the client aborts the exchanges in progress and answers the queued ones with the error "cancelled" (every
// callback runs exactly once), then joins its workers: callbacks must not destroy their own client.
class HttpClient {
public:
    using Callback = std::function<void(HttpResponse)>;

    explicit HttpClient(unsigned workers = 2);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process-wide client whose small pool the studio's background requests share; made on first use.
    static HttpClient& shared();

    static HttpResponse send(const HttpRequest& request);
    // The same under a switch that may end it at any moment from another thread (the response's error is then
    // "cancelled").
    static HttpResponse send(const HttpRequest& request, HttpCancel& cancel);
    void sendAsync(HttpRequest request, Callback done);
    // The same, the response handed to the returned future (which a frame may poll without waiting).
    std::future<HttpResponse> sendAsync(HttpRequest request);
    // Blocks until every request handed to `sendAsync` so far has been answered and its callback has returned.
    void wait();

    // The URL as it may be shown or logged: scheme, host, port and path, without the user part (which may hold a
    // password), the query (which may hold a token) and the fragment.
    static std::string displayUrl(std::string_view url);
    // True for a URL whose host is a loopback address (127.0.0.0/8, ::1 or "localhost").
    static bool isLoopbackUrl(std::string_view url);
    // The fields as an application/x-www-form-urlencoded body, names and values percent-encoded.
    static std::string encodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

} // namespace Tulm::Net
