#include "Tulm/Core/ScratchText.h"

#include <cstdint>
#include <memory>

namespace Tulm {

namespace {

struct Ring {
    char buffers[ScratchText::Count][ScratchText::Capacity];
    uint32_t counter = 0;
};

} // namespace

char* ScratchText::next() {
    // Allocated on a thread's first call only, so threads that never format a name pay nothing.
    thread_local std::unique_ptr<Ring> ring;
    if (!ring) {
        ring = std::make_unique<Ring>();
    }
    const uint32_t index = ++ring->counter;
    return ring->buffers[index % Count];
}

} // namespace Tulm
