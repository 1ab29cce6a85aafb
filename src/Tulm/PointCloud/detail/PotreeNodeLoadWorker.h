#pragma once

#include "Tulm/PointCloud/detail/PotreeNodeLoadJob.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Tulm::Potree {

// Reads and decodes the points of a directory set's nodes on a thread of its own, in the order they were asked
// for, so that a frame that meets new nodes only asks for them: the frames that follow take the records as they
// come (HDF5 sets are never read here, their library runs on the main thread only). The thread starts with the
// first request and ends with the worker, after the read it is in; requests not begun are dropped.
//
// `request`, `collect` and `pending` are for the main thread.
class NodeLoadWorker {
public:
    using Finished = std::pair<NodeRead, NodeLoadJob::Outcome>;

    explicit NodeLoadWorker(Octree& octree);
    ~NodeLoadWorker();
    NodeLoadWorker(const NodeLoadWorker&) = delete;
    NodeLoadWorker& operator=(const NodeLoadWorker&) = delete;

    void request(NodeRead read);
    // The reads finished since the last call, in the order they finished.
    std::vector<Finished> collect();
    // Reads asked for and not yet collected.
    size_t pending() const;

private:
    void run();

    Octree& octree;
    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<NodeRead> queue;
    std::vector<Finished> done;
    size_t inFlight = 0;
    bool stopping = false;
    std::thread thread;
};

} // namespace Tulm::Potree
