#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Services {

// One accepted connection as cpp-httplib's request reader sees it, with the bounds the library does not keep: the
// request head (request line and headers) within `headBytes`, the body within the limit of its path (chunked bodies
// counted as they arrive, framing included), and the head and a held body within `deadline` of the request's first
// byte; a streamed body may take longer, as long as no read waits past `stallTimeout`. A request that passes a bound
// reads as a closed connection: the library stops at once, its own answer is dropped, and `refusal()` gives the
// status the host answers instead. Used on the connection's own thread only.
class BoundedStream : public httplib::Stream {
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
    };

    BoundedStream(int socket, const Bounds& bounds, const std::string& remoteAddress, int remotePort);

    // Starts the next request: clears the counts. False when no byte of one came within `wait` (or the connection
    // ended); then nothing is owed to the client.
    bool nextRequest(std::chrono::milliseconds wait);
    // The status to answer when the last request passed a bound (413, 431, 408), else 0.
    int refusal() const { return refusal_; }
    // Writes a bare answer of `status` that closes the connection.
    void refuse(int status);
    // Before the socket closes: when the client sent more than was read (a refused body), reads and drops it for a
    // moment (at most a second, a few MiB), so that closing does not reset the connection under the answer before
    // the client has read it.
    void linger();
    // Whether the request's head has been read (a request that ends before it owes no answer).
    bool headRead() const { return inBody_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    ::socket_t socket() const override { return socket_; }

private:
    bool fill();
    bool waitReadable(std::chrono::milliseconds limit) const;
    void trip(int status);
    void seeHeadByte(char byte);

    int socket_;
    Bounds bounds_;
    std::string remoteAddress_;
    int remotePort_;
    char buffer_[16 * 1024];
    size_t begin_ = 0;
    size_t end_ = 0;
    // The request under way.
    std::chrono::steady_clock::time_point started_;
    size_t headSeen_ = 0;
    uint32_t lastFour_ = 0;
    std::string requestLine_;
    bool inBody_ = false;
    bool streams_ = false;
    uint64_t bodySeen_ = 0;
    uint64_t bodyLimit_ = 0;
    int refusal_ = 0;
};

} // namespace Tulm::Services
