#pragma once

namespace Tulm {

// Fixes the C library's threshold above which an allocation gets pages of its own (given back to the system when
// it is freed), before the program allocates much. Left to itself, glibc raises that threshold to the size of
// every such block freed, up to 32 MiB: once the UI font atlas's pixels (16 MiB) are freed after their upload,
// the software renderer's textures and render targets come from the heaps instead, and what they free stays
// resident (6 to 8 MiB of the empty editor's peak).
void fixHeapThresholds();

} // namespace Tulm
