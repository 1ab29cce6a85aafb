#pragma once

// One of our server programs started for a test on a free loopback port (its standard output in a file, where its
// "serving on" line names the address), and killed with the test; with the raw socket a hostile client writes through
// (RawClient.h).
#include "RawClient.h"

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
            // Start-up log lines (the files a server swept) may come before it.
            for (std::string line; std::getline(file, line);) {
                const size_t at = line.find("serving on http://127.0.0.1:");
                if (at != std::string::npos) {
                    port_ = uint16_t(std::stoi(line.substr(at + 28)));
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
    size_t peakKiB() const { return statusKiB("VmHWM:"); }
    // The resident size now (VmRSS), in KiB; 0 when it cannot be read.
    size_t residentKiB() const { return statusKiB("VmRSS:"); }

private:
    size_t statusKiB(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0) {
                return size_t(std::stoull(line.substr(field.size())));
            }
        }
        return 0;
    }

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string output_;
};

} // namespace velmoratest
