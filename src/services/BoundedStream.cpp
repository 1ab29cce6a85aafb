/*
 * Carries HTTP requests over one client socket within limits of size and time. `nextRequest`
 * clears the counters for a request, and `read` then hands out buffered bytes, counting them as
 * head up to the blank line and as body after it. The first limit broken is kept as a status; from
 * then on `read` fails and `write` discards what it is given. `refuse` sends a short answer
 * straight to the socket, and `linger` drains what the client is still sending so that the answer
 * can reach it.
 */
#include "services/detail/BoundedStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace Tulm::Services {

namespace {

// A chunked body's framing is counted with its bytes; this much beyond the limit is allowed for it.
constexpr uint64_t kFramingBytes = 64 * 1024;
// What a refused client may still send while it reads its answer.
constexpr size_t kDrainBytes = size_t(8) << 20;

// Hang-up and error count as ready, so that the next recv or send reports them at once. A negative
// limit is raised to 0, since poll would take it as waiting without end.
bool waitFor(int socket, short events, std::chrono::milliseconds limit) {
    pollfd descriptor{socket, events, 0};
    int waited = 0;
    do {
        waited = ::poll(&descriptor, 1, int(std::max<int64_t>(0, limit.count())));
    } while (waited < 0 && errno == EINTR);
    return waited > 0 && (descriptor.revents & (events | POLLHUP | POLLERR));
}

// The path of a request line ("POST /a/b?c HTTP/1.1" -> "/a/b").
std::string requestPath(const std::string& line) {
    const size_t start = line.find(' ');
    if (start == std::string::npos) {
        return {};
    }
    // The question mark ends the path too, so a query does not keep a path from matching the
    // streamed ones.
    const size_t end = line.find_first_of(" ?\r\n", start + 1);
    return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

} // namespace

BoundedStream::BoundedStream(int socket, const Bounds& bounds, const std::string& remoteAddress, int remotePort)
    : socket_(socket), bounds_(bounds), remoteAddress_(remoteAddress), remotePort_(remotePort) {}

bool BoundedStream::nextRequest(std::chrono::milliseconds wait) {
    headSeen_ = 0;
    lastFour_ = 0;
    requestLine_.clear();
    inBody_ = false;
    streams_ = false;
    bodySeen_ = 0;
    bodyLimit_ = 0;
    refusal_ = 0;
    // The buffer is not cleared with the counters: bytes read past the previous request belong to
    // this one, and with any left there is no wait.
    if (begin_ == end_ && !(waitReadable(wait) && fill())) {
        return false;
    }
    // The deadline runs from here, after the first bytes have come, so idle time between requests
    // does not count against it.
    started_ = std::chrono::steady_clock::now();
    return true;
}

bool BoundedStream::waitReadable(std::chrono::milliseconds limit) const {
    return waitFor(socket_, POLLIN, limit);
}

// Overwrites the buffer from its start, so it may be called only when `begin_` equals `end_`.
// False means an error or that the peer closed its side.
bool BoundedStream::fill() {
    ssize_t got = 0;
    do {
        got = ::recv(socket_, buffer_, sizeof buffer_, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return false;
    }
    begin_ = 0;
    end_ = size_t(got);
    return true;
}

void BoundedStream::trip(int status) {
    // The first status stays; later ones do not replace it.
    if (refusal_ == 0) {
        refusal_ = status;
    }
}

void BoundedStream::seeHeadByte(char byte) {
    ++headSeen_;
    if (requestLine_.find('\n') == std::string::npos) {
        requestLine_ += byte;
    }
    // The last bytes are kept as one number, the newest lowest. The head ends at CR LF CR LF
    // (0x0d0a0d0a) or at two bare line feeds (0x0a0a).
    lastFour_ = (lastFour_ << 8) | uint8_t(byte);
    if (lastFour_ == 0x0d0a0d0a || (lastFour_ & 0xffff) == 0x0a0a) {
        inBody_ = true;
        const std::string path = requestPath(requestLine_);
        streams_ = bounds_.streamedPaths &&
                   std::find(bounds_.streamedPaths->begin(), bounds_.streamedPaths->end(), path) !=
                       bounds_.streamedPaths->end();
        // The limit can be chosen only now, when the request line is complete and tells whether
        // the path is a streamed one.
        bodyLimit_ = (streams_ ? bounds_.streamedBody : bounds_.heldBody) + kFramingBytes;
    }
}

ssize_t BoundedStream::read(char* ptr, size_t size) {
    if (refusal_ != 0 || size == 0) {
        return refusal_ != 0 ? -1 : 0;
    }
    if (begin_ == end_) {
        std::chrono::milliseconds wait = bounds_.stallTimeout;
        // The head and a held body share one deadline, however steadily bytes arrive. A streamed
        // body may take as long as it needs, provided no single wait exceeds the stall timeout.
        if (!(inBody_ && streams_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                started_ + bounds_.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                trip(408);
                return -1;
            }
            // If the stall timeout is 10 s and 3 s are left to the deadline, the wait is 3 s.
            wait = std::min(wait, left);
        }
        if (!waitReadable(wait)) {
            // A wait that ran into the deadline is refused with 408; a mere stall fails the read
            // without a status.
            if (!(inBody_ && streams_) && std::chrono::steady_clock::now() >= started_ + bounds_.deadline) {
                trip(408);
            }
            return -1;
        }
        if (!fill()) {
            return -1;
        }
    }
    size_t count = std::min(size, end_ - begin_);
    if (!inBody_) {
        // Byte by byte up to the head's end, so that the body is counted against its own limit from its first byte.
        size_t k = 0;
        while (k < count && !inBody_) {
            seeHeadByte(buffer_[begin_ + k]);
            ++k;
        }
        // A read stops at the head's end. With 500 bytes buffered and the head ending after 300,
        // this one returns 300, and the next counts the other 200 as body.
        count = k;
        if (headSeen_ > bounds_.headBytes) {
            trip(431);
            return -1;
        }
    } else {
        // Counted before the copy, so the bytes that cross the limit are not handed on.
        bodySeen_ += count;
        if (bodySeen_ > bodyLimit_) {
            trip(413);
            return -1;
        }
    }
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return ssize_t(count);
}

ssize_t BoundedStream::write(const char* ptr, size_t size) {
    if (refusal_ != 0) {
        return ssize_t(size); // the library's own answer to a refused request is not sent
    }
    if (!waitFor(socket_, POLLOUT, bounds_.writeTimeout)) {
        return -1;
    }
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would by
        // default end the process. Fewer bytes than asked may be sent, and the count returned
        // tells the caller.
        sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// Sends directly, since `write` drops everything once a refusal is set. The empty body and
// "Connection: close" tell the client that nothing more follows.
void BoundedStream::refuse(int status) {
    const char* reason = status == 413 ? "Payload Too Large"
                         : status == 431 ? "Request Header Fields Too Large"
                         : status == 408 ? "Request Timeout"
                         : status == 503 ? "Service Unavailable"
                                         : "Bad Request";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nConnection: close\r\nContent-Length: 0\r\n" +
                               (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n";
    if (waitFor(socket_, POLLOUT, bounds_.writeTimeout)) {
        [[maybe_unused]] const ssize_t sent = ::send(socket_, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
}

// Closing a socket with unread input can make TCP reset the connection, and the client may then
// lose the answer. So the sending side is shut first, and input is read and dropped for at most a
// second or `kDrainBytes`. The drain reuses the buffer, so nothing may be read from the stream
// afterwards.
void BoundedStream::linger() {
    if (!waitReadable(std::chrono::milliseconds(0))) {
        return;
    }
    ::shutdown(socket_, SHUT_WR);
    // One fixed end for all the waits, so a client that sends slowly cannot prolong them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    size_t dropped = 0;
    while (dropped < kDrainBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitReadable(left)) {
            break;
        }
        const ssize_t got = ::recv(socket_, buffer_, sizeof buffer_, 0);
        if (got <= 0) {
            break;
        }
        dropped += size_t(got);
    }
}

bool BoundedStream::is_readable() const {
    // Buffered bytes have already left the socket, where poll would not see them.
    return begin_ < end_ || waitReadable(bounds_.stallTimeout);
}

bool BoundedStream::is_writable() const {
    return waitFor(socket_, POLLOUT, bounds_.writeTimeout);
}

void BoundedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = remoteAddress_;
    port = remotePort_;
}

// Reads the address as IPv4. On failure the address stays empty and the port 0.
void BoundedStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(address.sin_port);
    }
}

} // namespace Tulm::Services
