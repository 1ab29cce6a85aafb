#include "Tulm/Format/ChildProcess.h"

#include "Tulm/Core/Logger.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tulm::Format {

namespace {

// The child's logger: drops every line, whatever its level, without touching the parent's sink.
class SilentLogger : public Tulm::Logger {
public:
    void write(const char*) override {}
};

// The child's own status for a work that did not return (an exception escaped it).
constexpr int kWorkDidNotReturn = 126;

[[noreturn]] void runChild(const std::function<int(int)>& work, int fd) {
    static SilentLogger silent;
    // The slot is set, not installed: installing would delete the parent's sink, whose state another thread of
    // the parent may have held at the fork.
    Tulm::Logger::instance() = &silent;
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    int status = kWorkDidNotReturn;
    try {
        status = work(fd);
    } catch (...) {
    }
    ::_exit(status);
}

} // namespace

ChildProcess::Result ChildProcess::run(const std::function<int(int fd)>& work, int timeoutMilliseconds,
                                       std::vector<unsigned char>* output) {
    Result result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(work, fds[1]);
    }
    ::close(fds[1]);
    const auto deadline = started + std::chrono::milliseconds(timeoutMilliseconds);
    bool timedOut = false;
    unsigned char chunk[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The pipe closes when the child ends.
            break;
        }
        if (output) {
            output->insert(output->end(), chunk, chunk + n);
        }
    }
    ::close(fds[0]);
    if (timedOut) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (timedOut) {
        result.outcome = Outcome::TimedOut;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != kWorkDidNotReturn) {
        result.outcome = Outcome::Finished;
        result.status = WEXITSTATUS(status);
    } else {
        result.outcome = Outcome::Crashed;
        result.status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

} // namespace Tulm::Format
