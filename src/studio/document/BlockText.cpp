/*
 * Fills a growing buffer with the next bytes of a descriptor by pread at its own offset, so the
 * descriptor's file position is neither used nor moved, and sums their CRC-32 on request.
 */
#include "studio/document/detail/BlockText.h"

#include "Tulm/Core/Crc32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

BlockText::BlockText(int fd, bool sumCrc, off_t start) : fd(fd), sumCrc(sumCrc), buffer(BlockSize), offset(start) {}

bool BlockText::more(size_t keep) {
    // `keep` is the index of the first byte to keep: with 100 bytes filled, 60 moves the last 40
    // to the front. Pointers into the buffer do not outlast this call.
    keep = std::min(keep, filled);
    if (keep > 0) {
        std::memmove(buffer.data(), buffer.data() + keep, filled - keep);
        filled -= keep;
    }
    // Room for at least half a block: a record longer than that doubles the buffer, not every read.
    if (buffer.size() - filled < BlockSize / 2) {
        buffer.resize(std::max(buffer.size() * 2, filled + BlockSize));
    }
    ssize_t got = 0;
    do {
        got = ::pread(fd, buffer.data() + filled, buffer.size() - filled, offset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // False with readError 0 means the end of the file.
        readError = got < 0 ? errno : 0;
        return false;
    }
    if (sumCrc) {
        sum = Tulm::crc32(sum, buffer.data() + filled, static_cast<uint64_t>(got));
    }
    offset += got;
    filled += static_cast<size_t>(got);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
