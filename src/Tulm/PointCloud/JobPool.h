#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tulm {

// Counts work handed out and lets one thread wait until all of it is done.
class WaitGroup {
public:
    void add(size_t count);
    void done();
    void wait();

private:
    std::mutex mutex;
    std::condition_variable condition;
    size_t pending = 0;
};

// A fixed set of worker threads that run ranges of a parallel-for, for the streaming conversion: the conversion's
// own thread hands a pass's batches, parts and cell writes to it and waits for them. The calling thread works on
// the range too, so a pool of no threads still finishes every range. Ranges must not start further ranges.
//
// Any thread may call parallelFor; the threads end with the pool.
class JobPool {
public:
    // `threads` 0 takes one thread fewer than the processors, at most 8.
    explicit JobPool(unsigned threads = 0);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Runs `body(first, last)` over [0, count) in pieces of at most `grain` items, split over at most `splits`
    // pieces more than the calling thread's share, and returns when every piece has run.
    void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body,
                     size_t splits = SIZE_MAX);

    unsigned threadCount() const { return unsigned(threads.size()); }

private:
    void run();

    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    bool stopping = false;
};

} // namespace Tulm
