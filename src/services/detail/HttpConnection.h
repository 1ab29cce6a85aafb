#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace httplib {
class Stream;
}

namespace Tulm::Services {

// One accepted connection, its requests read from the wire by Boost.Beast's request parser with the bounds set: the
// request head (request line and headers) within `headBytes`, the body within the limit of its path (chunked bodies
// counted as they arrive), the head and a held body within `deadline` of the request's first byte; a streamed body
// may take longer, as long as no read waits past `stallTimeout`. A request that passes a bound, or that the parser
// refuses, is answered with a bare 431, 413, 408 or 400 and the connection closes. Each request the parser took is
// handed to `process` (cpp-httplib's request reader, which routes it) as a head written anew from the parsed fields
// and its body as the parser gives it: held bodies whole, streamed ones piece by piece as they arrive.
class HttpConnection {
public:
    struct Bounds {
        size_t headBytes = 16 * 1024;
        // The body limit of a request path: `heldBody` unless the path streams.
        uint64_t heldBody = 0;
        uint64_t streamedBody = 0;
        const std::vector<std::string>* streamedPaths = nullptr;
        std::chrono::milliseconds deadline{10000};
        std::chrono::milliseconds stallTimeout{5000};
        std::chrono::milliseconds writeTimeout{5000};
        // Waits for a connection's first request and between kept-alive ones.
        std::chrono::milliseconds firstWait{10000};
        std::chrono::milliseconds keepAliveWait{1000};
        size_t requestsPerConnection = 100;
    };
    // Reads one request from `stream`, routes it and writes its answer: false when the connection is to close
    // (`closed` set when the answer said so). `last` asks the answer to close the connection.
    using Process = std::function<bool(httplib::Stream& stream, bool last, bool& closed)>;

    // Serves the connection's requests on the calling thread until it ends; counts each request whose head was read
    // in `requests`. The caller closes the socket.
    static void serve(int socket, const Bounds& bounds, const std::string& remoteAddress, int remotePort,
                      const Process& process, std::atomic<size_t>& requests);
};

// The name the request's Range field reaches cpp-httplib under (a client's own field of this name is dropped):
// the library's range handling declares lengths it does not send, so it must never see the field; handlers that
// answer ranges read it through `RangeField` (ByteRanges.h).
extern const char* const kRangeFieldAlias;

// Writes a bare answer of `status` that closes the connection (a 503 says when to try again).
void AnswerBare(int socket, int status, std::chrono::milliseconds writeTimeout);

} // namespace Tulm::Services
