#include "route/RadixQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
#include <set>
#include <vector>

// Against a plain priority queue as a search uses it: every pushed key is at least the last one taken out, except
// the few at the same distance with a smaller number (a zero-cost edge), which must still come out first.
TEST(RadixQueue, KeysComeOutInAscendingOrderAsFromAHeap) {
    std::mt19937_64 random(7);
    for (const int searches : {1, 2, 3}) {
        RadixQueue queue;
        for (int s = 0; s < searches; ++s) {
            queue.clear();
            std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> peer;
            std::set<uint64_t> used;
            auto push = [&](uint64_t key) {
                if (used.insert(key).second) {
                    queue.push(key);
                    peer.push(key);
                }
            };
            push(uint64_t(5) << 32 | 40);
            for (int step = 0; step < 20000 && !peer.empty(); ++step) {
                ASSERT_FALSE(queue.empty());
                const uint64_t expected = peer.top();
                peer.pop();
                ASSERT_EQ(queue.pop(), expected) << "step " << step;
                const uint64_t distance = expected >> 32;
                for (int k = int(random() % 4); k > 0; --k) {
                    const uint64_t number = random() % 4096;
                    const bool zeroCost = random() % 8 == 0;
                    push((distance + (zeroCost ? 0 : 1 + random() % 100)) << 32 | number);
                }
            }
            EXPECT_TRUE(peer.empty() == queue.empty());
        }
    }
}
