#include "Tulm/Runtime/HeapThresholds.h"

#include "Tulm/Core/Logger.h"

#include <malloc.h>

namespace Tulm {

namespace {

// Above the blocks a frame allocates and frees (so a frame maps no pages of its own), below the textures and
// render targets of a window (several MiB each).
constexpr int kOwnPagesFrom = 4 << 20;

} // namespace

void fixHeapThresholds() {
    if (mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom) != 1) {
        Logger::warn("HeapThresholds::fixHeapThresholds() -> threshold not set : {}", kOwnPagesFrom);
    }
}

} // namespace Tulm
