/*
 * Accepts a text only when it fits a limit in bytes and is well-formed UTF-8 without NUL, in one
 * pass that decodes a sequence and then steps over it.
 */
#include "ar-server/detail/CleanText.h"

#include <cstdint>

namespace Tulm::ArServer {

bool isCleanText(std::string_view text, size_t limit) {
    if (text.size() > limit) {
        return false;
    }
    size_t k = 0;
    while (k < text.size()) {
        const auto lead = uint8_t(text[k]);
        if (lead == 0) {
            return false;
        }
        if (lead < 0x80) {
            ++k;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2, code = lead & 0x1f, least = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3, code = lead & 0x0f, least = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Checked before the following bytes are read, so that a sequence cut off at the end never
        // reads past the text.
        if (k + length > text.size()) {
            return false;
        }
        for (size_t n = 1; n < length; ++n) {
            const auto next = uint8_t(text[k + n]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and codes past U+10FFFF are refused: C0 AF decodes to 0x2f,
        // below the 0x80 a two-byte form must reach.
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        k += length;
    }
    return true;
}

} // namespace Tulm::ArServer
