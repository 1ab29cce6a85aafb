#pragma once

#include <atomic>
#include <cstdint>

namespace Tulm {

// How far a run of icon conversions (an atlas page, or the pages of an atlas build) has come, for a thread that
// waits on it: icons converted and to convert, and a request to stop. The thread that runs the conversions adds to
// `done` and reads `stop`; any thread reads the counts or asks it to stop.
struct IconProgress {
    std::atomic<uint32_t> done{0};
    std::atomic<uint32_t> total{0};
    std::atomic<bool> stop{false};
};

} // namespace Tulm
