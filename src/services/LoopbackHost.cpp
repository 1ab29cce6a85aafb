#include "services/LoopbackHost.h"

#include "Tulm/Core/Logger.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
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

// The request's Content-Length; 0 without one (or when it does not read as a number).
uint64_t declaredLength(const httplib::Request& request) {
    const std::string text = request.get_header_value("Content-Length");
    uint64_t length = 0;
    std::from_chars(text.data(), text.data() + text.size(), length);
    return length;
}

} // namespace

struct LoopbackHost::State {
    httplib::Server* server = nullptr;
    std::thread thread;
    int port = 0;
    std::atomic<size_t> requests{0};
    std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
};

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
    const bool streams = !limits.streamedPaths.empty() && limits.streamedBodyBytes > limits.maxBodyBytes;
    server.set_payload_max_length(streams ? size_t(limits.streamedBodyBytes) : limits.maxBodyBytes);
    server.set_read_timeout(limits.readTimeout);
    server.set_write_timeout(limits.readTimeout);
    server.set_keep_alive_timeout(limits.keepAliveTimeout.count());
    // SO_REUSEADDR alone: httplib's default also sets SO_REUSEPORT, which would let a second server share a port
    // that is taken instead of failing.
    // TCP_NODELAY: an answer written in pieces must not wait for the client's delayed acknowledgement on a
    // kept-alive connection (40 ms a request). Accepted sockets take it over from the listening one.
    server.set_socket_options([](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    });
    // Runs before any body is read: a body only a streaming handler may take is refused on every other path, so
    // that the larger limit never lets a handler that holds its body in memory take more than `maxBodyBytes`.
    server.set_pre_routing_handler([state, streams, limits](const httplib::Request& request, httplib::Response& response) {
        state->requests.fetch_add(1);
        if (streams && declaredLength(request) > limits.maxBodyBytes &&
            std::find(limits.streamedPaths.begin(), limits.streamedPaths.end(), request.path) ==
                limits.streamedPaths.end()) {
            response.status = 413;
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // What a handler threw stays here: the answer is a bare 500, without the exception's text.
    server.set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
        Logger::warn("LoopbackHost::serve() -> handler failed : {} {}", request.method, request.path);
        response.status = 500;
        response.body.clear();
    });
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        Logger::warn("LoopbackHost::start() -> cannot listen on 127.0.0.1, port : {}", port);
        return false;
    }
    {
        std::lock_guard lock(state->mutex);
        state->stopping = false;
    }
    state->server = &server;
    state->port = bound;
    state->thread = std::thread([&server] { server.listen_after_bind(); });
    // A stop before the accept loop runs would be missed by the server and leave the thread serving for good.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void LoopbackHost::stop() {
    State& state = *state_;
    if (!state.server) {
        return;
    }
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    state.released.notify_all();
    state.server->stop();
    if (state.thread.joinable()) {
        state.thread.join();
    }
    state.server = nullptr;
}

uint16_t LoopbackHost::port() const {
    return uint16_t(state_->port);
}

std::string LoopbackHost::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

size_t LoopbackHost::requestCount() const {
    return state_->requests.load();
}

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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    LoopbackHost host;
    if (!host.start(server, port, limits)) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1 port %u\n", name.c_str(), unsigned(port));
        return 1;
    }
    std::printf("%s: serving on %s\n", name.c_str(), host.baseUrl().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    host.stop();
    return 0;
}

void LogRequestLines(httplib::Server& server, const std::string& name) {
    server.set_logger([name](const httplib::Request& request, const httplib::Response& response) {
        std::printf("%s: %s %s %d\n", name.c_str(), request.method.c_str(), request.path.c_str(), response.status);
        std::fflush(stdout);
    });
}

} // namespace Tulm::Services
