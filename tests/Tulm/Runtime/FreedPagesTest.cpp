// Blocks freed below the threshold of pages of their own stay resident in the heaps, as the software renderer's
// buffers of a disposed project's clouds did; given back, the program comes down to what it still uses: at once,
// or at the end of the next frame (after the engine's flush) and again after the seconds asked for.
#include "Tulm/Runtime/FreedPages.h"

#include "SharedContext.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/HeapThresholds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = 256u << 10;
constexpr size_t kBlocks = 400; // 100 MiB

size_t residentBytes() {
    size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

// As the renderer's thread does: many blocks below the threshold, written, then freed, with a small block kept
// after every tenth, so that the heap's top cannot simply shrink.
std::vector<void*> fillAndFreeOnAThread() {
    std::vector<void*> kept;
    std::thread([&kept] {
        std::vector<void*> blocks;
        for (size_t i = 0; i < kBlocks; ++i) {
            void* block = std::malloc(kBlock);
            ASSERT_NE(block, nullptr);
            std::memset(block, int(i), kBlock);
            blocks.push_back(block);
            if (i % 10 == 9) {
                kept.push_back(std::malloc(64));
            }
        }
        for (void* block : blocks) {
            std::free(block);
        }
    }).join();
    return kept;
}

void freeAll(std::vector<void*>& blocks) {
    for (void* block : blocks) {
        std::free(block);
    }
    blocks.clear();
}

class FreedPages : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the address sanitizer's allocator serves every block, not glibc's";
#endif
        Tulm::fixHeapThresholds();
        Tulm::returnFreedPages();
    }
};

TEST_F(FreedPages, FreedBlocksStayResidentUntilGivenBack) {
    const size_t before = residentBytes();
    std::vector<void*> kept = fillAndFreeOnAThread();
    const size_t freed = residentBytes();
    EXPECT_GT(freed, before + kBlocks * kBlock / 2) << "the heap gave the freed blocks back by itself";
    Tulm::returnFreedPages();
    EXPECT_LT(residentBytes(), before + kBlocks * kBlock / 10) << "resident before " << before << ", after the frees "
                                                                << freed;
    freeAll(kept);
}

TEST_F(FreedPages, AfterTheNextFrameAndAgainLater) {
    Tulm::Context* context = sharedContext();
    std::vector<Tulm::Runnable*> scratch;
    const size_t before = residentBytes();
    std::vector<void*> kept = fillAndFreeOnAThread();
    Tulm::returnFreedPagesAfterFrame(context, 2.0f);
    EXPECT_GT(residentBytes(), before + kBlocks * kBlock / 2) << "nothing before the frame's end";
    context->postRenderSignal.emit(scratch, 0.5f);
    EXPECT_LT(residentBytes(), before + kBlocks * kBlock / 10) << "given back at the end of the frame";

    // What a thread frees after that frame goes back once the seconds asked for have passed in frames. (The small
    // blocks kept from the first round keep the heap's holes where they were.)
    std::vector<void*> more = fillAndFreeOnAThread();
    context->postRenderSignal.emit(scratch, 1.0f);
    EXPECT_GT(residentBytes(), before + kBlocks * kBlock / 2) << "given back before two seconds of frames";
    context->postRenderSignal.emit(scratch, 1.0f);
    EXPECT_LT(residentBytes(), before + kBlocks * kBlock / 10) << "not given back after two seconds of frames";
    freeAll(kept);
    freeAll(more);
}

} // namespace
