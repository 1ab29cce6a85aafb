#include "Tulm/Carto/TileWorkerPool.h"

#include "Tulm/Core/Logger.h"

namespace Tulm {

TileTree::WorkerPool::WorkerPool(size_t count) {
    threads.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        threads.emplace_back([this] { run(); });
    }
}

TileTree::WorkerPool::~WorkerPool() {
    stop();
}

void TileTree::WorkerPool::enqueue(Job job) {
    {
        std::lock_guard lock(mutex);
        if (stopping) {
            return;
        }
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void TileTree::WorkerPool::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex);
        stopping = true;
        dropped.swap(queue);
    }
    cancelSwitch.cancel();
    wake.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    // Destroyed here, on the caller's thread, once no worker can touch what they hold.
    dropped.clear();
}

size_t TileTree::WorkerPool::queued() const {
    std::lock_guard lock(mutex);
    return queue.size();
}

void TileTree::WorkerPool::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return !queue.empty() || stopping; });
            if (stopping) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A throwing job must not take the worker, and with it the program, down.
            Logger::warn("TileTree::WorkerPool::run() -> a job threw : {}", "dropped");
        }
    }
}

} // namespace Tulm
