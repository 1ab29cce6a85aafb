#pragma once

// One of our server programs started for a test on a free loopback port (its standard output in a file, where its
// first line names the address), and killed with the test; with the raw socket a hostile client writes through.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velmoratest {

class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { stop(SIGKILL); }

    // Runs `program` with `args`, standard input from `input` (a file, or /dev/null), and waits (up to 20 s) for
    // its "serving on http://127.0.0.1:<port>" line; false when it does not come.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& outputFile,
               const std::string& input = "/dev/null") {
        output_ = outputFile;
        // An earlier run's line must not be read as this one's.
        ::unlink(outputFile.c_str());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open(input.c_str(), O_RDONLY);
            ::dup2(out, 1);
            ::dup2(in, 0);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            std::ifstream file(outputFile);
            std::string line;
            if (std::getline(file, line)) {
                const size_t at = line.find("http://127.0.0.1:");
                if (at != std::string::npos) {
                    port_ = uint16_t(std::stoi(line.substr(at + 17)));
                    return true;
                }
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Ends it with `signal` and reaps it.
    void stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
    uint16_t port() const { return port_; }
    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // The peak resident size so far (VmHWM), in KiB; 0 when it cannot be read.
    size_t peakKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return size_t(std::stoull(line.substr(6)));
            }
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string output_;
};

// A client that writes whatever it likes to a loopback port and reads what comes back.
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
