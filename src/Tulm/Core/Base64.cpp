/*
 * Converts between bytes and Base64 text by shifting through a 32-bit accumulator: encoding puts
 * bytes in and takes six-bit groups out, decoding does the reverse. Both directions rest on one
 * alphabet, from which the reverse table is built on first use. The exact-size variant decodes to
 * a temporary first and copies only when the length matches.
 */
#include "Tulm/Core/Base64.h"

#include <algorithm>
#include <array>

namespace Tulm::Base64 {

namespace {

const char* alphabet() {
    static const char* const text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return text;
}

const std::array<int8_t, 256>& reverseTable() {
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        // -1 marks characters outside the alphabet; 0 could not, being the value of 'A'.
        t.fill(-1);
        const char* a = alphabet();
        for (int i = 0; i < 64; ++i) {
            t[static_cast<uint8_t>(a[i])] = static_cast<int8_t>(i);
        }
        return t;
    }();
    return table;
}

} // namespace

std::string encode(const void* bytes, size_t length) {
    std::string out;
    if (!bytes || length == 0) {
        return out;
    }
    const char* a = alphabet();
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Four characters per started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((length + 2) / 3 * 4);
    uint32_t accumulator = 0;
    int bits = 0;
    for (size_t i = 0; i < length; ++i) {
        accumulator = (accumulator << 8) | p[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(a[(accumulator >> bits) & 0x3F]);
        }
    }
    // The 2 or 4 bits left over are filled with zeros on the right: the single byte 0x4D gives 19
    // 'T', then 01 becomes 010000, 16 'Q', and padding makes "TQ==".
    if (bits > 0) {
        out.push_back(a[(accumulator << (6 - bits)) & 0x3F]);
    }
    while (out.size() % 4 != 0) {
        out.push_back('=');
    }
    return out;
}

std::vector<uint8_t> decode(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    const auto& table = reverseTable();
    uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        const int8_t v = table[static_cast<uint8_t>(c)];
        if (v < 0) {
            break;
        }
        // At most 6 unread bits are pending here, so whatever the shift pushes off the top was
        // already written.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

bool decodeExactly(std::string_view text, uint8_t* out, size_t size) {
    const std::vector<uint8_t> decoded = decode(text);
    if (decoded.size() != size) {
        return false;
    }
    std::copy(decoded.begin(), decoded.end(), out);
    return true;
}

} // namespace Tulm::Base64
