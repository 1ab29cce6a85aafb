/*
 * Deals out static buffers in rotation through an atomic counter, so a returned text lasts only
 * until Count further calls.
 */
#include "studio/document/ScratchText.h"

#include <atomic>
#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

char* ScratchText::next() {
    static char buffers[Count][Capacity];
    static std::atomic<uint32_t> counter{0};
    const uint32_t index = counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    return buffers[index % Count];
}

} // namespace Tulm::Studio::IntegrationUI
