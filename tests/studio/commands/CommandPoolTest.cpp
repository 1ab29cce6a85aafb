/*
 * Tests the pool that hands out fixed 512-byte slots for commands, 128 to a block. Slots come from
 * a free list that works last in, first out, and a new block is added when the list runs dry.
 * Liveness and generation are looked up by address, so a released or foreign pointer can be asked
 * about without harm to other slots. Compile-time checks cover which types fit, and the remaining
 * tests cover release, ownership by a batch and emptying the whole pool.
 */
#include "studio/commands/CommandPool.h"

#include "RecordingCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using Tulm::Studio::CommandBase;
using Tulm::Studio::CommandPool;
using Tulm::Studio::PooledCommand;

namespace {

// The array alone fills 512 bytes, so together with the base this is larger than a slot.
struct Oversized : CommandBase {
    char bytes[512] = {};
};
struct OverAligned : CommandBase {
    alignas(128) char bytes[8] = {};
};
// Takes up what the base leaves of the 512 bytes, so a type that fills its slot is still accepted.
struct Largest : CommandBase {
    char bytes[512 - sizeof(CommandBase)] = {};
};

// Asks whether the call compiles. This works only while create states its limits as constraints;
// an assertion in its body would break the build and not yield false.
template <typename T>
concept Creatable = requires(CommandPool& pool) { pool.create<T>(); };

bool allZero(const void* slot) {
    const auto* bytes = static_cast<const unsigned char*>(slot);
    for (size_t i = 0; i < CommandPool::kSlotSize; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// A type that does not fit a slot, or needs a stricter alignment, is refused when the program is built.
static_assert(!PooledCommand<Oversized> && !Creatable<Oversized>);
static_assert(!PooledCommand<OverAligned> && !Creatable<OverAligned>);
static_assert(PooledCommand<Largest> && Creatable<Largest>);

TEST(CommandPool, HandsOutTheLastSlotFirstAndGrowsAtTheFirstCommandPastABlock) {
    CommandPool pool;
    pool.grow();
    const std::byte* block = pool.block(0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);

    auto* first = pool.create<RecordingCommand>(nullptr, 0);
    auto* second = pool.create<RecordingCommand>(nullptr, 1);
    // 65024 is 127 * 512, the offset of the last slot in a block of 128.
    EXPECT_EQ(reinterpret_cast<std::byte*>(first), block + 65024);
    EXPECT_EQ(reinterpret_cast<std::byte*>(second), block + 65024 - 512);
    EXPECT_EQ(first->flags & CommandBase::OwnedByBatch, 0u);

    // Together with the two above this makes 128 commands, which fill the block without adding
    // another.
    for (int i = 2; i < 128; ++i) {
        pool.create<RecordingCommand>(nullptr, i);
    }
    EXPECT_EQ(pool.blockCount(), 1u);
    EXPECT_EQ(pool.freeCount(), 0u);
    auto* grown = pool.create<RecordingCommand>(nullptr, 128);
    ASSERT_EQ(pool.blockCount(), 2u);
    EXPECT_EQ(reinterpret_cast<std::byte*>(grown), pool.block(1) + 65024);
    // The free list has room for all the slots of both blocks, 2 * 128.
    EXPECT_GE(pool.freeCapacity(), 256u);
    EXPECT_EQ(pool.liveCount(), 129u);
}

TEST(CommandPool, ReusesTheLastReleasedSlotAndIgnoresASecondRelease) {
    std::vector<std::string> journal;
    CommandPool pool;
    pool.grow();
    auto* a = pool.create<RecordingCommand>(&journal, 1);
    auto* b = pool.create<RecordingCommand>(&journal, 2);
    pool.release(a);
    pool.release(b);
    const size_t freeAfter = pool.freeCount();
    const uint64_t before = pool.generation(b);
    pool.release(b); // neither destroyed again nor listed twice
    EXPECT_EQ(journal, (std::vector<std::string>{"d1", "d2"}));
    EXPECT_EQ(pool.freeCount(), freeAfter);
    // A slot that is not live reports generation 0.
    EXPECT_EQ(before, 0u);

    // Of another type, in the slot released last.
    auto* c = pool.create<Largest>();
    EXPECT_EQ(static_cast<void*>(c), static_cast<void*>(b));
    // Only a can be asked about here: the address of b now belongs to c and counts as live again.
    EXPECT_FALSE(pool.isLive(a));
    EXPECT_TRUE(pool.isLive(c));
    EXPECT_NE(pool.generation(c), 0u);

    // A slot handed out again carries a new generation.
    const uint64_t first = pool.generation(c);
    pool.release(c);
    auto* d = pool.create<Largest>();
    EXPECT_EQ(static_cast<void*>(d), static_cast<void*>(c));
    // Both commands had the same address, so the generation is what tells a stale pointer from the
    // new command.
    EXPECT_NE(pool.generation(d), first);
}

// Liveness is looked up by address: an address that does not start one of this pool's slots is never live, and
// releasing it touches nothing, whichever block it lies near.
TEST(CommandPool, AnAddressThatIsNoSlotOfThePoolIsNeverLive) {
    std::vector<std::string> journal;
    CommandPool pool;
    CommandPool other;
    for (int i = 0; i < 3; ++i) {
        pool.grow();
        other.grow();
    }
    auto* live = pool.create<RecordingCommand>(&journal, 1);
    auto* stranger = other.create<RecordingCommand>(&journal, 2);
    const auto* first = pool.block(0);
    // Blocks need not lie in memory in the order they were added, so the ends of the range are
    // searched for.
    const auto* lowest = std::min({pool.block(0), pool.block(1), pool.block(2)});
    const auto* highest = std::max({pool.block(0), pool.block(1), pool.block(2)});
    // Aligned like a block, so that the address cannot be turned down for its alignment alone.
    alignas(64) std::byte outside[CommandPool::kSlotSize] = {};
    struct Case {
        const char* what;
        const void* address;
    };
    const Case cases[] = {
        {"inside a live slot", reinterpret_cast<const std::byte*>(live) + 64},
        {"a free slot", first},
        {"before the lowest block", lowest - CommandPool::kSlotSize},
        {"past the highest block", highest + CommandPool::kBlockSize},
        {"another pool's live slot", stranger},
        {"memory of no pool", outside},
    };
    for (const Case& c : cases) {
        auto* command = static_cast<CommandBase*>(const_cast<void*>(c.address));
        EXPECT_FALSE(pool.isLive(command)) << c.what;
        EXPECT_EQ(pool.generation(command), 0u) << c.what;
        // A release that wrongly went through would show as a larger free count or as a d entry in
        // the journal.
        const size_t freeBefore = pool.freeCount();
        pool.release(command);
        EXPECT_EQ(pool.freeCount(), freeBefore) << c.what;
    }
    EXPECT_TRUE(pool.isLive(live));
    EXPECT_TRUE(other.isLive(stranger));
    EXPECT_TRUE(journal.empty()) << "nothing was destroyed";
    EXPECT_EQ(pool.liveCount(), 1u);
}

TEST(CommandPool, KeepsABatchOwnedCommandUntilTheBitIsCleared) {
    std::vector<std::string> journal;
    CommandPool pool;
    pool.grow();
    auto* owned = pool.create<RecordingCommand>(&journal, 7);
    // Set by hand here in place of a batch. While the bit is set, the command's own release leaves
    // it alive.
    owned->flags |= CommandBase::OwnedByBatch;
    owned->release(&pool);
    EXPECT_TRUE(pool.isLive(owned));
    EXPECT_TRUE(journal.empty());
    owned->flags &= ~CommandBase::OwnedByBatch;
    owned->release(&pool);
    EXPECT_FALSE(pool.isLive(owned));
    EXPECT_EQ(journal, (std::vector<std::string>{"d7"}));
}

TEST(CommandPool, ReleaseAllZeroesEverySlotAndListsEachOnce) {
    std::vector<std::string> journal;
    CommandPool pool;
    pool.grow();
    std::vector<CommandBase*> made;
    // 130 commands fill the first block and take two slots of a second, so both a full and a
    // nearly empty block get released.
    for (int i = 0; i < 130; ++i) {
        made.push_back(pool.create<RecordingCommand>(&journal, i));
    }
    pool.releaseAll();
    EXPECT_EQ(journal.size(), 130u);
    EXPECT_EQ(pool.liveCount(), 0u);
    EXPECT_EQ(pool.freeCount(), 256u);
    // The commands are gone, so the pointers serve only as addresses of slots in blocks that the
    // pool still keeps.
    for (CommandBase* command : made) {
        EXPECT_TRUE(allZero(command));
    }
    std::set<const void*> distinct;
    for (size_t i = 0; i < pool.blockCount(); ++i) {
        for (size_t s = 0; s < CommandPool::kSlotsPerBlock; ++s) {
            distinct.insert(pool.block(i) + s * CommandPool::kSlotSize);
        }
    }
    EXPECT_EQ(distinct.size(), 256u);
    // Takes one of the 256 free slots, so no third block is added.
    pool.create<RecordingCommand>(nullptr, 0);
    EXPECT_EQ(pool.blockCount(), 2u);
}
