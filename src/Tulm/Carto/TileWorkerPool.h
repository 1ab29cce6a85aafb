#pragma once

#include "Tulm/Carto/TileTree.h"
#include "Tulm/Net/HttpCancel.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tulm {

// A tile tree's worker threads and their queue of jobs, served first in, first out. Stopping throws the pool's
// cancel switch, under which the jobs make their downloads, drops the jobs not yet begun and joins the threads:
// a silent server holds up no shutdown.
//
// `enqueue` and `stop` from the main thread; the jobs run on the workers.
class TileTree::WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(size_t count);
    ~WorkerPool(); // stops
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Dropped (never run) once the pool has stopped.
    void enqueue(Job job);
    // Safe to repeat.
    void stop();

    Net::HttpCancel& cancel() { return cancelSwitch; }
    size_t threadCount() const { return threads.size(); }
    // Jobs waiting for a worker.
    size_t queued() const;

private:
    void run();

    std::vector<std::thread> threads;
    std::deque<Job> queue;
    bool stopping = false;
    std::condition_variable wake;
    mutable std::mutex mutex;
    Net::HttpCancel cancelSwitch;
};

} // namespace Tulm
