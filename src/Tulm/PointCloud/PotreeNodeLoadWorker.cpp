/*
 * Reads nodes on one background thread, started by the first request, and hands the results back
 * when collect is called. The mutex guards the queue, the finished list and the counter.
 * Destruction drops queued reads but waits for the one under way.
 */
#include "Tulm/PointCloud/detail/PotreeNodeLoadWorker.h"

namespace Tulm::Potree {

NodeLoadWorker::NodeLoadWorker(Octree& octree) : octree(octree) {}

NodeLoadWorker::~NodeLoadWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        queue.clear();
    }
    condition.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void NodeLoadWorker::request(NodeRead read) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(read));
        // Counts down only in collect(), so pending() includes reads that are finished but not yet
        // fetched.
        ++inFlight;
    }
    if (!thread.joinable()) {
        thread = std::thread([this] { run(); });
    }
    condition.notify_one();
}

std::vector<NodeLoadWorker::Finished> NodeLoadWorker::collect() {
    std::vector<Finished> finished;
    std::lock_guard<std::mutex> lock(mutex);
    finished.swap(done);
    inFlight -= finished.size();
    return finished;
}

size_t NodeLoadWorker::pending() const {
    std::lock_guard<std::mutex> lock(mutex);
    return inFlight;
}

void NodeLoadWorker::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        condition.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) {
            return;
        }
        NodeRead read = std::move(queue.front());
        queue.pop_front();
        // Unlocked during the slow read, so that request() and collect() do not wait for it.
        lock.unlock();
        NodeLoadJob::Outcome outcome = NodeLoadJob::run(octree, read);
        lock.lock();
        done.emplace_back(std::move(read), std::move(outcome));
    }
}

} // namespace Tulm::Potree
