#include "Tulm/Core/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Tulm {

// zlib computes the same checksum (reflected 0xEDB88320, pre- and post-inverted, chainable) with braided
// tables, about twice as fast as a slice-by-8 loop: whole asset files of gigabytes go through here.
uint32_t crc32(uint32_t previous, const void* data, uint64_t length) {
    if (!data || length == 0) {
        return previous;
    }
    const auto* p = static_cast<const Bytef*>(data);
    uLong c = previous;
    while (length > 0) {
        const uInt piece = static_cast<uInt>(std::min<uint64_t>(length, std::numeric_limits<uInt>::max()));
        c = ::crc32(c, p, piece);
        p += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(c);
}

} // namespace Tulm
