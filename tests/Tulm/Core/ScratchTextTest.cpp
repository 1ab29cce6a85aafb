// The ring of short-lived text buffers.
#include "Tulm/Core/ScratchText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <latch>
#include <set>
#include <thread>
#include <vector>

using Tulm::ScratchText;

TEST(ScratchText, EightDistinctBuffersComeRoundAgain) {
    std::set<char*> buffers;
    char* first = ScratchText::next();
    buffers.insert(first);
    for (int i = 1; i < 8; ++i) {
        buffers.insert(ScratchText::next());
    }
    EXPECT_EQ(buffers.size(), 8u);
    EXPECT_EQ(ScratchText::next(), first); // the ninth call after a given call
}

// Threads that format names at the same time never write into each other's texts: a text stays as written until
// its own thread has taken eight more buffers, however many the others take meanwhile.
TEST(ScratchText, EachThreadHasItsOwnRing) {
    char* mine = ScratchText::next();
    std::snprintf(mine, ScratchText::Capacity, "main");

    constexpr int kThreads = 4;
    std::vector<std::set<char*>> taken(kThreads);
    std::vector<int> overwritten(kThreads, 0);
    // No thread ends before all have taken their buffers: a ring freed early could be handed to a later thread.
    std::latch allTaken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &taken, &overwritten, &allTaken] {
            char label[32];
            std::snprintf(label, sizeof label, "thread %d", t);
            for (int i = 0; i < 2000; ++i) {
                char* text = ScratchText::next();
                std::snprintf(text, ScratchText::Capacity, "%s", label);
                taken[size_t(t)].insert(text);
                // Nobody else writes here: the text is still ours right after the others' calls.
                std::this_thread::yield();
                if (std::strcmp(text, label) != 0) {
                    ++overwritten[size_t(t)];
                }
            }
            allTaken.arrive_and_wait();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_STREQ(mine, "main");
    std::set<char*> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(overwritten[size_t(t)], 0) << t;
        EXPECT_EQ(taken[size_t(t)].size(), ScratchText::Count) << t;
        all.insert(taken[size_t(t)].begin(), taken[size_t(t)].end());
    }
    EXPECT_EQ(all.size(), kThreads * ScratchText::Count);
    EXPECT_EQ(all.count(mine), 0u);
}
