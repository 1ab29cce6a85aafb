// The heap's threshold for blocks with pages of their own stays where the program fixed it: a large block freed
// (as the font atlas's pixels are after their upload) does not send the render targets' blocks into the heaps,
// where what is freed stays resident.
#include "Tulm/Runtime/HeapThresholds.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

// Kept where the compiler must assume it is read, so that no allocation below is left out.
void* volatile kept = nullptr;

size_t ownPageBlocks() {
    return mallinfo2().hblks;
}

TEST(HeapThresholds, ABlockFreedDoesNotRaiseTheThreshold) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator serves every block, not glibc's";
#endif
    Tulm::fixHeapThresholds();
    kept = std::malloc(16u << 20);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 1, 4096);
    std::free(kept);
    // A render target's size: with the threshold left to rise, this one would come from the heap.
    const size_t before = ownPageBlocks();
    kept = std::malloc(6u << 20);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(ownPageBlocks(), before + 1) << "a block of 6 MiB came from the heap";
    std::free(kept);
    // And a frame's small blocks stay in the heap.
    kept = std::malloc(1u << 20);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(ownPageBlocks(), before) << "a block of 1 MiB got pages of its own";
    std::free(kept);
    kept = nullptr;
}

} // namespace
