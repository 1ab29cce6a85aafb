#include "Tulm/Net/LoopbackServer.h"

#include "Tulm/Core/Logger.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace Tulm::Net {

namespace {

using Clock = std::chrono::steady_clock;

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (lowerChar(a[k]) != lowerChar(b[k])) {
            return false;
        }
    }
    return true;
}

std::string trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    // The first search found a character to keep, so the last one exists too: "  a b " gives 4 - 2
    // + 1 = 3 characters, "a b".
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Parses a whole decimal number without sign; none on anything else or on overflow.
std::optional<size_t> parseLength(const std::string& text) {
    // Eighteen digits stay below 10^18, which a 64-bit size_t holds, so the loop needs no overflow
    // check; a longer text is refused even if it is all leading zeros.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + size_t(c - '0');
    }
    return value;
}

void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // A send may take only part of the data, so the loop resumes at `sent`. MSG_NOSIGNAL turns
        // a write to a closed connection into an error return instead of a SIGPIPE, which would
        // end the process by default.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the client went away: nothing more to tell it
        }
        sent += size_t(n);
    }
}

void sendReply(int fd, const LoopbackServer::Reply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + LoopbackServer::reasonPhrase(reply.status) +
                      "\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    sendAll(fd, out);
}

LoopbackServer::Reply errorReply(int status) {
    LoopbackServer::Reply reply;
    reply.status = status;
    reply.contentType = "text/plain";
    reply.body = std::string(LoopbackServer::reasonPhrase(status)) + "\n";
    return reply;
}

} // namespace

std::string LoopbackServer::Request::header(const std::string& name) const {
    for (const HttpHeader& h : headers) {
        if (equalNoCase(h.name, name)) {
            return h.value;
        }
    }
    // A missing header and one with an empty value look the same to the caller.
    return {};
}

struct LoopbackServer::State {
    int listenFd = -1;
    int stopPipe[2] = {-1, -1}; // written to once, to wake every wait of the server thread
    uint16_t port = 0;
    Handler handler;
    Limits limits;
    std::thread thread;
    std::atomic<size_t> requests{0};

    // Waits until `fd` is readable, the deadline passes (false) or the server stops (false). No deadline: wait on.
    bool waitReadable(int fd, std::optional<Clock::time_point> deadline) const {
        for (;;) {
            int timeout = -1;
            if (deadline) {
                // Recomputed on every round, so a signal that interrupts the poll does not extend
                // the wait.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) {
                    return false;
                }
                timeout = int(left.count());
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            const int n = ::poll(fds, 2, timeout);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The stop byte is never read back, so the pipe stays readable and every later wait
            // returns false at once as well. Stopping wins even when `fd` has data too.
            if (n <= 0 || (fds[1].revents & POLLIN)) {
                return false;
            }
            // A hang-up or an error counts as readable: the recv or accept that follows then
            // reports it instead of blocking.
            return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
    }

    // Reads what is there into `buffer`; false when the peer closed, failed, went silent or the server stops.
    bool readSome(int fd, std::string& buffer, Clock::time_point deadline) const {
        if (!waitReadable(fd, deadline)) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, size_t(n));
        return true;
    }

    // Reads and parses one request; on a fault, `status` gets the error status to answer (0: answer nothing).
    std::optional<Request> readRequest(int fd, int& status) const {
        status = 0;
        // One deadline covers the head and the body together; a client that trickles bytes gets no
        // fresh allowance with each read.
        const Clock::time_point deadline = Clock::now() + limits.readTimeout;
        std::string buffer;
        size_t headEnd = std::string::npos;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > limits.maxHeadBytes) {
                status = 431;
                return std::nullopt;
            }
            if (!readSome(fd, buffer, deadline)) {
                return std::nullopt;
            }
        }
        // The check in the loop sees only heads still without their blank line. With a limit of
        // 16384, a buffer of 16000 bytes passes it, and the next chunk may bring the end at 18000;
        // that head is refused here.
        if (headEnd > limits.maxHeadBytes) {
            status = 431;
            return std::nullopt;
        }

        Request request;
        // From here on a plain early return means a malformed request, answered 400; other
        // outcomes overwrite the status first.
        status = 400;
        const std::string head = buffer.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? std::string::npos : requestLine.find(' ', sp1 + 1);
        if (sp2 == std::string::npos || requestLine.compare(sp2 + 1, 5, "HTTP/") != 0) {
            return std::nullopt;
        }
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the method is the first 3
        // characters and the target the 10 - 3 - 1 = 6 from position 4.
        request.method = requestLine.substr(0, sp1);
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        if (request.method.empty() || request.target.empty()) {
            return std::nullopt;
        }
        // `head` stops before the blank line, so the last header has no line break after it and is
        // taken to the end of the string. A request without headers skips the loop.
        while (lineEnd != std::string::npos) {
            const size_t begin = lineEnd + 2;
            lineEnd = head.find("\r\n", begin);
            const std::string line =
                head.substr(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd - begin);
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) {
                return std::nullopt;
            }
            request.headers.push_back({line.substr(0, colon), trim(line.substr(colon + 1))});
        }

        // The body is measured by Content-Length alone, so any transfer coding is refused rather
        // than read with a wrong length.
        if (!request.header("Transfer-Encoding").empty()) {
            status = 411;
            return std::nullopt;
        }
        size_t length = 0;
        const std::string lengthText = request.header("Content-Length");
        if (!lengthText.empty()) {
            const std::optional<size_t> parsed = parseLength(lengthText);
            if (!parsed) {
                return std::nullopt;
            }
            length = *parsed;
        }
        // Checked before the 100 Continue, so a client that waits for that go-ahead never sends an
        // oversized body.
        if (length > limits.maxBodyBytes) {
            status = 413;
            return std::nullopt;
        }
        if (equalNoCase(request.header("Expect"), "100-continue")) {
            sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        }
        // The reads that completed the head may already have brought part of the body, or all of
        // it; only the remainder is still to be received.
        request.body = buffer.substr(headEnd + 4);
        while (request.body.size() < length) {
            if (!readSome(fd, request.body, deadline)) {
                status = 0;
                return std::nullopt;
            }
        }
        if (request.body.size() > length) {
            request.body.resize(length); // no pipelining: whatever follows is ignored
        }
        status = 0;
        return request;
    }

    void serve(int fd) {
        int status = 0;
        std::optional<Request> request = readRequest(fd, status);
        if (!request) {
            if (status != 0) {
                ++requests;
                sendReply(fd, errorReply(status));
                finish(fd);
            }
            return;
        }
        Reply reply;
        // An exception leaving the thread's function would terminate the process, so a throwing
        // handler becomes a 500. Without a handler every well-formed request gets a 404.
        try {
            reply = handler ? handler(*request) : errorReply(404);
        } catch (...) {
            reply = errorReply(500);
        }
        // Counted before the answer goes out, so a client that has its answer finds it included in
        // `requestCount`.
        ++requests;
        if (reply.silent) {
            // Hold on until the client closes its end or the server stops; whatever the client sends is dropped.
            char sink[1024];
            while (waitReadable(fd, std::nullopt) && ::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            return;
        }
        sendReply(fd, reply);
        finish(fd);
    }

    // Ends the answer and reads what the client still sends (a body not taken, say) for a moment: closing a
    // socket with unread data resets the connection, and the client could lose the answer.
    void finish(int fd) const {
        ::shutdown(fd, SHUT_WR);
        // The 500 ms bound the whole drain, however steadily the client sends, since the next
        // connection waits until it ends. Clearing the buffer after each read keeps it to one
        // chunk.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(500);
        std::string sink;
        while (readSome(fd, sink, deadline)) {
            sink.clear();
        }
    }

    void run() {
        for (;;) {
            if (!waitReadable(listenFd, std::nullopt)) {
                return;
            }
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            serve(fd);
            ::close(fd);
        }
    }

    // Resetting each descriptor to -1 lets this run again, or after a partly failed start, without
    // closing a number the process has since reused.
    void closeAll() {
        for (int* fd : {&listenFd, &stopPipe[0], &stopPipe[1]}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }
};

LoopbackServer::LoopbackServer() : state_(std::make_unique<State>()) {}

LoopbackServer::~LoopbackServer() {
    stop();
}

bool LoopbackServer::start(uint16_t port, Handler handler) {
    return start(port, std::move(handler), Limits{});
}

bool LoopbackServer::start(uint16_t port, Handler handler, const Limits& limits) {
    State& s = *state_;
    if (s.thread.joinable()) {
        Logger::warn("LoopbackServer::start() -> already serving on port : {}", s.port);
        return false;
    }
    if (::pipe2(s.stopPipe, O_CLOEXEC) != 0) {
        Logger::warn("LoopbackServer::start() -> no pipe : {}", std::strerror(errno));
        return false;
    }
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    const int yes = 1;
    // SO_REUSEADDR must be set before the bind; it lets a restarted server take its port while old
    // connections linger in TIME_WAIT. getsockname then overwrites `address` with the port really
    // bound, which matters when 0 was asked for.
    if (s.listenFd < 0 || ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
        ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(s.listenFd, 16) != 0 || ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        Logger::warn("LoopbackServer::start() -> cannot listen on port {} : {}", port, std::strerror(errno));
        s.closeAll();
        return false;
    }
    s.port = ntohs(address.sin_port);
    s.handler = std::move(handler);
    s.limits = limits;
    s.requests = 0;
    // Started last, as the new thread reads the fields above without a lock. It refers to the
    // heap-held `State`, which must outlive it.
    s.thread = std::thread([&s] { s.run(); });
    return true;
}

void LoopbackServer::stop() {
    State& s = *state_;
    if (s.thread.joinable()) {
        // The order matters: wake the thread, join it, and only then close the descriptors it
        // polls. The handler must not call this, as its thread would be joining itself.
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(s.stopPipe[1], &wake, 1);
        s.thread.join();
    }
    s.closeAll();
}

uint16_t LoopbackServer::port() const {
    return state_->port;
}

std::string LoopbackServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

size_t LoopbackServer::requestCount() const {
    return state_->requests;
}

const char* LoopbackServer::reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        // Unlisted codes get a generic phrase: 202 gives "OK", 302 gives "Error".
        return status >= 200 && status < 300 ? "OK" : "Error";
    }
}

} // namespace Tulm::Net
