/*
 * Spreads an index range over a fixed set of worker threads plus the calling thread. parallelFor
 * queues helper tasks, works on the range itself and then blocks on a WaitGroup until the helpers
 * have returned; one shared atomic counter hands out the pieces. Workers sleep on the pool's
 * condition until a task or the stop flag appears, and the destructor sets that flag and joins
 * them.
 */
#include "Tulm/PointCloud/JobPool.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace Tulm {

void WaitGroup::add(size_t count) {
    std::lock_guard<std::mutex> lock(mutex);
    pending += count;
}

void WaitGroup::done() {
    std::lock_guard<std::mutex> lock(mutex);
    if (pending > 0 && --pending == 0) {
        // Notifying under the lock keeps a waiter from leaving wait() and destroying the group, a
        // local of parallelFor, before this call ends.
        condition.notify_all();
    }
}

void WaitGroup::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return pending == 0; });
}

JobPool::JobPool(unsigned count) {
    if (count == 0) {
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        // 4 processors give 3 threads, 16 give 8.
        count = std::min(8u, processors > 1 ? processors - 1 : 1u);
    }
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        threads.emplace_back([this] { run(); });
    }
}

JobPool::~JobPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    condition.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void JobPool::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            condition.wait(lock, [this] { return stopping || !tasks.empty(); });
            // Testing the queue rather than the flag lets tasks queued before the stop still run.
            if (tasks.empty()) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

void JobPool::parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body,
                          size_t splits) {
    if (count == 0) {
        return;
    }
    grain = std::max<size_t>(grain, 1);
    size_t pieces = (count + grain - 1) / grain;
    if (splits < SIZE_MAX && pieces > splits + 1) {
        // With 10 items, grain 3 and splits 1, the 4 pieces become 2 and the grain grows to 5.
        pieces = splits + 1;
        grain = (count + pieces - 1) / pieces;
    }
    // Every helper, and this thread, takes the next untaken piece until none is left: a helper that starts late
    // finds nothing and returns, so the wait never depends on the pool being free.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    const auto work = [next, pieces, grain, count, &body] {
        for (size_t piece = (*next)++; piece < pieces; piece = (*next)++) {
            const size_t first = piece * grain;
            body(first, std::min(count, first + grain));
        }
    };
    const size_t helpers = std::min<size_t>(threads.size(), pieces - 1);
    WaitGroup group;
    group.add(helpers);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < helpers; ++i) {
            tasks.emplace_back([work, &group] {
                work();
                group.done();
            });
        }
    }
    condition.notify_all();
    work();
    // The helpers hold body and group by reference, so returning earlier would leave them
    // dangling.
    group.wait();
}

} // namespace Tulm
