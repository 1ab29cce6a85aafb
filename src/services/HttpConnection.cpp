#include "services/detail/HttpConnection.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

namespace Tulm::Services {

const char* const kRangeFieldAlias = "Velmora-Range";

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using Parser = http::request_parser<http::buffer_body>;

// What a refused client may still send while it reads its answer.
constexpr size_t kDrainBytes = size_t(8) << 20;
// A body is taken from the parser in pieces of this size.
constexpr size_t kPieceBytes = 64 * 1024;

bool waitFor(int socket, short events, std::chrono::milliseconds limit) {
    pollfd descriptor{socket, events, 0};
    int waited = 0;
    do {
        waited = ::poll(&descriptor, 1, int(std::max<int64_t>(0, limit.count())));
    } while (waited < 0 && errno == EINTR);
    return waited > 0 && (descriptor.revents & (events | POLLHUP | POLLERR));
}

std::chrono::milliseconds until(Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
}

// The connection's socket as Beast's synchronous reader sees it: no read waits past the time set, which is the
// request's deadline or, for a streamed body, a stall limit from each read.
class DeadlineSocket {
public:
    explicit DeadlineSocket(int socket) : socket_(socket) {}

    void endAt(Clock::time_point end) { end_ = end, stall_ = std::chrono::milliseconds(0); }
    void stallAfter(std::chrono::milliseconds stall) { stall_ = stall; }
    bool timedOut() const { return timedOut_; }

    template <class Buffers>
    size_t read_some(const Buffers& buffers, beast::error_code& error) {
        error = {};
        for (const auto buffer : beast::buffers_range_ref(buffers)) {
            if (buffer.size() == 0) {
                continue;
            }
            const auto wait = stall_.count() > 0 ? stall_ : until(end_);
            if (wait.count() <= 0 || !waitFor(socket_, POLLIN, wait)) {
                timedOut_ = true;
                error = beast::error::timeout;
                return 0;
            }
            ssize_t got = 0;
            do {
                got = ::recv(socket_, buffer.data(), buffer.size(), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                error = got == 0 ? beast::error_code(boost::asio::error::eof)
                                 : beast::error_code(errno, boost::system::system_category());
                return 0;
            }
            return size_t(got);
        }
        return 0;
    }
    template <class Buffers>
    size_t read_some(const Buffers& buffers) {
        beast::error_code error;
        const size_t got = read_some(buffers, error);
        if (error) {
            throw beast::system_error(error);
        }
        return got;
    }

private:
    int socket_;
    Clock::time_point end_;
    std::chrono::milliseconds stall_{0};
    bool timedOut_ = false;
};

// The status that answers a parse that failed.
int refusalOf(const beast::error_code& error, const DeadlineSocket& socket) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        return 431;
    }
    if (error == http::error::body_limit) {
        return 413;
    }
    return socket.timedOut() ? 408 : 400;
}

// Reads the request's head, or its body into the parser's buffer; what the buffer's growth throws is an overflow.
beast::error_code parse(DeadlineSocket& socket, beast::flat_buffer& buffer, Parser& parser, bool head) {
    beast::error_code error;
    try {
        head ? void(http::read_header(socket, buffer, parser, error)) : void(http::read(socket, buffer, parser, error));
    } catch (const std::exception&) {
        error = http::error::buffer_overflow;
    }
    return error;
}

// The request's body pieces as the parser gives them, into `piece`: the bytes got, 0 at the body's end; false with
// `refusal` set when the body cannot be read.
bool nextPiece(DeadlineSocket& socket, beast::flat_buffer& buffer, Parser& parser, char* piece, size_t& got,
               int& refusal) {
    got = 0;
    while (got == 0 && !parser.is_done()) {
        parser.get().body().data = piece;
        parser.get().body().size = kPieceBytes;
        beast::error_code error = parse(socket, buffer, parser, false);
        if (error == http::error::need_buffer) {
            error = {};
        }
        if (error) {
            refusal = refusalOf(error, socket);
            return false;
        }
        got = kPieceBytes - parser.get().body().size;
    }
    return true;
}

// A held body, read whole within the request's deadline; false with `refusal` set when it cannot be.
bool wholeBody(DeadlineSocket& socket, beast::flat_buffer& buffer, Parser& parser, std::string& content, int& refusal) {
    std::vector<char> piece(kPieceBytes);
    size_t got = 0;
    do {
        if (!nextPiece(socket, buffer, parser, piece.data(), got, refusal)) {
            return false;
        }
        content.append(piece.data(), got);
    } while (got > 0);
    return true;
}

// The request as cpp-httplib's reader takes it: the head written anew from the parsed fields, then the body, held
// whole or taken from the parser as the reader asks for it (framed as chunks again when it came chunked). Writes go
// to the socket, within the write limit, unless the request was refused: then the host answers it.
class RequestStream : public httplib::Stream {
public:
    RequestStream(int socket, DeadlineSocket& reader, beast::flat_buffer& buffer, Parser& parser,
                  const HttpConnection::Bounds& bounds, const std::string& remoteAddress, int remotePort)
        : socket_(socket), reader_(reader), buffer_(buffer), parser_(parser), bounds_(bounds),
          remoteAddress_(remoteAddress), remotePort_(remotePort) {}

    // The head and, for `streamed` false, the whole body at once.
    void begin(std::string head, bool streamed, bool chunked) {
        pending_ = std::move(head);
        streamed_ = streamed;
        chunked_ = chunked;
    }
    int refusal() const { return refusal_; }

    bool is_readable() const override { return true; }
    bool is_writable() const override { return waitFor(socket_, POLLOUT, bounds_.writeTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (refusal_ != 0) {
            return -1;
        }
        if (at_ == pending_.size() && streamed_ && !ended_ && !pull()) {
            return -1;
        }
        const size_t count = std::min(size, pending_.size() - at_);
        std::memcpy(ptr, pending_.data() + at_, count);
        at_ += count;
        return ssize_t(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (refusal_ != 0) {
            return ssize_t(size); // the library's own answer to a refused request is not sent
        }
        if (!waitFor(socket_, POLLOUT, bounds_.writeTimeout)) {
            return -1;
        }
        ssize_t sent = 0;
        do {
            sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteAddress_;
        port = remotePort_;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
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

    ::socket_t socket() const override { return socket_; }

private:
    // The next piece of a streamed body.
    bool pull() {
        size_t got = 0;
        if (!nextPiece(reader_, buffer_, parser_, piece_, got, refusal_)) {
            return false;
        }
        pending_.clear();
        at_ = 0;
        ended_ = got == 0;
        if (!chunked_) {
            pending_.assign(piece_, got);
            return true;
        }
        if (got > 0) {
            char size[20];
            const int length = std::snprintf(size, sizeof size, "%zx\r\n", got);
            pending_.append(size, size_t(length)).append(piece_, got).append("\r\n");
        } else {
            pending_ = "0\r\n\r\n";
        }
        return true;
    }

    int socket_;
    DeadlineSocket& reader_;
    beast::flat_buffer& buffer_;
    Parser& parser_;
    const HttpConnection::Bounds& bounds_;
    std::string remoteAddress_;
    int remotePort_;
    std::string pending_;
    size_t at_ = 0;
    bool streamed_ = false;
    bool chunked_ = false;
    bool ended_ = false;
    int refusal_ = 0;
    char piece_[kPieceBytes];
};

std::string text(beast::string_view view) {
    return std::string(view.data(), view.size());
}

bool isPath(const std::vector<std::string>* paths, const std::string& path) {
    return paths && std::find(paths->begin(), paths->end(), path) != paths->end();
}

// The head cpp-httplib reads: the request line and the fields as parsed, without the body's framing, which the
// caller sets, and with the Range field under its alias; false when a field holds a byte a head line cannot.
bool headText(const Parser::value_type& request, std::string& head) {
    const std::string target = text(request.target());
    head = text(request.method_string()) + " " + target + (request.version() == 10 ? " HTTP/1.0" : " HTTP/1.1") +
           "\r\n";
    for (const auto& field : request) {
        const auto name = field.name_string();
        const auto value = field.value();
        if (value.find_first_of(beast::string_view("\r\n\0", 3)) != beast::string_view::npos) {
            return false;
        }
        if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Transfer-Encoding") ||
            beast::iequals(name, "Expect") || beast::iequals(name, kRangeFieldAlias)) {
            continue;
        }
        const beast::string_view written = beast::iequals(name, "Range") ? beast::string_view(kRangeFieldAlias) : name;
        head.append(written.data(), written.size()).append(": ").append(value.data(), value.size()).append("\r\n");
    }
    return target.find_first_of(std::string_view(" \r\n\0", 4)) == std::string::npos;
}

// Before the socket closes: when the client sent more than was read (a refused body), reads and drops it for a
// moment (at most a second, a few MiB), so that closing does not reset the connection under the answer before the
// client has read it.
void linger(int socket) {
    if (!waitFor(socket, POLLIN, std::chrono::milliseconds(0))) {
        return;
    }
    ::shutdown(socket, SHUT_WR);
    const auto end = Clock::now() + std::chrono::seconds(1);
    size_t dropped = 0;
    char scrap[16 * 1024];
    while (dropped < kDrainBytes) {
        const auto left = until(end);
        if (left.count() <= 0 || !waitFor(socket, POLLIN, left)) {
            break;
        }
        const ssize_t got = ::recv(socket, scrap, sizeof scrap, 0);
        if (got <= 0) {
            break;
        }
        dropped += size_t(got);
    }
}

// One request on the connection: true when the connection may carry another.
bool serveOne(int socket, DeadlineSocket& reader, beast::flat_buffer& buffer, const HttpConnection::Bounds& bounds,
              const std::string& remoteAddress, int remotePort, const HttpConnection::Process& process, bool last,
              std::atomic<size_t>& requests) {
    reader.endAt(Clock::now() + bounds.deadline);
    Parser parser;
    parser.header_limit(uint32_t(std::min<size_t>(bounds.headBytes, UINT32_MAX)));
    // The body's limit is set once the path is known: here it would refuse a declared length before the head is
    // counted. (No limit is the largest one: Beast 1.74 reads "none" as below every declared length.)
    parser.body_limit(std::numeric_limits<uint64_t>::max());
    const beast::error_code error = parse(reader, buffer, parser, true);
    if (error == http::error::end_of_stream) {
        return false; // closed before a request: nothing is owed
    }
    if (error) {
        AnswerBare(socket, refusalOf(error, reader), bounds.writeTimeout);
        return false;
    }
    requests.fetch_add(1);
    const auto& request = parser.get();
    const std::string target = text(request.target());
    const bool streams = isPath(bounds.streamedPaths, target.substr(0, target.find('?')));
    const uint64_t limit = streams ? std::max(bounds.streamedBody, bounds.heldBody) : bounds.heldBody;
    std::string head;
    // A framing other than chunked leaves the body's length unknown to a reader that does not know it (a request
    // smuggled past a proxy): refused, as HTTP/1.1 asks.
    if (!headText(request, head) || (request.count(http::field::transfer_encoding) > 0 && !parser.chunked())) {
        AnswerBare(socket, 400, bounds.writeTimeout);
        return false;
    }
    if (parser.content_length() && *parser.content_length() > limit) {
        AnswerBare(socket, 413, bounds.writeTimeout);
        return false;
    }
    parser.body_limit(limit);
    const bool body = !parser.is_done();
    const auto expect = request[http::field::expect];
    if (body && beast::iequals(expect, "100-continue")) {
        const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!waitFor(socket, POLLOUT, bounds.writeTimeout) ||
            ::send(socket, proceed.data(), proceed.size(), MSG_NOSIGNAL) != ssize_t(proceed.size())) {
            return false;
        }
    }
    RequestStream stream(socket, reader, buffer, parser, bounds, remoteAddress, remotePort);
    if (streams && body) {
        reader.stallAfter(bounds.stallTimeout);
        const bool chunked = !parser.content_length();
        head += chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                        : "Content-Length: " + std::to_string(*parser.content_length()) + "\r\n\r\n";
        stream.begin(std::move(head), true, chunked);
    } else {
        std::string content;
        int refusal = 0;
        if (!wholeBody(reader, buffer, parser, content, refusal)) {
            AnswerBare(socket, refusal, bounds.writeTimeout);
            return false;
        }
        if (body) {
            head += "Content-Length: " + std::to_string(content.size()) + "\r\n";
        }
        stream.begin(head + "\r\n" + content, false, false);
    }
    bool closed = false;
    const bool whole = process(stream, last, closed);
    if (stream.refusal() != 0) {
        AnswerBare(socket, stream.refusal(), bounds.writeTimeout);
        return false;
    }
    // A streamed body the handler left unread cannot be skipped: the connection ends with it.
    return whole && !closed && parser.is_done();
}

} // namespace

void HttpConnection::serve(int socket, const Bounds& bounds, const std::string& remoteAddress, int remotePort,
                           const Process& process, std::atomic<size_t>& requests) {
    DeadlineSocket reader(socket);
    beast::flat_buffer buffer(bounds.headBytes + kPieceBytes);
    for (size_t served = 0; served < bounds.requestsPerConnection; ++served) {
        const auto wait = served == 0 ? bounds.firstWait : bounds.keepAliveWait;
        if (buffer.size() == 0 && !waitFor(socket, POLLIN, wait)) {
            break;
        }
        const bool last = served + 1 == bounds.requestsPerConnection;
        if (!serveOne(socket, reader, buffer, bounds, remoteAddress, remotePort, process, last, requests)) {
            break;
        }
    }
    linger(socket);
}

void AnswerBare(int socket, int status, std::chrono::milliseconds writeTimeout) {
    const char* reason = status == 413   ? "Payload Too Large"
                         : status == 431 ? "Request Header Fields Too Large"
                         : status == 408 ? "Request Timeout"
                         : status == 503 ? "Service Unavailable"
                                         : "Bad Request";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nConnection: close\r\nContent-Length: 0\r\n" +
                               (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n";
    if (waitFor(socket, POLLOUT, writeTimeout)) {
        [[maybe_unused]] const ssize_t sent = ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
}

} // namespace Tulm::Services
