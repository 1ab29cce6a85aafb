#include "Tulm/Core/ObjectPool.h"
#include "Tulm/Core/TemplateRunnable.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {
struct Slot {
    int value;
    int initialised;
};
} // namespace

TEST(ObjectPool, GrowsByBlocksAndIgnoresForeignOrDoubleReleases) {
    int taken = 0, released = 0;
    Tulm::ObjectPool<Slot> pool([](Slot* s) { s->initialised = 1; }, [&](Slot*) { ++taken; },
                                [&](Slot* s) {
                                    ++released;
                                    s->value = 0;
                                });
    EXPECT_EQ(pool.blockCount(), 1u);
    EXPECT_EQ(pool.freeCount(), 128u);

    std::vector<Slot*> slots;
    for (int i = 0; i < 129; ++i) {
        slots.push_back(pool.acquire());
        EXPECT_EQ(slots.back()->initialised, 1);
    }
    EXPECT_EQ(pool.blockCount(), 2u);
    EXPECT_EQ(taken, 129);
    // Taken last in, first out: the 129th slot is the last of the new block, which starts cache-line aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[128] - 127) % 64, 0u);

    // Last in, first out.
    Slot* last = slots.back();
    pool.release(last);
    EXPECT_EQ(pool.acquire(), last);

    for (Slot* s : slots) {
        pool.release(s);
    }
    pool.release(slots[0]);
    Slot foreign{};
    pool.release(&foreign);
    EXPECT_EQ(released, 130);
    EXPECT_EQ(pool.freeCount(), 256u);
    EXPECT_EQ(pool.liveCount(), 0u);
}

TEST(ObjectPool, DestroyHookRunsOnSlotsStillTakenAndMissingHooksAreHarmless) {
    int destroyed = 0;
    {
        Tulm::ObjectPool<Slot> pool({}, {}, {}, [&](Slot*) { ++destroyed; });
        pool.acquire();
        pool.release(pool.acquire());
        pool.acquire();
    }
    EXPECT_EQ(destroyed, 2);
    {
        // No hook at all: growing, taking, returning and destroying must not call an empty function.
        Tulm::ObjectPool<Slot> pool;
        for (int i = 0; i < 200; ++i) {
            pool.acquire();
        }
    }
}

TEST(ObjectPool, RunnableReturnReleasesOwningCaptures) {
    auto& pool = Tulm::Runnable::Pool();
    auto owned = std::make_shared<std::string>("kept");
    std::weak_ptr<std::string> watch = owned;
    int calls = 0;
    // A capture with an owning member goes into a std::function that the release hook destroys.
    Tulm::Runnable* r = Tulm::Runnable::create([owned, &calls] { calls += static_cast<int>(owned->size()); });
    owned.reset();
    EXPECT_TRUE(r->flags & Tulm::Runnable::OWNS_FUNCTION);
    r->run();
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(watch.expired());
    pool.release(r);
    EXPECT_TRUE(watch.expired());

    // Pointers and numbers stay inline.
    Tulm::Runnable* small = Tulm::Runnable::create([&calls] { ++calls; }, Tulm::Runnable::ONCE, 0.25f);
    EXPECT_FALSE(small->flags & Tulm::Runnable::OWNS_FUNCTION);
    EXPECT_EQ(small->flags, Tulm::Runnable::ONCE);
    EXPECT_FLOAT_EQ(small->interval, 0.25f);
    EXPECT_FLOAT_EQ(small->accumulated, 0.0f);
    small->run();
    EXPECT_EQ(calls, 5);
    pool.release(small);
}

// Random takes and returns, single and batched, with foreign, interior and doubled pointers among them, against a
// plain set of the slots handed out: liveness, counts and the release hook agree at every step.
TEST(ObjectPool, RandomTakesAndReturnsMatchASetOfTakenSlots) {
    struct Slot {
        uint64_t a, b, c; // 24 bytes: slots do not fall on powers of two
    };
    int released = 0;
    Tulm::ObjectPool<Slot> pool({}, {}, [&released](Slot*) { ++released; });
    std::set<Slot*> taken;
    std::vector<Slot*> seen;
    Slot foreign[2];
    std::mt19937 random(3);
    int expectedReleases = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = random() % 10;
        if (what < 5 || seen.empty()) {
            Slot* s = pool.acquire();
            ASSERT_FALSE(taken.count(s));
            taken.insert(s);
            seen.push_back(s);
        } else if (what < 9) {
            // One slot or a batch; some already returned, some not from the pool at all.
            std::vector<Slot*> batch;
            const size_t count = what == 8 ? 1 + random() % 40 : 1;
            for (size_t i = 0; i < count; ++i) {
                const unsigned kind = random() % 8;
                Slot* s = seen[random() % seen.size()];
                batch.push_back(kind == 0   ? &foreign[random() % 2]
                                : kind == 1 ? reinterpret_cast<Slot*>(reinterpret_cast<char*>(s) + 8)
                                            : s);
            }
            for (Slot* s : batch) {
                expectedReleases += int(taken.erase(s));
            }
            if (batch.size() == 1) {
                pool.release(batch[0]);
            } else {
                pool.release(batch.data(), batch.size());
            }
        } else {
            Slot* s = seen[random() % seen.size()];
            ASSERT_EQ(pool.isLive(s), taken.count(s) == 1);
            ASSERT_FALSE(pool.isLive(&foreign[0]));
        }
        ASSERT_EQ(pool.liveCount(), taken.size());
        ASSERT_EQ(released, expectedReleases);
        ASSERT_EQ(pool.liveCount() + pool.freeCount(), pool.blockCount() * Tulm::ObjectPool<Slot>::kBlockSize);
    }
}
