#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Carto::detail {

// The whole of a regular file (never a folder, FIFO or device); false when it cannot be opened or read, or holds
// more than `limit` bytes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit = uint64_t(1) << 31);

} // namespace Tulm::Carto::detail
