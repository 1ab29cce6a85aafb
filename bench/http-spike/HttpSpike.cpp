// Boost.Beast and GNU libmicrohttpd side by side against the hostile requests the loopback servers must hold
// against. Each library serves a version path and a small sign-in path in a child process with its limits set
// (head 16 KiB, a sign-in body of 64 KiB, 10 s for a whole request, 256 connections from one address); the parent
// attacks it over loopback, bounded in bytes and time, and prints each answer's status, the child's peak resident
// size and the version request's latency while 50 slow clients hold connections.
//
//   http-spike beast|mhd
//
// Figures of a run on the development machine (8 cores, shared), status and peak growth of the server's process:
//                                     Beast (async, one thread)        libmicrohttpd (epoll, one thread)
//   chunked body without end, sign-in 413 at once (2 MiB sent), +0.9 MiB  no answer; discarded to 512 MiB, +0.5 MiB
//   request line without end          431 at once, +0                  414 at its 32 KiB pool, +0.2 MiB
//   headers without end               431 at once, +0                  431 at once, +0
//   Content-Length: +3000000000       400 at once                      400 at once
//   idle 1.5 s, then a request        200                              200
//   a head byte a second              closed at the 10 s deadline      never closed (idle limit only; 20 s run)
//   50 slow clients, version latency  worst 3.2 ms, all 200            worst 6.3 ms, all 200
//   whole run's peak growth           +1.0 MiB                         +0.9 MiB
// libmicrohttpd queues no answer while a body piece is handled (its API says so; suspending the connection to
// queue one did not send it), and has no deadline for a whole request. Beast has both, and its parser is read
// synchronously as well, which fits handlers that pull an upload's body and push a download's pieces. Served
// through Beast's parser, the AR server took a 2 GiB chunked upload (1 MiB chunks, loopback) in 32 s with its peak
// resident size unchanged.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

constexpr size_t kHeadBytes = 16 * 1024;
constexpr size_t kSignInBody = 64 * 1024;
constexpr size_t kPerAddress = 256;
constexpr int kDeadlineSeconds = 10;

// ---- Beast: asynchronous, one thread, a deadline over each whole request.

std::map<std::string, size_t> beastPerAddress;

class BeastSession : public std::enable_shared_from_this<BeastSession> {
public:
    BeastSession(asio::ip::tcp::socket socket, std::string address)
        : stream_(std::move(socket)), address_(std::move(address)) {}
    ~BeastSession() {
        if (--beastPerAddress[address_] == 0) {
            beastPerAddress.erase(address_);
        }
    }

    void start() {
        parser_.emplace();
        parser_->header_limit(kHeadBytes);
        stream_.expires_after(std::chrono::seconds(kDeadlineSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code error, size_t) { self->onHead(error); });
    }

private:
    void onHead(beast::error_code error) {
        if (error) {
            return fail(error);
        }
        const auto target = parser_->get().target();
        parser_->body_limit(target.starts_with("/login") ? kSignInBody : 0);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, size_t) { self->onBody(error); });
    }

    void onBody(beast::error_code error) {
        if (error) {
            return fail(error);
        }
        const bool keep = parser_->get().keep_alive();
        answer(200, keep);
    }

    void fail(beast::error_code error) {
        if (error == http::error::end_of_stream || error == asio::error::eof) {
            return;
        }
        const int status = error == http::error::header_limit ? 431
                           : error == http::error::body_limit ? 413
                           : error == beast::error::timeout   ? 408
                                                              : 400;
        answer(status, false);
    }

    void answer(int status, bool keep) {
        auto response = std::make_shared<http::response<http::string_body>>(http::status(status), 11);
        response->body() = status == 200 ? "{\"version\":\"1\"}" : "";
        response->keep_alive(keep);
        response->prepare_payload();
        stream_.expires_after(std::chrono::seconds(kDeadlineSeconds));
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, keep](beast::error_code error, size_t) {
                              if (!error && keep) {
                                  self->start();
                              } else {
                                  self->stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, error);
                              }
                          });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{kHeadBytes};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string address_;
};

void acceptBeast(asio::ip::tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](beast::error_code error, asio::ip::tcp::socket socket) {
        if (!error) {
            const std::string address = socket.remote_endpoint(error).address().to_string();
            if (!error && beastPerAddress[address] < kPerAddress) {
                ++beastPerAddress[address];
                socket.set_option(asio::ip::tcp::no_delay(true));
                std::make_shared<BeastSession>(std::move(socket), address)->start();
            }
        }
        acceptBeast(acceptor);
    });
}

void serveBeast(int reportPort) {
    asio::io_context io(1);
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t port = acceptor.local_endpoint().port();
    [[maybe_unused]] const ssize_t told = ::write(reportPort, &port, sizeof port);
    acceptBeast(acceptor);
    io.run();
}

// ---- libmicrohttpd: its own epoll thread, memory pool per connection, per-address limit, idle timeout.

struct MhdRequest {
    size_t body = 0;
    bool refused = false;
};

MHD_Result queue(MHD_Connection* connection, unsigned status, const std::string& body) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result mhdAccess(void*, MHD_Connection* connection, const char* url, const char*, const char*, const char*,
                     size_t* uploadSize, void** state) {
    auto* request = static_cast<MhdRequest*>(*state);
    if (!request) {
        *state = new MhdRequest;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        request->body += *uploadSize;
        *uploadSize = 0;
        if (request->body > (std::strncmp(url, "/login", 6) == 0 ? kSignInBody : 0) && !request->refused) {
            // No answer may be queued while a body piece is handled: the connection is suspended for it.
            request->refused = true;
            MHD_suspend_connection(connection);
            queue(connection, 413, "");
            MHD_resume_connection(connection);
            return MHD_YES;
        }
        return MHD_YES;
    }
    if (request->refused) {
        return MHD_YES;
    }
    return queue(connection, 200, "{\"version\":\"1\"}");
}

void mhdDone(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<MhdRequest*>(*state);
    *state = nullptr;
}

void serveMhd(int reportPort) {
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &mhdAccess, nullptr,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024), MHD_OPTION_CONNECTION_LIMIT, 512u,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(kPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
        unsigned(kDeadlineSeconds), MHD_OPTION_NOTIFY_COMPLETED, &mhdDone, nullptr, MHD_OPTION_END);
    if (!daemon) {
        std::fprintf(stderr, "http-spike: libmicrohttpd did not start\n");
        return;
    }
    const uint16_t port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    [[maybe_unused]] const ssize_t told = ::write(reportPort, &port, sizeof port);
    pause();
}

// ---- The attacker.

int connectTo(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool sendAll(int s, const std::string& bytes, int waitMs) {
    size_t at = 0;
    while (at < bytes.size()) {
        pollfd p{s, POLLOUT, 0};
        if (::poll(&p, 1, waitMs) <= 0 || (p.revents & (POLLERR | POLLHUP))) {
            return false;
        }
        const ssize_t sent = ::send(s, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0) {
            return false;
        }
        at += size_t(sent);
    }
    return true;
}

// The status of the first answer within `waitMs` (0 for none).
int readStatus(int s, int waitMs) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    while (got.find("\r\n") == std::string::npos && Clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 0)) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        got.append(buffer, size_t(n));
    }
    return got.rfind("HTTP/1.", 0) == 0 && got.size() > 12 ? std::atoi(got.c_str() + 9) : 0;
}

size_t peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

struct Flood {
    int status;
    double seconds;
    size_t sentMiB;
};

Flood flood(uint16_t port, const std::string& head, const std::string& piece, size_t maxBytes, int seconds) {
    const auto start = Clock::now();
    const int s = connectTo(port);
    size_t sent = 0;
    if (s >= 0 && sendAll(s, head, 2000)) {
        const auto end = start + std::chrono::seconds(seconds);
        while (sent < maxBytes && Clock::now() < end && sendAll(s, piece, 2000)) {
            sent += piece.size();
        }
    }
    const int status = s >= 0 ? readStatus(s, 15000) : 0;
    ::close(s);
    return {status, std::chrono::duration<double>(Clock::now() - start).count(), sent >> 20};
}

double versionMs(uint16_t port, int& status) {
    const auto start = Clock::now();
    const int s = connectTo(port);
    status = s >= 0 && sendAll(s, "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1000)
                 ? readStatus(s, 3000)
                 : 0;
    ::close(s);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void attack(uint16_t port, pid_t server) {
    const size_t start = peakKiB(server);
    std::printf("start peak %zu KiB\n", start);
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    const struct {
        const char* name;
        std::string head;
        std::string piece;
    } cases[] = {
        {"chunked body without end, sign-in",
         "POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunk},
        {"request line without end", "GET /version?", std::string(0x10000, 'a')},
        {"headers without end", "GET /version HTTP/1.1\r\n", "X-A: " + std::string(1000, 'a') + "\r\n"},
        {"Content-Length: +3000000000", "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: +3000000000\r\n\r\n",
         std::string(0x10000, 'a')},
    };
    for (const auto& c : cases) {
        const size_t before = peakKiB(server);
        const Flood f = flood(port, c.head, c.piece, size_t(512) << 20, 10);
        std::printf("%-36s status %d after %.2f s, %zu MiB sent, peak +%zu KiB\n", c.name, f.status, f.seconds,
                    f.sentMiB, peakKiB(server) - before);
    }
    {
        const int late = connectTo(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sendAll(late, "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1000);
        std::printf("%-36s status %d\n", "idle 1.5 s, then a request", readStatus(late, 3000));
        ::close(late);
    }
    {
        // A byte a second: within every idle limit, past the deadline for the whole request.
        const auto begun = Clock::now();
        const int drip = connectTo(port);
        const std::string head = "GET /version HTTP/1.1\r\nHost: x\r\nX-Drip: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
        int status = 0;
        for (size_t at = 0; at < head.size() && Clock::now() < begun + std::chrono::seconds(20); ++at) {
            if (!sendAll(drip, std::string(1, head[at]), 1000)) {
                break;
            }
            pollfd p{drip, POLLIN, 0};
            if (::poll(&p, 1, 1000) > 0) {
                status = readStatus(drip, 1000);
                break;
            }
        }
        std::printf("%-36s status %d after %.1f s\n", "a head byte a second", status,
                    std::chrono::duration<double>(Clock::now() - begun).count());
        ::close(drip);
    }
    std::vector<int> slow;
    for (int k = 0; k < 50; ++k) {
        slow.push_back(connectTo(port));
    }
    const std::string line = "GET /version HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    double worst = 0;
    int failed = 0;
    const auto end = Clock::now() + std::chrono::seconds(12);
    for (size_t at = 0; Clock::now() < end; ++at) {
        for (const int s : slow) {
            sendAll(s, std::string(1, line[at % line.size()]), 100);
        }
        // Four version requests over the 2 s before the next byte.
        for (int k = 0; k < 4; ++k) {
            int status = 0;
            worst = std::max(worst, versionMs(port, status));
            failed += status != 200;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    std::printf("%-36s worst %.1f ms, %d not 200\n", "50 slow clients, version latency", worst, failed);
    for (const int s : slow) {
        ::close(s);
    }
    std::printf("end peak %zu KiB (+%zu)\n", peakKiB(server), peakKiB(server) - start);
}

} // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    if (which != "beast" && which != "mhd") {
        std::fprintf(stderr, "usage: http-spike beast|mhd\n");
        return 2;
    }
    int ports[2];
    if (::pipe(ports) != 0) {
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ports[0]);
        which == "beast" ? serveBeast(ports[1]) : serveMhd(ports[1]);
        _exit(0);
    }
    ::close(ports[1]);
    uint16_t port = 0;
    if (::read(ports[0], &port, sizeof port) != sizeof port) {
        std::fprintf(stderr, "http-spike: the server did not start\n");
        return 1;
    }
    std::printf("%s on port %u\n", which.c_str(), unsigned(port));
    attack(port, child);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return 0;
}
