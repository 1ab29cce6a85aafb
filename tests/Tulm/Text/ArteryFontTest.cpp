#include "Tulm/Text/ArteryFont.h"

#include "EmbeddedResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Tulm::ArteryFont;

namespace {

std::vector<uint8_t> embedded(const char* name) {
    auto bytes = Tulm::EmbeddedResources::find(name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

uint32_t wordAt(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Parses from a heap block of exactly the given size, so a read past its end is a real out-of-bounds read.
bool parseExact(const std::vector<uint8_t>& bytes, size_t size, ArteryFont& out) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    std::memcpy(copy.get(), bytes.data(), size);
    return out.parse(copy.get(), size);
}

// The distinct code points of the lists that the CJK face maps (face `index`), counted with FreeType.
size_t mappedCount(int faceIndex, const std::vector<std::string>& lists, bool latin) {
    std::set<uint32_t> codes;
    if (latin) {
        for (uint32_t c = 32; c <= 255; ++c) {
            codes.insert(c);
        }
        for (uint32_t c = 0x2000; c <= 0x206F; ++c) {
            codes.insert(c);
        }
    }
    for (const std::string& list : lists) {
        auto text = embedded(list.c_str());
        for (size_t i = 0; i < text.size();) {
            const uint8_t b = text[i];
            if (b < 0x80) {
                codes.insert(b);
                i += 1;
            } else if ((b & 0xE0) == 0xC0) {
                codes.insert((b & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu));
                i += 2;
            } else {
                codes.insert((b & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu));
                i += 3;
            }
        }
    }
    auto face = embedded("fonts/NotoSansCJK-Regular.ttc");
    FT_Library library;
    FT_Face ft;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Memory_Face(library, face.data(), FT_Long(face.size()), faceIndex, &ft), 0);
    size_t mapped = 0;
    for (uint32_t c : codes) {
        mapped += FT_Get_Char_Index(ft, c) != 0;
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    return mapped;
}

} // namespace

TEST(ArteryFont, BuiltInFilesParseWithTheirVariantsAndChecksum) {
    struct Case {
        const char* name;
        uint32_t imageType, size, width, height, channels;
    };
    const Case cases[] = {
        {"fonts/default_mtsdf_16_8.arfont", 7, 16, 4096, 2048, 4},
        {"fonts/default_sdf_32_8.arfont", 5, 32, 4096, 4096, 1},
    };
    const size_t jk = mappedCount(1, {"text/korean.txt", "text/kana.txt"}, true);
    const size_t ideographs = mappedCount(2, {"text/ideographs.txt"}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = embedded(c.name);
        ASSERT_GT(bytes.size(), 1000u);
        ArteryFont font;
        ASSERT_TRUE(parseExact(bytes, bytes.size(), font));
        ASSERT_EQ(font.variants.size(), 2u);
        EXPECT_EQ(font.variants[0].glyphs.size(), jk);
        EXPECT_EQ(font.variants[1].glyphs.size(), ideographs);
        for (const auto& v : font.variants) {
            EXPECT_EQ(v.metrics[0], float(c.size));
            EXPECT_EQ(v.metrics[1], 8.0f);
            EXPECT_EQ(v.metrics[2], 1.0f);
            EXPECT_GT(v.metrics[3], 0.5f);
            EXPECT_LT(v.metrics[4], 0.0f);
        }
        ASSERT_EQ(font.images.size(), 1u);
        EXPECT_EQ(font.images[0].words[ArteryFont::Image::IMAGE_TYPE], c.imageType);
        EXPECT_EQ(font.images[0].words[ArteryFont::Image::WIDTH], c.width);
        EXPECT_EQ(font.images[0].words[ArteryFont::Image::HEIGHT], c.height);
        EXPECT_EQ(font.images[0].words[ArteryFont::Image::CHANNELS], c.channels);
        EXPECT_TRUE(font.appendices.empty());
        // Footer: total length is the file's size; the checksum the complement of zlib's CRC-32.
        const size_t n = bytes.size();
        EXPECT_EQ(wordAt(bytes, n - 8), uint32_t(n));
        EXPECT_EQ(wordAt(bytes, n - 4), ~uint32_t(::crc32(0, bytes.data(), uInt(n - 4))));
    }
}

namespace {

ArteryFont smallFont() {
    ArteryFont font;
    font.metadata = "hello"; // 5 bytes: 8 with terminator and padding
    ArteryFont::Variant v;
    v.name = "abc"; // 3 bytes: 4
    v.metrics[0] = 16;
    v.metrics[1] = 8;
    v.metrics[2] = 1;
    for (uint32_t c : {65u, 66u, 32u}) {
        ArteryFont::Glyph g;
        g.codePoint = c;
        g.advanceX = 0.5f;
        if (c != 32) {
            g.planeRight = 0.4f;
            g.planeTop = 0.7f;
            g.imageRight = 8;
            g.imageTop = 12;
        }
        v.glyphs.push_back(g);
    }
    v.kerning.push_back({65, 66, -0.1f, 0});
    font.variants.push_back(v);
    ArteryFont::Image image;
    image.words[ArteryFont::Image::WIDTH] = 64;
    image.words[ArteryFont::Image::HEIGHT] = 32;
    image.words[ArteryFont::Image::IMAGE_TYPE] = 7;
    image.data = {1, 2, 3, 4, 5, 6, 7};
    font.images.push_back(image);
    ArteryFont::Appendix appendix;
    appendix.data = {9, 9};
    font.appendices.push_back(appendix);
    return font;
}

} // namespace

TEST(ArteryFont, WriteAndParseRoundTrip) {
    const ArteryFont font = smallFont();
    const auto bytes = font.write();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Header, metadata 8, variant header 192 + name 4 + 3 glyphs + 1 kerning pair, image 64 + data 8,
    // appendix 8 + data 4, footer.
    EXPECT_EQ(bytes.size(), 112u + 8 + (192 + 4 + 3 * 48 + 16) + (64 + 8) + (8 + 4) + 32);
    EXPECT_EQ(wordAt(bytes, 60), 192u + 4 + 3 * 48 + 16);

    ArteryFont back;
    ASSERT_TRUE(parseExact(bytes, bytes.size(), back));
    EXPECT_EQ(back.metadata, "hello");
    ASSERT_EQ(back.variants.size(), 1u);
    EXPECT_EQ(back.variants[0].name, "abc");
    ASSERT_EQ(back.variants[0].glyphs.size(), 3u);
    EXPECT_EQ(back.variants[0].glyphs[1].codePoint, 66u);
    EXPECT_FLOAT_EQ(back.variants[0].glyphs[0].planeTop, 0.7f);
    ASSERT_EQ(back.variants[0].kerning.size(), 1u);
    EXPECT_EQ(back.images[0].data, font.images[0].data);
    EXPECT_EQ(back.appendices[0].data, font.appendices[0].data);
    EXPECT_EQ(back.write(), bytes);
}

TEST(ArteryFont, DamagedFilesFailWithoutReadingPastTheBuffer) {
    const auto good = smallFont().write();
    const size_t n = good.size();
    ArteryFont out;
    ASSERT_TRUE(parseExact(good, n, out));

    // A flipped bit anywhere before the footer's unchecked words fails (tag, counts, records, data, checksum).
    const size_t flips[] = {0, 17, 29, 56, 60, 112, 121, 300, 420, n - 8, n - 4, n - 1};
    for (size_t at : flips) {
        SCOPED_TRACE(at);
        auto bad = good;
        bad[at] ^= 0x10;
        EXPECT_FALSE(parseExact(bad, n, out));
    }
    // One byte inserted inside any section.
    for (size_t at : {size_t(5), size_t(114), size_t(200), size_t(330), size_t(n - 60), size_t(n - 20)}) {
        SCOPED_TRACE(at);
        auto bad = good;
        bad.insert(bad.begin() + long(at), 0);
        EXPECT_FALSE(parseExact(bad, bad.size(), out));
    }
    // Every truncation fails.
    for (size_t size = 0; size < n; ++size) {
        EXPECT_FALSE(parseExact(good, size, out)) << size;
    }
    // Counts far beyond the buffer (and with the top bit set) fail before anything is allocated for them.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000001u, 1000u}) {
        auto bad = good;
        std::memcpy(bad.data() + 56, &count, 4);
        EXPECT_FALSE(parseExact(bad, n, out));
        bad = good;
        std::memcpy(bad.data() + 112 + 8 + 184, &count, 4); // the variant's glyph count
        EXPECT_FALSE(parseExact(bad, n, out));
    }
    // Bytes after the footer are not looked at.
    auto longer = good;
    longer.push_back(7);
    EXPECT_TRUE(parseExact(longer, longer.size(), out));
}

TEST(ArteryFont, EveryByteBeforeTheChecksumCountsButTheVersionIsNotTested) {
    ArteryFont font = smallFont();
    // Strings of 0, 3 and 4 characters take 0, 4 and 8 bytes; a negative code is kept as its bit pattern.
    font.variants[0].metadata = "wxyz";
    font.images[0].metadata = "";
    font.variants[0].glyphs[0].codePoint = uint32_t(int32_t(-450500));
    const auto good = font.write();
    const size_t n = good.size();
    EXPECT_EQ(wordAt(good, 60), 192u + 4 + 8 + 3 * 48 + 16) << "variant: name 4 bytes, metadata 8";
    EXPECT_EQ(wordAt(good, 68), 64u + 8) << "image: no metadata bytes, data 8";
    ArteryFont back;
    ASSERT_TRUE(parseExact(good, n, back));
    EXPECT_EQ(back.variants[0].metadata, "wxyz");
    EXPECT_EQ(int32_t(back.variants[0].glyphs[0].codePoint), -450500);

    // Any byte changed before the checksum field fails the read: the checksum covers them all.
    for (size_t at = 0; at < n - 4; ++at) {
        auto bad = good;
        bad[at] ^= 0x01;
        EXPECT_FALSE(parseExact(bad, n, back)) << at;
    }
    // A changed version word reads once the checksum agrees with it.
    auto newer = good;
    const uint32_t version = 2;
    std::memcpy(newer.data() + 20, &version, 4);
    const uint32_t checksum = ~uint32_t(::crc32(0, newer.data(), uInt(n - 4)));
    std::memcpy(newer.data() + n - 4, &checksum, 4);
    EXPECT_TRUE(parseExact(newer, n, back));
}
