#pragma once

#include <cstdint>

namespace Tulm::Impl {

// Decodes one UTF-8 sequence at `text` into `codePoint` and returns the bytes it took. `end` bounds the text; with
// null the text ends at its first NUL byte, which no sequence reaches past.
//
// ASCII gives itself. Two- and three-byte sequences give their code point; a sequence cut short by the end gives
// U+FFFD and takes 1 byte; an overlong or surrogate form or a bad continuation byte gives U+FFFD and takes the
// sequence's nominal length; every four-byte sequence gives U+FFFD (code points above U+FFFF are not drawn). A
// byte that starts no sequence (0x80-0xBF, 0xF8-0xFF) gives code point 0 and takes nothing, which ends the text
// for every caller. Any thread.
uint32_t decodeUtf8(uint32_t& codePoint, const char* text, const char* end);

} // namespace Tulm::Impl
