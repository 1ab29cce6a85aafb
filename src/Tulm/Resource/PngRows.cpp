/*
 * Turns a PNG in memory into rows of pixels on demand. `open` walks the chunks, checks the header,
 * notes where the compressed pieces lie and starts zlib; `read` then has `inflateRow` unpack and
 * unfilter one row at a time, and copies or widens it into the caller's buffer. The pieces are
 * pointers into the caller's bytes, which must therefore stay in place until the last `read`.
 */
#include "Tulm/Resource/PngRows.h"

#include "Tulm/Core/Logger.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tulm {

// The zeroed z_stream makes zlib use its own allocators; `started` keeps inflateEnd from running
// on a stream whose inflateInit failed or never ran.
struct PngRows::Stream {
    z_stream z{};
    bool started = false;
    ~Stream() {
        if (started) {
            inflateEnd(&z);
        }
    }
};

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A side the studio never reaches, so that a header cannot ask for rows of gigabytes.
constexpr uint32_t kMostSide = 1u << 16;

uint32_t bigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int channelsOf(uint8_t colourType) {
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0; // palette images and unknown types
    }
}

// Picks whichever of left (a), up (b) and upper left (c) lies nearest to a + b - c, ties going to
// a, then b. With 10, 20 and 12 the estimate is 18 and the distances are 8, 2 and 6, so 20 is
// taken.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

} // namespace

PngRows::PngRows() : stream(std::make_unique<Stream>()) {}
PngRows::~PngRows() = default;

bool PngRows::open(const uint8_t* bytes, size_t size) {
    chunks.clear();
    imageWidth = imageHeight = imageChannels = nextRow = 0;
    // Cleared only at the very end, so that after an early return `read` answers -1.
    failed = true;
    if (!bytes || size < sizeof(kSignature) || std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0) {
        return false;
    }
    bool header = false;
    // A chunk is length, type, data and checksum: 12 bytes besides its data. The loop condition
    // also keeps size - at - 12 from wrapping below zero in the length check.
    for (size_t at = sizeof(kSignature); at + 12 <= size;) {
        const uint32_t length = bigEndian(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (length > size - at - 12) {
            Logger::warn("PngRows::open() -> chunk beyond the file : {}", at);
            return false;
        }
        const uint8_t* data = bytes + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) {
                return false;
            }
            const uint32_t w = bigEndian(data), h = bigEndian(data + 4);
            const int channels = channelsOf(data[9]);
            // Bit depth 8, deflate, the standard filters, no interlacing: anything else is not for this decoder.
            if (w == 0 || h == 0 || w > kMostSide || h > kMostSide || data[8] != 8 || channels == 0 || data[10] != 0 ||
                data[11] != 0 || data[12] != 0) {
                return false;
            }
            imageWidth = int(w);
            imageHeight = int(h);
            imageChannels = channels;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!header) {
                return false;
            }
            chunks.emplace_back(data, length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size_t(length);
    }
    if (!header || chunks.empty()) {
        return false;
    }
    const size_t rowBytes = size_t(imageWidth) * size_t(imageChannels);
    current.assign(rowBytes + 1, 0);
    // The row above the first one counts as zeros. Both buffers have room for the filter byte, so
    // they can be swapped whole.
    previous.assign(rowBytes + 1, 0);
    stream = std::make_unique<Stream>();
    if (inflateInit(&stream->z) != Z_OK) {
        return false;
    }
    stream->started = true;
    nextChunk = 0;
    failed = false;
    return true;
}

// Fills `current` with one whole row, then undoes its filter in place. Chunk borders and row
// borders are unrelated: leftover input stays in the stream for the next row, and a row may draw
// on several chunks.
bool PngRows::inflateRow() {
    z_stream& z = stream->z;
    z.next_out = current.data();
    z.avail_out = uInt(current.size());
    while (z.avail_out > 0) {
        // Input is topped up before inflate runs; an empty chunk merely sends the loop round for
        // the next one.
        if (z.avail_in == 0) {
            if (nextChunk >= chunks.size()) {
                return false;
            }
            z.next_in = const_cast<Bytef*>(chunks[nextChunk].first);
            z.avail_in = uInt(chunks[nextChunk].second);
            ++nextChunk;
            continue;
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // The last row ends the stream: anything short of a whole row is a damaged image.
            if (z.avail_out != 0) {
                return false;
            }
            break;
        }
        if (result != Z_OK) {
            return false;
        }
    }
    // The filters of PNG, each against the pixel to the left and the row above (the unfiltered previous row).
    const size_t bpp = size_t(imageChannels);
    uint8_t* row = current.data() + 1;
    const uint8_t* up = previous.data() + 1;
    const size_t n = current.size() - 1;
    switch (current[0]) {
    case 0:
        break;
    case 1:
        // The first pixel has no left neighbour, which counts as zero, so it stays as it is. Going
        // upward, row[i - bpp] is already unfiltered.
        for (size_t i = bpp; i < n; ++i) {
            row[i] = uint8_t(row[i] + row[i - bpp]);
        }
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) {
            row[i] = uint8_t(row[i] + up[i]);
        }
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            // Summed as int, so the average does not wrap: left 200 and up 101 give 150.
            row[i] = uint8_t(row[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upLeft = i >= bpp ? up[i - bpp] : 0;
            row[i] = uint8_t(row[i] + paeth(left, up[i], upLeft));
        }
        break;
    default:
        return false;
    }
    return true;
}

int PngRows::read(uint8_t* out, int rows, int outChannels) {
    if (failed || !out || rows <= 0 || (outChannels != imageChannels && outChannels != 4)) {
        return failed ? -1 : 0;
    }
    const int count = std::min(rows, rowsLeft());
    const size_t width = size_t(imageWidth);
    for (int r = 0; r < count; ++r) {
        if (!inflateRow()) {
            Logger::warn("PngRows::read() -> damaged image data : row {}", nextRow);
            // Stays set until the next successful `open`, so later calls answer -1 too; the rows
            // before this one are already in `out`.
            failed = true;
            return -1;
        }
        const uint8_t* in = current.data() + 1;
        uint8_t* o = out + size_t(r) * width * size_t(outChannels);
        if (outChannels == imageChannels) {
            std::memcpy(o, in, width * size_t(outChannels));
        } else {
            for (size_t x = 0; x < width; ++x, o += 4) {
                const uint8_t* p = in + x * size_t(imageChannels);
                switch (imageChannels) {
                case 1: o[0] = o[1] = o[2] = p[0], o[3] = 255; break;
                case 2: o[0] = o[1] = o[2] = p[0], o[3] = p[1]; break;
                default: o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255; break;
                }
            }
        }
        // The finished row becomes the row above; the next inflate overwrites the older one.
        std::swap(current, previous);
        ++nextRow;
    }
    return count;
}

} // namespace Tulm
