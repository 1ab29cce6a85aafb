#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace Tulm::Services {

// Serves a cpp-httplib server, set up with its routes by the caller, on 127.0.0.1. The host keeps the connections
// itself, each on a thread of its own (no fixed pool a few slow clients could fill), and reads every request with
// Boost.Beast's parser under `Limits` (the head's size, the body per path, chunked bodies included, a deadline for
// the request, connections in all and per address); the library only routes the request it parsed and writes the
// handler's answer. The library never applies a Range field: answers are whole unless a handler answers ranges
// through `AnswerByteRanges` (ByteRanges.h). It answers a handler that throws with a bare 500, and counts the requests whose head arrived.
// The server must outlive the host; the server's own `listen` and `stop` are not used.
class LoopbackHost {
public:
    struct Limits {
        size_t maxBodyBytes = size_t(1) << 20;    // a longer body is answered 413
        // Paths whose handlers read their bodies as they arrive (cpp-httplib's content readers): only these may
        // send bodies beyond `maxBodyBytes`, up to `streamedBodyBytes`; their bodies reach the handler piece by
        // piece as they come.
        std::vector<std::string> streamedPaths;
        uint64_t streamedBodyBytes = 0;
        std::chrono::seconds readTimeout{5};      // a client that sends nothing for this long is dropped
        std::chrono::seconds keepAliveTimeout{1}; // an idle kept-alive connection is closed after this
        size_t maxHeadBytes = 16 * 1024;          // request line and headers; more is answered 431
        // From a request's first byte to the end of its head and of a held body (408 after it); a connection's
        // first request may take as long to begin. A streamed body is bounded by `readTimeout` between reads.
        std::chrono::seconds requestDeadline{10};
        size_t maxConnections = 512;           // open connections beyond these are answered 503
        size_t maxConnectionsPerAddress = 256; // the same, from one address
    };

    LoopbackHost();
    ~LoopbackHost(); // stops
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    // Binds 127.0.0.1 at `port` (0: a free port the system picks) and serves on a thread. False, with a log line,
    // when the port cannot be had or the host already serves.
    bool start(httplib::Server& server, uint16_t port);
    bool start(httplib::Server& server, uint16_t port, const Limits& limits);
    // Lets go of held handlers, stops the server and joins its thread. Safe to repeat.
    void stop();

    uint16_t port() const;
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    // Requests whose head was read so far (refused ones included).
    size_t requestCount() const;

    // Called from a handler: holds it (sending nothing) until the host stops, as a server that accepted a request
    // and fell silent.
    void hold();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A service program's serving: blocks SIGINT and SIGTERM, serves `server` on 127.0.0.1 at `port`, writes
// "<name>: serving on <address>" as the first line of standard output, and returns 0 once one of the signals
// came (1 when the port cannot be had).
int ServeUntilSignalled(httplib::Server& server, uint16_t port, const std::string& name);
int ServeUntilSignalled(httplib::Server& server, uint16_t port, const std::string& name,
                        const LoopbackHost::Limits& limits);

// Has `server` write one line a request to standard output: "<name>: <method> <path> <status>"; never a header, a
// query or a body.
void LogRequestLines(httplib::Server& server, const std::string& name);

} // namespace Tulm::Services
