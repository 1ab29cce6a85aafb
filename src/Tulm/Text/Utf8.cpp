/*
 * Decodes in stages: the lead byte sets the length and the top bits, a scan makes sure the
 * sequence is complete, and only then are the continuation bytes joined and the result checked.
 */
#include "Tulm/Text/Utf8.h"

namespace Tulm::Impl {

namespace {
constexpr uint32_t REPLACEMENT = 0xFFFD;
}

uint32_t decodeUtf8(uint32_t& codePoint, const char* text, const char* end) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    uint32_t length = 0;
    uint32_t value = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        value = lead & 0x07u;
    } else {
        codePoint = 0;
        return 0;
    }
    // Cut short: the bounded end, or a NUL inside an unbounded text (its terminator).
    for (uint32_t i = 1; i < length; ++i) {
        // Checking in order stops at the first NUL, so nothing after it is read.
        const bool pastEnd = end ? (text + i >= end) : (p[i] == 0);
        if (pastEnd) {
            codePoint = REPLACEMENT;
            return 1;
        }
    }
    bool bad = false;
    for (uint32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) {
            bad = true;
        }
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    // C0 80 decodes to 0, below 0x80, and is rejected as overlong.
    if (bad || length == 4 || (length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        codePoint = REPLACEMENT;
        return length;
    }
    codePoint = value;
    return length;
}

} // namespace Tulm::Impl
