#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/types.h>

namespace Tulm::Studio::IntegrationUI {

// A file's text read from `start` (its start unless told) a block at a time through pread, into one buffer that
// keeps what its reader still needs (a record that runs past the block) at its front: a span of the text is always
// whole in memory, however it falls across blocks, and nothing before it is held. pread lets two readers share one
// descriptor, and with it the file that was opened even when the path is replaced in between. One thread at a
// time.
class BlockText {
public:
    static constexpr size_t BlockSize = size_t(1) << 20;

    // With `sumCrc`, the CRC-32 of every byte read is kept.
    BlockText(int fd, bool sumCrc, off_t start = 0);

    const char* data() const { return buffer.data(); }
    size_t size() const { return filled; }

    // Drops the bytes before `keep`, moves the rest to the front and reads more after them (the buffer grows when
    // what is kept leaves less than half a block of room). False at the end of the file or on a read error.
    bool more(size_t keep);

    bool failed() const { return readError != 0; }
    int error() const { return readError; }
    // Of the bytes read so far: the whole file once `more` answered false without an error.
    uint32_t crc() const { return sum; }

private:
    int fd;
    bool sumCrc;
    std::vector<char> buffer;
    size_t filled = 0;
    off_t offset = 0;
    uint32_t sum = 0;
    int readError = 0;
};

} // namespace Tulm::Studio::IntegrationUI
