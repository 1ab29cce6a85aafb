/*
 * Runs decodeUtf8 over a table of byte sequences and checks both the code point and the number of
 * bytes taken. Malformed sequences give U+FFFD and still advance, while a byte that cannot lead a
 * sequence takes 0 bytes, so a decoding loop must stop there.
 */
#include "Tulm/Text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using Tulm::Impl::decodeUtf8;

TEST(Utf8, DecodesAndRejectsAsSpecified) {
    struct Case {
        std::string bytes;
        bool bounded;
        uint32_t codePoint;
        uint32_t taken;
    };
    const Case cases[] = {
        {"A", true, 'A', 1},
        {"\xC3\xA9", true, 0xE9, 2},
        {"\xED\x95\x9C", true, 0xD55C, 3},         // a Hangul syllable
        {"\xF0\x9F\x98\x80", true, 0xFFFD, 4},     // above U+FFFF
        {"\xC3", true, 0xFFFD, 1},                 // cut short by the end
        {"\xE3\x81", true, 0xFFFD, 1},
        {"\xC0\xAF", true, 0xFFFD, 2},             // overlong
        {"\xE0\x80\xAF", true, 0xFFFD, 3},         // overlong
        {"\xED\xA0\x80", true, 0xFFFD, 3},         // surrogate
        {"\xE3\x41\x41", true, 0xFFFD, 3},         // bad continuation
        {"\x80", true, 0, 0},                      // no lead byte
        {"\xFF", true, 0, 0},
        {"\xE3\x81", false, 0xFFFD, 1},            // unbounded: the terminator ends the sequence
        {"\xE3", false, 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // Starts at an unrelated value, so the expected 0 for a bad lead byte proves that the
        // output is written.
        uint32_t cp = 12345;
        // A null end means unbounded; c_str() then supplies the terminator that stops the decoder.
        const char* end = c.bounded ? c.bytes.data() + c.bytes.size() : nullptr;
        EXPECT_EQ(decodeUtf8(cp, c.bytes.c_str(), end), c.taken);
        EXPECT_EQ(cp, c.codePoint);
    }
}
