#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm {

// Decodes a PNG held in memory a few rows at a time, so that a large image need never be whole in memory (the
// caller uploads each band and lets it go): zlib's stream state and two rows are all it keeps. It takes 8-bit
// images without interlacing, grey, grey and alpha, RGB or RGBA; `open` refuses any other for a whole-image
// decoder to take. The input is outside data: every length is checked against the bytes, and a damaged stream
// ends the reading with false. One thread at a time.
class PngRows {
public:
    PngRows();
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Reads the header and finds the image data; false for what this decoder does not take or a damaged file.
    bool open(const uint8_t* bytes, size_t size);
    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    int channels() const { return imageChannels; }
    int rowsLeft() const { return imageHeight - nextRow; }

    // The next `rows` rows (fewer at the end), top first, as `outChannels` bytes a pixel into `out` (at least
    // rows * width * outChannels bytes): the image's own channels, or 4, which widens grey to (g, g, g, 255), grey
    // and alpha to (g, g, g, a) and RGB to (r, g, b, 255). The number of rows written, or -1 for a damaged stream.
    int read(uint8_t* out, int rows, int outChannels);

private:
    bool inflateRow();

    struct Stream;
    std::unique_ptr<Stream> stream;
    // The compressed data: one (offset, size) pair of the input per image data chunk, in order.
    std::vector<std::pair<const uint8_t*, size_t>> chunks;
    size_t nextChunk = 0;
    std::vector<uint8_t> current; // filter byte, then the row
    std::vector<uint8_t> previous;
    int imageWidth = 0;
    int imageHeight = 0;
    int imageChannels = 0;
    int nextRow = 0;
    bool failed = false;
};

} // namespace Tulm
