// A tile tree's workers: jobs run on eight threads; stopping drops the jobs not begun, refuses new ones and ends
// the downloads in progress at once, so a silent server cannot hold up the shutdown.
#include "TestServer.h"

#include "Tulm/Carto/TileWorkerPool.h"
#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using WorkerPool = Tulm::TileTree::WorkerPool;
using namespace std::chrono_literals;

TEST(TileWorkerPool, StoppingDropsWaitingJobsAndEndsDownloads) {
    velmoratest::TestServer server;
    std::atomic<int> holding{0};
    server.server.Get("/silent", [&](const httplib::Request&, httplib::Response&) {
        // Counted before the handler blocks, so a count of 8 means eight requests have reached the
        // server.
        ++holding;
        server.host.hold();
    });
    ASSERT_TRUE(server.start());

    WorkerPool pool(8);
    EXPECT_EQ(pool.threadCount(), 8u);
    std::atomic<int> ran{0}, cancelled{0};
    // Eight downloads from a server that never answers take every worker.
    for (int k = 0; k < 8; ++k) {
        pool.enqueue([&] {
            Tulm::Net::HttpRequest request;
            request.url = server.url("/silent");
            // Far longer than the 1 s allowed for the stop below, so a download that merely timed
            // out would fail the test.
            request.timeout = 60s;
            const Tulm::Net::HttpResponse response = Tulm::Net::HttpClient::send(request, pool.cancel());
            ran++;
            cancelled += response.error == "cancelled" ? 1 : 0;
        });
    }
    for (int k = 0; k < 4; ++k) {
        pool.enqueue([&] { ran++; });
    }
    // Stopping earlier could catch downloads still queued, and the count of 4 waiting jobs would
    // depend on timing.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (holding < 8 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(holding.load(), 8);
    EXPECT_EQ(pool.queued(), 4u);

    const auto start = std::chrono::steady_clock::now();
    pool.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // Read straight after stop(), so this relies on stop() returning only once the running jobs
    // have finished.
    EXPECT_EQ(ran.load(), 8) << "the downloads ended, the waiting jobs never ran";
    EXPECT_EQ(cancelled.load(), 8);
    pool.enqueue([&] { ran++; });
    pool.stop();
    EXPECT_EQ(ran.load(), 8) << "nothing runs after the stop";
    EXPECT_EQ(pool.queued(), 0u);
}

TEST(TileWorkerPool, JobsRunOnTheWorkersFirstInFirstOut) {
    // A single worker makes the order certain; with two, neighbouring jobs could take the mutex in
    // either order.
    WorkerPool pool(1);
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> order;
    for (int k = 0; k < 5; ++k) {
        // k is copied because the job may run after the loop has moved on.
        pool.enqueue([&, k] {
            std::lock_guard lock(mutex);
            order.push_back(k);
            done.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    // The wait gives up the mutex so that jobs can append, and tests the size first, so jobs
    // already finished are not missed.
    ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}
