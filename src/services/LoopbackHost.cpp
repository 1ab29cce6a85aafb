#include "services/LoopbackHost.h"

#include "services/detail/HttpConnection.h"

#include "Tulm/Core/Logger.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

namespace Tulm::Services {

namespace {

// The library's request reader and its listening-socket record are protected: reached through a derived class's
// member pointers, as the library's own listener would reach them.
struct ServerAccess : httplib::Server {
    using Process = bool (httplib::Server::*)(httplib::Stream&, bool, bool&,
                                              const std::function<void(httplib::Request&)>&);
    // Naming the member through ServerAccess satisfies the protected check, while the pointer's
    // type is still that of an httplib::Server member, so it can be applied to a server that is
    // not a ServerAccess.
    static Process process() { return &ServerAccess::process_request; }
    static std::atomic<::socket_t> httplib::Server::*listening() { return &ServerAccess::svr_sock_; }
};

} // namespace

// Connection threads are detached and keep a raw pointer to this object; it stays valid for them
// because stop() returns only after `connections` is empty.
struct LoopbackHost::State {
    httplib::Server* server = nullptr;
    Limits limits;
    std::thread thread;
    int listening = -1;
    int wake[2] = {-1, -1}; // written to end the accept loop
    int port = 0;
    std::atomic<size_t> requests{0};
    std::mutex mutex;
    // Wakes handlers parked in hold(); the condition they wait for is `stopping`.
    std::condition_variable released;
    bool stopping = false;
    // The open connections (guarded by `mutex`): their sockets, and how many each address holds.
    std::set<int> connections;
    // An address without open connections has no entry, so the map does not grow with every peer
    // ever seen.
    std::map<std::string, size_t> perAddress;
    // Notified at every close; stop() waits on it for `connections` to become empty.
    std::condition_variable drained;

    void accept();
    void serve(int socket, const std::string& address, int remotePort);
    void closeConnection(int socket, const std::string& address);
};

void LoopbackHost::State::accept() {
    pollfd waits[2] = {{listening, POLLIN, 0}, {wake[0], POLLIN, 0}};
    while (true) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The pipe is looked at before the listener, so a stop wins over a connection that became
        // ready in the same poll.
        if (waits[1].revents) {
            return;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int socket = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        int yes = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        const std::string address = text;
        bool admitted = false;
        {
            std::lock_guard lock(mutex);
            // Indexing creates a zero entry for a new address, which is why the refusing branch
            // below erases an entry still at zero.
            size_t& held = perAddress[address];
            // Both limits must have room. With the defaults of 512 and 256, the 257th connection
            // from one address is refused even when half of the total is free.
            admitted = !stopping && connections.size() < limits.maxConnections && held < limits.maxConnectionsPerAddress;
            if (admitted) {
                ++held;
                connections.insert(socket);
            } else if (held == 0) {
                perAddress.erase(address);
            }
        }
        if (!admitted) {
            // The zero wait keeps a refused client from stalling the accept thread: if the socket
            // cannot be written at once, the answer is dropped.
            AnswerBare(socket, 503, std::chrono::milliseconds(0));
            ::close(socket);
            continue;
        }
        // The socket was counted before its thread starts, so stop() waits for it even if the
        // thread has not run yet. The captures are copies because the loop's variables are gone by
        // then.
        std::thread([this, socket, address, remotePort = int(ntohs(peer.sin_port))] {
            serve(socket, address, remotePort);
        }).detach();
    }
}

void LoopbackHost::State::serve(int socket, const std::string& address, int remotePort) {
    HttpConnection::Bounds bounds;
    bounds.headBytes = limits.maxHeadBytes;
    bounds.heldBody = limits.maxBodyBytes;
    // A streamed path is never held to less than an ordinary one: with `streamedBodyBytes` at its
    // default 0, the limit is still `maxBodyBytes`.
    bounds.streamedBody = std::max<uint64_t>(limits.streamedBodyBytes, limits.maxBodyBytes);
    // Points into `limits` without copying; start() replaces them only when no server is set,
    // which after a stop means every connection has drained.
    bounds.streamedPaths = &limits.streamedPaths;
    bounds.deadline = limits.requestDeadline;
    bounds.stallTimeout = limits.readTimeout;
    bounds.writeTimeout = limits.readTimeout;
    bounds.firstWait = limits.requestDeadline;
    bounds.keepAliveWait = limits.keepAliveTimeout;
    const auto process = ServerAccess::process();
    const std::function<void(httplib::Request&)> noSetup;
    HttpConnection::serve(
        socket, bounds, address, remotePort,
        [this, process, &noSetup](httplib::Stream& stream, bool last, bool& closed) {
            return (server->*process)(stream, last, closed, noSetup);
        },
        requests);
    closeConnection(socket, address);
}

// Removal and close share one lock, so stop(), which shuts sockets down under the same lock,
// cannot reach a descriptor number that was closed and reused.
void LoopbackHost::State::closeConnection(int socket, const std::string& address) {
    std::lock_guard lock(mutex);
    connections.erase(socket);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    if (--perAddress[address] == 0) {
        perAddress.erase(address);
    }
    drained.notify_all();
}

LoopbackHost::LoopbackHost() : state_(std::make_unique<State>()) {}

LoopbackHost::~LoopbackHost() {
    stop();
}

bool LoopbackHost::start(httplib::Server& server, uint16_t port) {
    return start(server, port, Limits());
}

bool LoopbackHost::start(httplib::Server& server, uint16_t port, const Limits& limits) {
    if (state_->server) {
        Logger::warn("LoopbackHost::start() -> already serving on port : {}", state_->port);
        return false;
    }
    State* state = state_.get();
    // The connection's parser holds each body to its path's limit; the library's own limit is the larger one.
    const bool streams = !limits.streamedPaths.empty() && limits.streamedBodyBytes > limits.maxBodyBytes;
    server.set_payload_max_length(streams ? size_t(limits.streamedBodyBytes) : limits.maxBodyBytes);
    // What a handler threw stays here: the answer is a bare 500, without the exception's text.
    server.set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
        Logger::warn("LoopbackHost::serve() -> handler failed : {} {}", request.method, request.path);
        response.status = 500;
        response.body.clear();
    });
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR alone: SO_REUSEPORT would let a second server share a port that is taken instead of failing.
    // TCP_NODELAY: an answer written in pieces must not wait for the client's delayed acknowledgement on a
    // kept-alive connection (40 ms a request).
    int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The conditions run left to right and stop at the first failure. getsockname overwrites
    // `address` with the bound port, so a requested port 0 becomes the real one, and pipe2 comes
    // last so that no earlier failure leaves a pipe open.
    if (listening < 0 || setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
        ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 1024) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe2(state->wake, O_CLOEXEC) != 0) {
        Logger::warn("LoopbackHost::start() -> cannot listen on 127.0.0.1, port : {}", port);
        if (listening >= 0) {
            ::close(listening);
        }
        return false;
    }
    {
        std::lock_guard lock(state->mutex);
        state->stopping = false;
    }
    // Everything the accept thread reads is set before the thread is created.
    state->limits = limits;
    state->listening = listening;
    state->server = &server;
    state->port = ntohs(address.sin_port);
    // The library's streamed answers go on while it believes it listens.
    server.*ServerAccess::listening() = listening;
    state->thread = std::thread([state] { state->accept(); });
    return true;
}

// Must not be called from a handler: it waits for every connection to end, including the one that
// handler is running on.
void LoopbackHost::stop() {
    State& state = *state_;
    if (!state.server) {
        return;
    }
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    // A held handler waits on this condition and not on its socket, so the socket shutdown below
    // would not wake it.
    state.released.notify_all();
    [[maybe_unused]] const ssize_t woken = ::write(state.wake[1], "x", 1);
    if (state.thread.joinable()) {
        // Once the accept thread has ended no socket can be added, so the loop below reaches every
        // connection left.
        state.thread.join();
    }
    *state.server.*ServerAccess::listening() = ::socket_t(-1);
    {
        // Ends every connection's wait: a read or a write on its socket fails at once.
        std::unique_lock lock(state.mutex);
        for (const int socket : state.connections) {
            ::shutdown(socket, SHUT_RDWR);
        }
        // Waiting releases the mutex, which closeConnection() needs to remove its socket.
        state.drained.wait(lock, [&] { return state.connections.empty(); });
    }
    ::close(state.listening);
    ::close(state.wake[0]);
    ::close(state.wake[1]);
    state.listening = state.wake[0] = state.wake[1] = -1;
    state.server = nullptr;
}

// 0 before the first successful start; after a stop it still gives the last port.
uint16_t LoopbackHost::port() const {
    return uint16_t(state_->port);
}

std::string LoopbackHost::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

size_t LoopbackHost::requestCount() const {
    return state_->requests.load();
}

// Returns at once when the host is already stopping, because the flag is tested before the wait.
void LoopbackHost::hold() {
    std::unique_lock lock(state_->mutex);
    state_->released.wait(lock, [this] { return state_->stopping; });
}

int ServeUntilSignalled(httplib::Server& server, uint16_t port, const std::string& name) {
    return ServeUntilSignalled(server, port, name, LoopbackHost::Limits());
}

int ServeUntilSignalled(httplib::Server& server, uint16_t port, const std::string& name,
                        const LoopbackHost::Limits& limits) {
    // The signals are taken by sigwait below, so no server thread may receive them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this has to precede start().
    // The signals stay blocked after the function returns.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    LoopbackHost host;
    if (!host.start(server, port, limits)) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1 port %u\n", name.c_str(), unsigned(port));
        return 1;
    }
    std::printf("%s: serving on %s\n", name.c_str(), host.baseUrl().c_str());
    // Standard output to a pipe or file is buffered in full, so without the flush a program
    // waiting for this line would not see it.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    host.stop();
    return 0;
}

void LogRequestLines(httplib::Server& server, const std::string& name) {
    // `name` is captured by copy because the logger outlives this call.
    server.set_logger([name](const httplib::Request& request, const httplib::Response& response) {
        std::printf("%s: %s %s %d\n", name.c_str(), request.method.c_str(), request.path.c_str(), response.status);
        std::fflush(stdout);
    });
}

} // namespace Tulm::Services
