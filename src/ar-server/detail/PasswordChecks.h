#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Tulm::ArServer {

// The password checks of a server, a few at a time: each takes scrypt's memory (16 MiB at the usual cost) for tens
// of milliseconds, so one per sign-in that arrives would let a crowd of sign-ins take the server's memory. The
// checks run on threads of their own in the order they came; one that gets no turn before its deadline is not run.
// (That the blocks go back to the system after each check is the program's allocator setting, main.cpp.)
// Any thread may call it.
class PasswordChecks {
public:
    using Clock = std::chrono::steady_clock;

    explicit PasswordChecks(size_t workers);
    ~PasswordChecks(); // lets the running checks end; the waiting ones get no turn
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    // Runs `check` on a worker and waits for it: its result, or nothing when no worker took it before `deadline`.
    std::optional<bool> run(std::function<bool()> check, Clock::time_point deadline);

private:
    struct Job;
    void work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<Job>> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace Tulm::ArServer
