/*
 * Splits point-file headers into words, matches those words against the known names, and turns
 * colour bytes into RGBA. `readTokens` supplies one line's words at a time and records the end of
 * input or an overlong line in the stream's state. `Color::fromNames` condenses field names into a
 * channel map, which `toRGBA` then applies to the colour bytes of each record. The layout answers
 * are worked out from the byte counts on each call, so those counts must be filled first.
 */
#include "Tulm/PointCloud/PointCloudFileFormat.h"

#include <cstring>
#include <istream>

namespace Tulm::PointCloudFileFormat {

namespace {

constexpr size_t MAX_WORDS = 20;
// A header line longer than this is not a header line: reading stops instead of holding it.
constexpr size_t MAX_LINE_BYTES = 64 * 1024;

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool nameEquals(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? equalsIgnoreCase(a, b) : a == b;
}

} // namespace

// "binary_big_endian" gives NONE here; `detect` sends the format words of PLY files to
// `plyDataFormatOf` instead.
uint8_t dataFormatOf(std::string_view word) {
    static constexpr struct {
        std::string_view word;
        uint8_t code;
    } table[] = {{"ascii", ASCII},
                 {"binary", BINARY},
                 {"binary_little_endian", BINARY},
                 {"binary_compressed", BINARY_COMPRESSED}};
    for (const auto& entry : table) {
        if (entry.word == word) {
            return entry.code;
        }
    }
    return NONE;
}

bool isSupportedExtension(std::string_view extension) {
    return extension == "pcd" || extension == "ply";
}

std::string_view extensionOf(std::string_view path) {
    // The folders are cut off first so that their dots do not count: "/a.b/scan" gives "",
    // "/a.b/scan.ply" gives "ply". The result points into the caller's path and must not outlive
    // it.
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

const std::array<std::string_view, 3>& positionNames() {
    static constexpr std::array<std::string_view, 3> names = {"x", "y", "z"};
    return names;
}

const std::array<std::string_view, 10>& colorNames() {
    static constexpr std::array<std::string_view, 10> names = {"r",    "red", "g",     "green", "b",
                                                               "blue", "a",   "alpha", "rgb",   "rgba"};
    return names;
}

int positionIndex(std::string_view name, bool ignoreCase) {
    for (int i = 0; i < 3; ++i) {
        if (nameEquals(name, positionNames()[i], ignoreCase)) {
            return i;
        }
    }
    return -1;
}

bool isColorName(std::string_view name, bool ignoreCase) {
    for (std::string_view color : colorNames()) {
        if (nameEquals(name, color, ignoreCase)) {
            return true;
        }
    }
    return false;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace Header {

using Color = Information::Color;

// `k` counts colour names only, so positions ignore the other fields. For x, y, z, b, g, r, blue
// gets 0, green 1 and red 2: `order` is 1 << 4 | 2 << 6 = 0x90 and `mask` is 0xFC. `floating`
// stays 0, as names alone do not tell the field type.
Color Color::fromNames(const std::vector<std::string>& names) {
    Color color;
    unsigned k = 0;
    for (const std::string& name : names) {
        if (equalsIgnoreCase(name, "rgb")) {
            // `order` is not set for a packed field, because `toRGBA` takes its channels from
            // fixed bit places.
            color.mask = 0xFC;
            color.packed = 1;
        } else if (equalsIgnoreCase(name, "rgba")) {
            color.mask = 0xFF;
            color.packed = 1;
        } else if (equalsIgnoreCase(name, "red") || equalsIgnoreCase(name, "r")) {
            color.mask |= RED;
            color.order |= static_cast<uint8_t>(k << 6);
            color.packed = 0;
        } else if (equalsIgnoreCase(name, "green") || equalsIgnoreCase(name, "g")) {
            color.mask |= GREEN;
            color.order |= static_cast<uint8_t>(k << 4);
            color.packed = 0;
        } else if (equalsIgnoreCase(name, "blue") || equalsIgnoreCase(name, "b")) {
            color.mask |= BLUE;
            color.order |= static_cast<uint8_t>(k << 2);
            color.packed = 0;
        } else if (equalsIgnoreCase(name, "alpha") || equalsIgnoreCase(name, "a")) {
            color.mask |= ALPHA;
            color.order |= static_cast<uint8_t>(k);
            color.packed = 0;
        } else {
            continue;
        }
        ++k;
    }
    return color;
}

// Position 0 is a valid answer, so absence has to be read from `mask`, not from `order`.
int Color::red() const {
    return mask & RED ? (order >> 6) & 3 : -1;
}
int Color::green() const {
    return mask & GREEN ? (order >> 4) & 3 : -1;
}
int Color::blue() const {
    return mask & BLUE ? (order >> 2) & 3 : -1;
}
int Color::alpha() const {
    return mask & ALPHA ? order & 3 : -1;
}
int Color::channelCount() const {
    return (red() >= 0) + (green() >= 0) + (blue() >= 0) + (alpha() >= 0);
}

std::array<uint8_t, 4> Color::toRGBA(const uint8_t* bytes, uint16_t colorBytes) const {
    std::array<uint8_t, 4> rgba = {255, 255, 255, 255};
    // A non-zero mask means at least one channel exists, which keeps the division by `channels`
    // below from dividing by zero.
    if (colorBytes == 0 || colorBytes > 4 || mask == 0) {
        return rgba;
    }
    if (packed) {
        uint32_t value = 0;
        // Built byte by byte, so the host's byte order does not matter: bytes 0x30, 0x20, 0x10
        // give 0x102030, hence R 0x10, G 0x20, B 0x30.
        for (unsigned i = 0; i < colorBytes; ++i) {
            value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        }
        rgba[0] = static_cast<uint8_t>(value >> 16);
        rgba[1] = static_cast<uint8_t>(value >> 8);
        rgba[2] = static_cast<uint8_t>(value);
        rgba[3] = (mask & ALPHA) ? static_cast<uint8_t>(value >> 24) : 255;
        return rgba;
    }
    // Separate channels: each takes colorBytes / channels bytes, of which the low (first) byte counts.
    const int channels = channelCount();
    // Three channels in 3 bytes are 1 byte wide, two in 4 bytes are 2 wide, and one in 4 bytes is
    // 4 wide. An uneven split falls back to single bytes.
    const unsigned width = colorBytes % channels == 0 ? colorBytes / channels : 1;
    const int positions[4] = {red(), green(), blue(), alpha()};
    for (int c = 0; c < 4; ++c) {
        const int at = positions[c];
        if (at < 0) {
            // An absent colour channel becomes 0 and an absent alpha opaque. A channel that exists
            // but starts past the delivered bytes keeps the 255 it was initialised with.
            rgba[c] = c == 3 ? 255 : 0;
        } else if (static_cast<unsigned>(at) * width < colorBytes) {
            if (floating && width == 4) {
                float value;
                // Copied rather than cast, since the record bytes need not be aligned for a float.
                std::memcpy(&value, bytes + at * width, 4);
                rgba[c] = channelByte(value, true);
            } else {
                rgba[c] = bytes[at * width];
            }
        }
    }
    return rgba;
}

int Information::layoutFlags() const {
    const unsigned s = unsigned(xBytes) + yBytes + zBytes;
    int flags = 0;
    // Multiples of 8 are tested first because they are multiples of 4 too: three floats add up to
    // 12, three doubles to 24. Only the sum counts, not the size of each axis.
    if (s % 8 == 0) {
        flags |= DOUBLE_POSITIONS;
    } else if (s % 4 == 0) {
        flags |= FLOAT_POSITIONS;
    }
    if (colorBytes == 4) {
        flags |= COLOR_4;
    } else if (colorBytes == 3) {
        flags |= COLOR_3;
    }
    return flags;
}

bool Information::hasColor() const {
    return colorBytes == 3 || colorBytes == 4;
}

uint32_t Information::stride() const {
    return uint32_t(xBytes) + yBytes + zBytes + colorBytes + offset.front + offset.middle + offset.back;
}

} // namespace Header

uint8_t channelByte(double value, bool floating) {
    // The added half rounds to nearest, as the cast below truncates: 0.5 gives 127.5 + 0.5 = 128.
    const double scaled = floating ? value * 255.0 + 0.5 : value;
    // Written so that NaN gives 0.
    if (!(scaled > 0.0)) {
        return 0;
    }
    // Clamped before the cast, because converting a double outside the byte's range is undefined.
    return scaled >= 255.0 ? 255 : static_cast<uint8_t>(scaled);
}

// Reads the stream buffer directly, which leaves the stream's state untouched, so the end of input
// and failure are set by hand. A later call then sees a stream that is not good and returns the
// empty list. Each turn of the outer loop handles one line.
std::vector<std::string> readTokens(std::istream& in, std::string_view comment, bool* cut, uint64_t skipLimit) {
    std::vector<std::string> words;
    std::streambuf* buffer = in.rdbuf();
    if (!buffer || !in.good()) {
        return words;
    }
    for (;;) {
        words.clear();
        std::string word;
        bool commented = false;
        bool atEnd = false;
        size_t lineBytes = 0;
        // Ends the word in hand; once the line is full or commented further words are only noted as dropped.
        auto endWord = [&]() {
            if (commented) {
                return;
            }
            // Tested before the word limit, so a comment that follows exactly 20 words does not
            // count as a cut.
            if (word == comment) {
                commented = true;
            } else if (words.size() == MAX_WORDS) {
                if (cut) {
                    *cut = true;
                }
                commented = true;
            } else {
                words.push_back(std::move(word));
            }
            // Also brings the moved-from string back to a known empty state.
            word.clear();
        };
        for (;;) {
            const int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                atEnd = true;
                break;
            }
            if (c == '\n') {
                break;
            }
            // Counted before commented bytes are skipped, so an overlong comment line stops the
            // reading as well.
            if (++lineBytes > MAX_LINE_BYTES) {
                if (cut) {
                    *cut = true;
                }
                in.setstate(std::ios::failbit);
                return {};
            }
            // Dropping carriage returns makes lines ending in CR LF give the same words as lines
            // ending in LF.
            if (c == '\r' || commented) {
                continue;
            }
            if (c == ' ') {
                endWord();
            } else {
                word.push_back(static_cast<char>(c));
            }
        }
        // A trailing blank adds no word.
        if (!word.empty()) {
            endWord();
        }
        // A last line without a newline still returns its words; the flag makes the next call
        // return nothing.
        if (atEnd) {
            in.setstate(std::ios::eofbit);
        }
        if (!words.empty()) {
            return words;
        }
        if (atEnd) {
            return words;
        }
        // Reached only after a line that gave no words, so the limit never discards words already
        // read. No stream flag is set here, so a caller that loops must check the position too, as
        // `detect` does. A buffer that cannot tell its position ends the header at once.
        const std::streamoff position = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
        if (position < 0 || uint64_t(position) >= skipLimit) {
            return words;
        }
    }
}

} // namespace Tulm::PointCloudFileFormat
