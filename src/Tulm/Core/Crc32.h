#pragma once

#include <cstdint>

namespace Tulm {

// The standard CRC-32 (zlib, PNG, ZIP) of `length` bytes, continued from `previous` (start with 0). A null pointer
// or a zero length returns `previous`. Any thread may call it.
uint32_t crc32(uint32_t previous, const void* data, uint64_t length);

} // namespace Tulm
