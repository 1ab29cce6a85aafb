// The conversion's pool: every index of a range runs exactly once, in pieces no larger than the grain and no more
// than the splits allow, the pieces spread over several threads, and the call returns only when all have run.
#include "Tulm/PointCloud/JobPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using Tulm::JobPool;

TEST(JobPool, EveryIndexRunsOnceInBoundedPieces) {
    JobPool pool(3);
    EXPECT_EQ(pool.threadCount(), 3u);
    struct Case {
        size_t count, grain, splits, largestPiece, mostPieces;
    };
    const Case cases[] = {
        {0, 16, SIZE_MAX, 0, 0},       {1, 16, SIZE_MAX, 1, 1},       {1000, 16, SIZE_MAX, 16, 63},
        {1000, 1, 12, 77, 13},         {65, 16, SIZE_MAX, 16, 5},     {4096, 256, 4096, 256, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::atomic<int>> seen(c.count);
        std::mutex mutex;
        size_t pieces = 0, largest = 0;
        pool.parallelFor(
            c.count, c.grain,
            [&](size_t first, size_t last) {
                for (size_t i = first; i < last; ++i) {
                    ++seen[i];
                }
                std::lock_guard<std::mutex> lock(mutex);
                ++pieces;
                largest = std::max(largest, last - first);
            },
            c.splits);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(seen[i].load(), 1) << i;
        }
        EXPECT_EQ(largest, c.largestPiece);
        EXPECT_LE(pieces, c.mostPieces);
    }
}

TEST(JobPool, PiecesRunOnSeveralThreads) {
    JobPool pool(3);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // Each piece waits (a second at most) until a second thread has taken one: a pool whose threads never help
    // leaves them all to the caller, one after the other.
    pool.parallelFor(8, 1, [&](size_t, size_t) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (threads.size() > 1) {
                    return;
                }
            }
            std::this_thread::yield();
        }
    });
    EXPECT_GT(threads.size(), 1u);
}

TEST(JobPool, AnEmptyPoolStillFinishesOnTheCallingThread) {
    JobPool pool(1);
    std::atomic<size_t> sum{0};
    for (int round = 0; round < 50; ++round) {
        pool.parallelFor(100, 7, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) {
                sum += i;
            }
        });
    }
    EXPECT_EQ(sum.load(), 50u * 4950u);
}

TEST(WaitGroup, WaitsForEveryDone) {
    Tulm::WaitGroup group;
    group.wait(); // nothing pending
    std::atomic<int> done{0};
    group.add(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            ++done;
            group.done();
        });
    }
    group.wait();
    EXPECT_EQ(done.load(), 4);
    for (std::thread& t : threads) {
        t.join();
    }
}
