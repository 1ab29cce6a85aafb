#pragma once

#include <cstddef>
#include <cstdint>

namespace Tulm {

// A hash for maps keyed by object address. The standard one is the address itself, whose low bits are always
// zero (alignment), and power-of-two tables only look at low bits: every key would crowd into a few buckets.
struct PointerHash {
    size_t operator()(const void* pointer) const {
        uint64_t x = reinterpret_cast<uintptr_t>(pointer);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
};

} // namespace Tulm
