#pragma once

#include "Tulm/Net/HttpRequest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Net {

// A small HTTP/1.1 server on the loopback interface, for the stand-in services that play the studio's servers
// and for tests. It answers one connection at a time on its own thread, each with one request and
// "Connection: close". Requests are bounded: a head longer than `maxHeadBytes` is answered 431, a body longer than
// `maxBodyBytes` 413 (unread), a chunked body 411, a malformed head 400; a client that sends nothing for
// `readTimeout` is dropped. The handler runs on the server's thread.
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string target; // as sent: path and query
        std::vector<HttpHeader> headers;
        std::string body;

        // The value of the first header of that name (compared without case), empty when there is none.
        std::string header(const std::string& name) const;
    };

    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        // Send nothing at all and hold the connection until the client gives up or the server stops: a server
        // that has accepted the request and fallen silent.
        bool silent = false;
    };

    using Handler = std::function<Reply(const Request&)>;

    struct Limits {
        size_t maxHeadBytes = 16 * 1024;
        size_t maxBodyBytes = 1024 * 1024;
        std::chrono::milliseconds readTimeout{5000};
    };

    LoopbackServer();
    ~LoopbackServer(); // stops
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on 127.0.0.1 at `port` (0: a free port the system picks) and serves on a thread of its own. False,
    // with a log line, when the port cannot be had or the server already runs.
    bool start(uint16_t port, Handler handler);
    bool start(uint16_t port, Handler handler, const Limits& limits);
    // Closes the listening socket and any held connection, and joins the thread. Safe to repeat.
    void stop();

    uint16_t port() const;
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    // Requests answered (or held silent) so far, malformed ones included.
    size_t requestCount() const;

    // The reason phrase the server sends with a status ("OK", "Not Found", ...).
    static const char* reasonPhrase(int status);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Tulm::Net
