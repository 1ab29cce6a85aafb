#pragma once

#include <chrono>
#include <cstdint>

namespace Tulm::PointCloudFileFormat {

// The steady clock, for timing the steps of a conversion.
inline int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline int64_t nowMilliseconds() {
    return nowNanoseconds() / 1000000;
}

} // namespace Tulm::PointCloudFileFormat
