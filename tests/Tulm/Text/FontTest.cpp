/*
 * Tests the font object on its own, with no context and mostly with hand-filled glyph tables:
 * lookup through fallbacks, requests from text and ranges, glyph geometry and array ownership, and
 * reading font files. A request only enters an empty placeholder into the table; filling it is the
 * face's work, which does not happen here because no font data is given. Fallbacks are passed as
 * plain pointers, while the tests keep the fonts in unique_ptrs.
 */
#include "Tulm/Text/Font.h"

#include "Tulm/Text/CharacterSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Tulm::Font;

namespace {

// A font without context or face, with a filled quad glyph per code point.
std::unique_ptr<Font> fontWith(const char* name, std::initializer_list<uint32_t> codes, float advance = 10.0f) {
    auto font = std::make_unique<Font>(nullptr, name);
    for (uint32_t c : codes) {
        Font::Glyph g(c);
        g.advance = advance;
        g.setQuad(0, 1, 0, 1, 0, 0, 0, 0);
        font->getGlyphs().emplace(c, std::move(g));
    }
    return font;
}

} // namespace

TEST(Font, FindGlyphLooksInOwnTableThenDirectFallbacksThenReplacement) {
    auto own = fontWith("own", {'A'});
    auto first = fontWith("first", {'B', '?'});
    auto second = fontWith("second", {'C'});
    auto deep = fontWith("deep", {'D'});
    ASSERT_TRUE(own->addFallback(first.get()));
    ASSERT_TRUE(own->addFallback(second.get()));
    ASSERT_TRUE(second->addFallback(deep.get()));

    // `holder` and `key` name the table entry whose address findGlyph must return, so a copy or an
    // equal glyph from another font would not pass.
    struct Case {
        uint32_t codePoint;
        const Font* holder;
        uint32_t key;
    };
    const Case cases[] = {
        {'A', own.get(), 'A'},
        {'B', first.get(), 'B'},
        {'C', second.get(), 'C'},
        {'D', first.get(), '?'}, // a fallback's fallback is never searched
        {'Z', first.get(), '?'},
        {0, first.get(), '?'},   // code point 0 goes straight to the replacement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        const Font::Glyph* glyph = own->findGlyph(c.codePoint);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph, &c.holder->getGlyphs().at(c.key));
    }
    // A replacement of 0 switches the replacement off: missing code points then give null, while
    // those present are still found.
    own->editOptions().replacementCodePoint = 0;
    EXPECT_EQ(own->findGlyph('Z'), nullptr);
    EXPECT_EQ(own->findGlyph(0), nullptr);
    EXPECT_NE(own->findGlyph('A'), nullptr);
}

TEST(Font, FallbacksAreUniqueAndAtlasTestRecursesWithoutLooping) {
    auto a = fontWith("a", {});
    auto b = fontWith("b", {});
    auto c = fontWith("c", {});
    EXPECT_TRUE(a->addFallback(b.get()));
    EXPECT_FALSE(a->addFallback(b.get()));
    EXPECT_EQ(a->getFallbacks().size(), 1u);
    EXPECT_TRUE(b->addFallback(c.get()));
    EXPECT_TRUE(a->isAtlasFont());
    c->editOptions().atlas = false;
    EXPECT_FALSE(a->isAtlasFont()); // through the fallback's fallback
    c->editOptions().atlas = true;
    // Two fonts falling back on each other: the answer still comes.
    EXPECT_TRUE(c->addFallback(a.get()));
    EXPECT_TRUE(a->isAtlasFont());
    // Removing reports whether the fallback was there, so the second call returns false.
    EXPECT_TRUE(b->removeFallback(c.get()));
    EXPECT_FALSE(b->removeFallback(c.get()));
}

TEST(Font, RequestGlyphsStopsAtAnInvalidLeadByte) {
    Font font(nullptr, "f");
    // E3 announces three bytes but only two are left, so it decodes to U+FFFD and takes one byte.
    // The 81 after it cannot lead a sequence and ends the text.
    font.requestGlyphs(std::string("ab\xE3\x81"));   // truncated at the end: U+FFFD
    EXPECT_EQ(font.getGlyphs().count('a'), 1u);
    EXPECT_EQ(font.getGlyphs().count(0xFFFD), 1u);
    Font other(nullptr, "g");
    // Nothing after the stray 80 is requested, so 'y' and 'z' stay out of the table.
    other.requestGlyphs(std::string("x\x80yz"));
    EXPECT_EQ(other.getGlyphs().size(), 1u);
    EXPECT_EQ(other.getGlyphs().count('x'), 1u);
    // A range whose end lies before its start requests nothing.
    other.requestGlyphRange(5, 4);
    EXPECT_EQ(other.getGlyphs().size(), 1u);
    // Both ends are included: three new entries join 'x', which makes four.
    other.requestGlyphRange(0x41, 0x43);
    EXPECT_EQ(other.getGlyphs().size(), 4u);
    const Font::Glyph& placeholder = other.getGlyphs().at(0x42);
    EXPECT_EQ(placeholder.advance, 0.0f);
    EXPECT_FALSE(placeholder.isMesh());
    EXPECT_EQ(placeholder.quad.x1, 0.0f);
}

TEST(Font, GlyphAccessorsOfQuadsAndMeshes) {
    Font::Glyph quad(65);
    // The arguments come in pairs, x0 x1 y0 y1 and then u0 u1 v0 v1. Vertex 3 is the corner (x1,
    // y1) = (2, 4), and vertex 2 has the coordinates (u0, v1) = (0.1, 0.4).
    quad.setQuad(1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f);
    float x = 0, y = 0, u = -1, v = -1;
    ASSERT_TRUE(quad.getVertex(3, x, y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_FALSE(quad.getVertex(4, x, y));
    quad.getTexCoord(2, u, v);
    EXPECT_FLOAT_EQ(u, 0.1f);
    EXPECT_FLOAT_EQ(v, 0.4f);
    uint32_t index = 99;
    // Two triangles share the four corners; the last of the six indices is corner 3.
    EXPECT_TRUE(quad.getIndex(5, index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(quad.getIndex(6, index));
    EXPECT_EQ(quad.vertexCount(), 4u);
    EXPECT_EQ(quad.indexCount(), 6u);
    EXPECT_EQ(quad.vertices(), nullptr);

    const float points[] = {0, 0, 1, 0, 0, 1};
    const uint32_t tri[] = {0, 1, 2};
    Font::Glyph mesh(66);
    // The counts are vertices and indices, not floats: six floats make three points.
    mesh.setMeshCopy(points, 3, tri, 3);
    EXPECT_EQ(mesh.flags, Font::Glyph::MESH | Font::Glyph::OWNS_ARRAYS);
    // The -1 values show that getTexCoord leaves its outputs untouched for a mesh, so a caller
    // must set them beforehand.
    u = v = -1;
    mesh.getTexCoord(0, u, v);
    EXPECT_EQ(u, -1);
    EXPECT_EQ(v, -1);
    ASSERT_TRUE(mesh.getVertex(1, x, y));
    EXPECT_EQ(x, 1);
    EXPECT_FALSE(mesh.getVertex(3, x, y));

    // Copies of owning glyphs own their own arrays; moves leave the source empty.
    Font::Glyph copy = mesh;
    EXPECT_NE(copy.vertices(), mesh.vertices());
    // Points are stored as x, y pairs, so element 2 is the x of the second point.
    EXPECT_EQ(copy.vertices()[2], 1.0f);
    Font::Glyph moved = std::move(copy);
    EXPECT_EQ(copy.flags, 0u);
    EXPECT_EQ(moved.indices()[2], 2u);
    Font::Glyph borrowed(67);
    // With false as the last argument the glyph only borrows the arrays, which must then outlive
    // it; OWNS_ARRAYS stays unset.
    borrowed.setMesh(points, 3, tri, 3, false);
    EXPECT_EQ(borrowed.flags, Font::Glyph::MESH);
    borrowed.reset();
    EXPECT_FALSE(borrowed.isMesh());
}

TEST(Font, FreetypeFontsRequestTheirPrebuiltSets) {
    // No font data: the face fails to open, the requests happen all the same.
    Font::Options options;
    options.glyphSets = 12;
    std::unique_ptr<Font> font(Font::createFreetypeFont(nullptr, "sets", options));
    const auto& glyphs = font->getGlyphs();
    // Requested code points get an entry whether or not they have ink, so even the space is there.
    EXPECT_EQ(glyphs.count(32), 1u);
    EXPECT_EQ(glyphs.count(255), 1u);
    EXPECT_EQ(glyphs.count(0x206F), 1u);
    EXPECT_EQ(glyphs.count(0x3042), 1u); // hiragana a: the kana set
    EXPECT_EQ(glyphs.count(0xAC00), 0u); // no Korean set
    EXPECT_EQ(glyphs.count(0x4E00), 0u); // the ideographs only without the kana set
    EXPECT_GT(Tulm::CharacterSets::korean().size(), 7000u);

    // This choice of sets brings both Hangul and the ideographs, the two that the first one
    // lacked.
    options.glyphSets = 10;
    std::unique_ptr<Font> other(Font::createFreetypeFont(nullptr, "sets2", options));
    EXPECT_EQ(other->getGlyphs().count(0xAC00), 1u);
    EXPECT_EQ(other->getGlyphs().count(0x4E00), 1u);
}

TEST(Font, ReadFontFileReadsWholeFilesOrNothing) {
    // Starts at a value other than 0 to show that a failed read sets the size.
    uint64_t size = 7;
    EXPECT_EQ(Font::readFontFile("/nonexistent/font.ttf", size), nullptr);
    EXPECT_EQ(size, 0u);
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint8_t* bytes = Font::readFontFile(path, size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(std::memcmp(bytes, expected.data(), size), 0);
    // The caller owns the buffer and must release it with free, not delete.
    std::free(bytes);
}
