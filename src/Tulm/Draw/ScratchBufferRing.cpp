#include "Tulm/Draw/ScratchBufferRing.h"

#include <atomic>

namespace Tulm::Impl {

ScratchBuffer* ScratchBufferRing::next() {
    // Never destroyed: a scope still open while statics go away keeps a valid buffer.
    static ScratchBuffer* const ring = new ScratchBuffer[SIZE];
    static std::atomic<unsigned> counter{0};
    ScratchBuffer* buffer = &ring[counter.fetch_add(1, std::memory_order_relaxed) % SIZE];
    buffer->floats.clear();
    buffer->doubles.clear();
    return buffer;
}

} // namespace Tulm::Impl
