/*
 * Runs password checks on a fixed number of worker threads, so that no more than that many run at
 * once, while callers wait in a first-in, first-out queue. run() queues a job and sleeps on the
 * job's own condition; work() takes the front job, runs its check and wakes the caller. One mutex
 * guards the queue, the stop flag and the jobs' flags.
 */
#include "ar-server/detail/PasswordChecks.h"

#include <algorithm>

namespace Tulm::ArServer {

struct PasswordChecks::Job {
    std::function<bool()> check;
    std::condition_variable changed; // taken, done, or the checks stop
    bool taken = false;
    bool done = false;
    bool result = false;
};

PasswordChecks::PasswordChecks(size_t workers) {
    for (size_t k = 0; k < std::max<size_t>(workers, 1); ++k) {
        workers_.emplace_back([this] { work(); });
    }
}

PasswordChecks::~PasswordChecks() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& job : waiting_) {
            job->changed.notify_all();
        }
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::optional<bool> PasswordChecks::run(std::function<bool()> check, Clock::time_point deadline) {
    auto job = std::make_shared<Job>();
    job->check = std::move(check);
    std::unique_lock lock(mutex_);
    if (stopping_) {
        return std::nullopt;
    }
    waiting_.push_back(job);
    queued_.notify_one();
    job->changed.wait_until(lock, deadline, [&] { return job->taken || stopping_; });
    // Still queued for sure: a worker pops a job and sets `taken` under one hold of the lock.
    if (!job->taken) {
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), job));
        return std::nullopt;
    }
    // Taken in time: a check is short, its end is waited for.
    job->changed.wait(lock, [&] { return job->done; });
    return job->result;
}

void PasswordChecks::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        queued_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        const std::shared_ptr<Job> job = waiting_.front();
        waiting_.pop_front();
        job->taken = true;
        job->changed.notify_all();
        lock.unlock();
        // Run without the lock, or the workers would check one password at a time.
        const bool result = job->check();
        lock.lock();
        job->result = result;
        job->done = true;
        job->changed.notify_all();
    }
}

} // namespace Tulm::ArServer
