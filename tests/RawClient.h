#pragma once

// A client that writes whatever it likes to a loopback port and reads what comes back, as a hostile peer of the
// servers would.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace velmoratest {

class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }

    // Sends all of `data` unless the server answers (or goes) first, or `limit` passes; false then.
    bool send(const std::string& data, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        size_t at = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (at < data.size()) {
            pollfd wait{fd_, POLLOUT | POLLIN, 0};
            if (std::chrono::steady_clock::now() > end || ::poll(&wait, 1, 100) < 0 || (wait.revents & ~POLLOUT)) {
                return false;
            }
            if (!(wait.revents & POLLOUT)) {
                continue;
            }
            const ssize_t sent = ::send(fd_, data.data() + at, data.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN) {
                return false;
            }
            at += sent > 0 ? size_t(sent) : 0;
        }
        return true;
    }

    // What the server sends until it closes, or `limit` passes.
    std::string read(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + limit;
        char buffer[16384];
        while (std::chrono::steady_clock::now() < end) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            out.append(buffer, size_t(got));
        }
        return out;
    }

private:
    int fd_ = -1;
};

// The status of an answer's first line ("HTTP/1.1 413 ..."), 0 without one.
inline int statusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() >= 12 ? std::atoi(answer.c_str() + 9) : 0;
}

} // namespace velmoratest
