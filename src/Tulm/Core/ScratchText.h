#pragma once

#include <cstddef>

namespace Tulm {

// A ring of eight 512-byte text buffers for short formatted texts of one frame (display names, labels). A text
// stays valid until the same thread has taken eight further buffers, so a caller that keeps one copies it. Any
// thread may take a buffer: each thread has a ring of its own, made on its first call, so no other thread ever
// writes into a text it was handed.
class ScratchText {
public:
    static constexpr size_t Capacity = 512; // bytes per buffer, the terminating zero included
    static constexpr size_t Count = 8;

    static char* next();
};

} // namespace Tulm
