#pragma once

#include <cstddef>

namespace Tulm {

// Staging blocks for bytes handed to the renderer. The renderer reads uploads on its driver thread some time
// after the call, so what a draw list uploads is copied into a block that the upload's release callback hands
// back here; blocks are kept by size class and reused, so a steady frame allocates nothing. Any thread may call.
class UploadPool {
public:
    // A block of at least `bytes` bytes.
    static void* acquire(size_t bytes);
    // The release callback of a buffer descriptor made from an acquired block.
    static void release(void* block, size_t size, void* user);
    // Blocks acquired and not yet released (for tests).
    static size_t outstanding();
};

} // namespace Tulm
