#pragma once

namespace Tulm {

class Context;

// Gives the pages of the C library's heaps that hold only freed blocks back to the system (malloc_trim). Blocks
// below the threshold of pages of their own (HeapThresholds.h) come from the heaps, which keep what is freed
// resident for the next allocation: after a large release (a project's point clouds, whose buffers the software
// renderer kept in thousands of such blocks) the program would stay at its peak.
void returnFreedPages();

// The same once the engine has let go of what it was asked to destroy: at the end of the next frame, after the
// driver has run everything queued (buffers are deleted on its thread), and once more after `later` seconds of
// frames, for threads that let go of their part on their own time (a stopped stream's conversion). Without a
// context, at once. Main thread only.
void returnFreedPagesAfterFrame(Context* context, float later);

} // namespace Tulm
