#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Text/Font.h"
#include "Tulm/Text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using Tulm::Font;
using Tulm::Carto::InfoPanel;
using Tulm::Carto::PanelIndices;
using Tulm::Carto::PanelVertices;

namespace {

// An atlas font of quads 10 wide and 20 high advancing 16 (font units, size 32): glyph corners are easy to find.
// The replacement code point 63 ('?') has a glyph; space and tab have none unless asked.
class QuadFont {
public:
    explicit QuadFont(bool spaceGlyphs = false) : font(nullptr, "quads") {
        Font::Metrics& m = font.editMetrics();
        m.size = 32.0f;
        m.ascender = 24.0f;
        m.descender = -8.0f;
        m.lineHeight = 40.0f;
        for (uint32_t c = 33; c < 127; ++c) {
            add(c);
        }
        add(0x20AC);
        if (spaceGlyphs) {
            add(' ');
        }
    }
    void add(uint32_t c) {
        Font::Glyph g(c);
        g.setQuad(0, 10, 0, 20, 0, 1, 0, 1);
        g.advance = 16.0f;
        font.getGlyphs()[c] = g;
    }
    Font font;
};

struct Text {
    PanelVertices vertices;
    PanelIndices indices;
    uint32_t vertexCount = 0, indexCount = 0;
    float box[2] = {0, 0};
};

Text lay(const Font& font, const std::string& s, float box0 = 0, float box1 = 0, uint16_t alignment = 0,
         float fontSize = 0.32f, const float image[2] = nullptr, uint32_t textToImage = 4) {
    static const float none[2] = {0, 0};
    Text t;
    t.box[0] = box0;
    t.box[1] = box1;
    InfoPanel::layoutText(font, t.vertices, t.indices, t.vertexCount, t.indexCount, t.box, image ? image : none,
                          textToImage, fontSize, 0.0f, -0.25f, 0.01f, 0, 0, 0, 0, alignment, s.data(),
                          s.data() + s.size());
    return t;
}

// Glyphs per line, lines from the top (by the y of each quad's first corner).
std::vector<int> glyphsPerLine(const Text& t) {
    std::map<float, int, std::greater<float>> rows;
    for (size_t q = 0; q < t.vertices.size(); q += 4) {
        ++rows[std::round(t.vertices[q].y * 1e4f) / 1e4f];
    }
    std::vector<int> counts;
    for (auto& [y, n] : rows) {
        counts.push_back(n);
    }
    return counts;
}

} // namespace

TEST(InfoPanelText, WrapsAfterTwentyCharacters) {
    QuadFont f;
    struct Case {
        std::string text;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {std::string(45, 'a'), {20, 20, 5}},
        {std::string(20, 'a') + "\n" + "bb", {20, 2}},
        {"ab\r\ncd", {2, 2}},
        {"ab\n\ncd", {2, 2}},
        {std::string(19, 'a') + "\r" + "bcd", {19, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Text t = lay(f.font, c.text);
        EXPECT_EQ(glyphsPerLine(t), c.lines);
        EXPECT_EQ(t.indexCount, t.vertexCount / 4 * 6);
    }
    // Two line feeds leave one empty line between: three line advances tall in all.
    const Text gap = lay(f.font, "ab\n\ncd");
    const float k = 0.32f / 32.0f;
    EXPECT_NEAR(gap.box[1], 2 * 40 * k + 24 * k + 8 * k, 1e-5f);
}

TEST(InfoPanelText, SpacesAndTabsWithoutGlyphsAdvance) {
    QuadFont f;
    const float k = 0.32f / 32.0f;
    const float unit = std::round(0.2f * 32.0f);
    const float glyphStep = k * (16.0f + unit * -0.25f);
    struct Case {
        const char* text;
        float gap;
    };
    const Case cases[] = {
        {"a\tb", 3.75f * unit * k},
        {"a b", 0.75f * unit * k},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Text t = lay(f.font, c.text);
        ASSERT_EQ(t.vertexCount, 8u);
        EXPECT_NEAR(t.vertices[4].x - t.vertices[0].x, glyphStep + c.gap, 1e-6f);
    }
    QuadFont withSpace(true);
    const Text t = lay(withSpace.font, "a b");
    ASSERT_EQ(t.vertexCount, 8u) << "a space glyph draws nothing";
    EXPECT_NEAR(t.vertices[4].x - t.vertices[0].x, 2 * glyphStep, 1e-6f);
}

TEST(InfoPanelText, LinesAlignSeparatelyInsideTheirBox) {
    QuadFont f;
    const float k = 0.32f / 32.0f;
    const float step = k * (16.0f - 0.25f * std::round(0.2f * 32.0f));
    // Centre: each line centred in a 2 m box; right: flush with the box's right edge.
    for (uint16_t h : {uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(h);
        const Text t = lay(f.font, "aaaa\naa", 2.0f, 1.0f, h);
        EXPECT_FLOAT_EQ(t.box[0], 2.0f);
        const float left = -1.0f;
        const float room1 = 2.0f - 4 * step, room2 = 2.0f - 2 * step;
        const float scale = h == 1 ? 0.5f : 1.0f;
        EXPECT_NEAR(t.vertices[0].x, left + room1 * scale, 1e-5f);
        EXPECT_NEAR(t.vertices[16].x, left + room2 * scale, 1e-5f);
    }
    // Vertical: the text's top sits at the box's top, middle or bottom.
    const float th = 24 * k + 8 * k;
    for (uint16_t v : {uint16_t(0), uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(v);
        const Text t = lay(f.font, "a", 1.0f, 1.0f, uint16_t(v << 8));
        const float top = 0.5f - (1.0f - th) * (v == 0 ? 0.0f : v == 1 ? 0.5f : 1.0f);
        // The quad's lower corner sits on the baseline, A k under the text's top.
        EXPECT_NEAR(t.vertices[0].y, top - 24 * k, 1e-5f);
    }
}

TEST(InfoPanelText, BoxFollowsTheImage) {
    QuadFont f;
    // With an image the box becomes the text's own size; without, it only grows.
    const float image[2] = {0.75f, 1.0f};
    const Text beside = lay(f.font, "aa", 5.0f, 5.0f, 0, 0.32f, image, 5);
    const float k = 0.32f / 32.0f;
    EXPECT_NEAR(beside.box[0], 2 * k * (16.0f - 0.25f * 6.0f), 1e-6f);
    EXPECT_NEAR(beside.box[1], 32 * k, 1e-6f);
    const Text grown = lay(f.font, std::string(20, 'a'), 0.1f, 5.0f);
    EXPECT_GT(grown.box[0], 0.1f);
    EXPECT_FLOAT_EQ(grown.box[1], 5.0f);
    // Text to the right of the image moves right by (right border + image width) / 2; text above moves up.
    const Text alone = lay(f.font, "aa", 0, 0, 0, 0.32f, image, 4);
    EXPECT_NEAR(beside.vertices[0].x - alone.vertices[0].x, 0.75f / 2, 1e-6f);
    const Text above = lay(f.font, "aa", 0, 0, 0, 0.32f, image, 1);
    EXPECT_NEAR(above.vertices[0].y - alone.vertices[0].y, 0.5f, 1e-6f);
}

TEST(InfoPanelText, MalformedTextEndsOrIsReplaced) {
    QuadFont f;
    struct Case {
        std::string text;
        uint32_t glyphs;
    };
    const Case cases[] = {
        {"ab\x80" "cd", 2},          // a stray continuation byte ends the text
        {"ab\xFF" "cd", 2},
        {"a\xC1\x81" "b", 3},        // overlong: the replacement glyph
        {"a\xED\xA0\x80" "b", 3},    // surrogate
        {"a\xF0\x9F\x98\x80", 2},    // beyond the basic plane
        {"a\xE2\x82\xAC", 2},        // the euro sign has a glyph
        {"a\xC3", 2},                // cut short by the end
        {std::string("a\0b", 3), 1}, // a NUL ends the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Text t = lay(f.font, c.text);
        EXPECT_EQ(t.vertexCount, 4 * c.glyphs);
    }
    // A code point with no glyph and no replacement draws nothing and does not advance.
    f.font.getGlyphs().erase(63);
    const Text skipped = lay(f.font, "a\xC1\x81" "b");
    ASSERT_EQ(skipped.vertexCount, 8u);
    EXPECT_NEAR(skipped.vertices[4].x - skipped.vertices[0].x, 0.01f * (16.0f - 1.5f), 1e-6f);
}

TEST(InfoPanelText, DecodesUtf8AsTheFontsDo) {
    struct Case {
        std::string bytes;
        uint32_t codePoint, taken;
    };
    const Case cases[] = {
        {"\xE2\x82\xAC", 0x20AC, 3}, {"\xF0\x9F\x98\x80", 0xFFFD, 4}, {"\xED\xA0\x80", 0xFFFD, 3},
        {"\xC1\x81", 0xFFFD, 2},     {"\x80", 0, 0},                  {"\xC3", 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        uint32_t cp = 1;
        EXPECT_EQ(Tulm::Impl::decodeUtf8(cp, c.bytes.data(), c.bytes.data() + c.bytes.size()), c.taken);
        EXPECT_EQ(cp, c.codePoint);
    }
}

TEST(InfoPanelText, MeshGlyphsKeepTheirTriangles) {
    Font font(nullptr, "mesh");
    font.editOptions().atlas = false;
    Font::Metrics& m = font.editMetrics();
    m.size = 32;
    m.ascender = 24;
    m.descender = -8;
    m.lineHeight = 40;
    const float points[] = {0, 0, 10, 0, 0, 20};
    const uint32_t triangle[] = {0, 1, 2, 2, 1, 7}; // the second triangle names a vertex the glyph lacks
    Font::Glyph g('x');
    g.setMeshCopy(points, 3, triangle, 6);
    g.advance = 16;
    font.getGlyphs()['x'] = g;
    const Text t = lay(font, "xx");
    EXPECT_EQ(t.vertexCount, 6u);
    EXPECT_EQ(t.indices, (PanelIndices{0, 1, 2, 3, 4, 5})) << "indices shift by each glyph's first vertex";
    EXPECT_EQ(t.vertices[0].u, 0.0f);
}
