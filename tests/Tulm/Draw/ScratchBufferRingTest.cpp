// The process-wide ring of scratch buffers that draw-list scopes hand out.
#include "Tulm/Draw/ScratchBufferRing.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ScratchBufferRing, HandsOutSixteenBuffersInTurnEachEmptied) {
    // The ring is shared by the whole process, so the test counts from whichever buffer comes up
    // first.
    Tulm::Impl::ScratchBuffer* first = Tulm::Impl::ScratchBufferRing::next();
    first->doubles.assign(100, {1.0, 2.0, 3.0});
    first->floats.assign(10, {1.0f, 2.0f, 3.0f});
    const size_t capacity = first->doubles.capacity();
    std::set<Tulm::Impl::ScratchBuffer*> seen{first};
    // SIZE - 1 further calls finish one lap; a buffer handed out twice within it would leave the
    // set short of 16.
    for (unsigned k = 1; k < Tulm::Impl::ScratchBufferRing::SIZE; ++k) {
        seen.insert(Tulm::Impl::ScratchBufferRing::next());
    }
    EXPECT_EQ(seen.size(), 16u) << "nested scopes get buffers of their own";
    Tulm::Impl::ScratchBuffer* again = Tulm::Impl::ScratchBufferRing::next();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->doubles.empty() && again->floats.empty());
    EXPECT_EQ(again->doubles.capacity(), capacity) << "emptied, capacity kept";
}

} // namespace
