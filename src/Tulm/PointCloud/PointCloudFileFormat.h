#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// What the PCD and PLY code shares: the description of a point file that the format readers fill, the data-format
// codes, the shared name lists and the header line reader. Free functions without state; any thread may call them.
namespace Tulm::PointCloudFileFormat {

// The form of a file's data section.
enum DataFormat : uint8_t {
    NONE = 0,              // not a readable point file, or no format word
    ASCII = 1,             // text, one point per line
    BINARY = 2,            // raw little-endian records
    BINARY_BIG_ENDIAN = 4, // raw big-endian records (PLY)
    BINARY_COMPRESSED = 8, // PCD compressed binary (LZF)
};

// The code of a header's format word, matched exactly: "ascii" 1, "binary" and "binary_little_endian" 2,
// "binary_compressed" 8, any other word 0.
uint8_t dataFormatOf(std::string_view word);

// A header longer than this is not a header: the header readers stop there rather than hold it, and blank
// or comment lines past it end the header.
constexpr uint64_t HEADER_BYTES_LIMIT = 1u << 20;

// How far a header check reads: the first 20 lines, as detection by content does, or the whole header, as for a
// file chosen by its extension.
enum class HeaderScope { FIRST_LINES, WHOLE };

// What a caller of the header readers asks of them beyond the header, and what they found besides their result.
struct InformationCheck {
    // In: whether the records of a binary PLY's elements after its vertices may be read to find where the vertex
    // records end (false: only what their header lines tell is used, and no data byte is read).
    bool readLaterRecords = true;
    // Out: the header was sound, but its data cannot hold the points it gives.
    bool dataShort = false;
};

// Exactly "pcd" and "ply" (lower case, no dot).
bool isSupportedExtension(std::string_view extension);
// The text after the last dot of the path's file name, "" when the name has no dot.
std::string_view extensionOf(std::string_view path);

// "x", "y", "z".
const std::array<std::string_view, 3>& positionNames();
// "r", "red", "g", "green", "b", "blue", "a", "alpha", "rgb", "rgba".
const std::array<std::string_view, 10>& colorNames();
// 0, 1 or 2 for "x", "y" or "z", else -1.
int positionIndex(std::string_view name, bool ignoreCase);
bool isColorName(std::string_view name, bool ignoreCase);

// Same length and equal bytes after ASCII lower-casing.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

namespace Header {

// The description of one point file's records. Callers hand readers a value-initialised record.
struct Information {
    // Bytes of unused fields inside each record: before the positions, between positions and colour, after the
    // colour. A record reads as: front, x, y, z, middle, colour, back.
    struct Offset {
        uint16_t front = 0;
        uint16_t middle = 0;
        uint16_t back = 0;
    };

    // Where each colour channel sits among the file's colour fields.
    struct Color {
        static constexpr uint8_t RED = 0xC0;
        static constexpr uint8_t GREEN = 0x30;
        static constexpr uint8_t BLUE = 0x0C;
        static constexpr uint8_t ALPHA = 0x03;

        // Position (0-3) of each channel among the colour fields: red in bits 7-6 ... alpha in bits 1-0.
        uint8_t order = 0;
        // Which channels exist (RED | GREEN | BLUE | ALPHA).
        uint8_t mask = 0;
        // 1 when the colour is one packed field, "rgb" or "rgba".
        uint8_t packed = 0;
        // 1 when the colour fields are floats: a packed field's bits are the colour (as PCL keeps "rgb"), and
        // separate channels run from 0 to 1.
        uint8_t floating = 0;

        // From all field (PCD) or supported property (PLY) names in file order, compared case-insensitively.
        static Color fromNames(const std::vector<std::string>& names);

        // The channel's position (0-3), -1 when it is absent.
        int red() const;
        int green() const;
        int blue() const;
        int alpha() const;
        // 0-4; 3 for "rgb", 4 for "rgba".
        int channelCount() const;

        // Turns the colour bytes of one record, as the record readers deliver them (file order, `colorBytes` of
        // them), into R, G, B, A. A packed field is the little-endian value (a << 24 | r << 16 | g << 8 | b), the
        // way PCD writers pack it; alpha is 255 unless the file carries it. Without colour the result is white.
        // Separate float channels (`floating`) of 4 bytes are scaled from 0-1.
        std::array<uint8_t, 4> toRGBA(const uint8_t* bytes, uint16_t colorBytes) const;
    };

    // Bit values of `layoutFlags`.
    static constexpr int FLOAT_POSITIONS = 1;
    static constexpr int DOUBLE_POSITIONS = 2;
    static constexpr int COLOR_4 = 4;
    static constexpr int COLOR_3 = 8;

    // How many values each part of a text record holds, in record order: from the fields' COUNT (PCD), one per
    // property (PLY). Text data is read by these; the byte counts above do not tell values apart.
    struct Values {
        uint16_t front = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t z = 0;
        uint16_t middle = 0;
        uint16_t color = 0;
        uint16_t back = 0;
    };

    uint16_t xBytes = 0;
    uint16_t yBytes = 0;
    uint16_t zBytes = 0;
    uint16_t colorBytes = 0;
    uint64_t pointCount = 0;
    // First byte of the first record: the position right after the header's last line.
    uint64_t dataBegin = 0;
    // Where the point data ends: the file size, or the end of the last whole record once trimmed.
    uint64_t dataEnd = 0;
    Offset offset;
    uint8_t dataFormat = NONE;
    Color color;
    Values values;

    // s = xBytes + yBytes + zBytes: FLOAT_POSITIONS when s is a multiple of 4 but not of 8, DOUBLE_POSITIONS when
    // a multiple of 8 (0 included); COLOR_4 or COLOR_3 by colorBytes.
    int layoutFlags() const;
    // colorBytes is 3 or 4.
    bool hasColor() const;
    // Bytes of one record: the seven byte counts added up.
    uint32_t stride() const;
};

} // namespace Header

// The words of the next non-empty header line: carriage returns deleted, split at single blanks (two blanks give
// an empty word), up to the first word equal to `comment` and at most 20 words. Blank and comment lines are passed
// over while the read position stays below `skipLimit` bytes; the empty list means the end of the header.
// `cut` (optional) becomes true when words were dropped because of the 20-word limit, or when a line ran past
// 64 KiB, in which case reading stops there and the list is empty.
std::vector<std::string> readTokens(std::istream& in, std::string_view comment, bool* cut = nullptr,
                                    uint64_t skipLimit = 512);

// A colour channel value as a byte: floats from 0-1 scaled and rounded, integers as they are; both clamped.
uint8_t channelByte(double value, bool floating);

} // namespace Tulm::PointCloudFileFormat
