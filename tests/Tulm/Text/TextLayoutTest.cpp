/*
 * Checks the vertices, indices, counts and bounds that TextLayout produces, using a hand-made font
 * whose numbers are small enough to verify by hand. Most tests go through lay(), which collects
 * one text's output in a Laid; the others call the layout directly to append several texts to the
 * same lists or to pass style data. Offsets grow to the right and upwards, so a text anchored at
 * its top left has y values of zero or less.
 */
#include "Tulm/Text/TextLayout.h"

#include "Tulm/Text/Font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Tulm::Font;
using Tulm::TextBounds;
using Tulm::TextLayout;
using Tulm::TextVertex;

namespace {

// Size 10 (so a fifth is 2), ascender 8, descender -2, line height 12. 'A' is 6 wide and 7 high with advance 7,
// 'B' 4 wide from x = 1 with advance 5, the space has advance 3 and no ink; 'M' is a mesh triangle.
std::unique_ptr<Font> testFont() {
    auto font = std::make_unique<Font>(nullptr, "layout");
    font->editMetrics() = Font::Metrics{10.0f, 0.0f, 8.0f, -2.0f, 12.0f};
    auto add = [&](uint32_t c, float x0, float x1, float y1, float advance) {
        Font::Glyph g(c);
        g.setQuad(x0, x1, 0, y1, 0.1f, 0.2f, 0.3f, 0.4f);
        g.advance = advance;
        font->getGlyphs().emplace(c, std::move(g));
    };
    add('A', 0, 6, 7, 7);
    add('B', 1, 5, 7, 5);
    add(' ', 0, 0, 0, 3);
    // Static because the glyph only borrows these arrays (the false below), and the font outlives
    // this function.
    static const float tri[] = {0, 0, 4, 0, 0, 4};
    static const uint32_t idx[] = {0, 1, 2};
    Font::Glyph m('M');
    m.setMesh(tri, 3, idx, 3, false);
    m.advance = 4;
    font->getGlyphs().emplace('M', std::move(m));
    // Without a replacement, a missing code point reaches the layout as a null glyph, the case the
    // 'Z' texts are about.
    font->editOptions().replacementCodePoint = 0;
    return font;
}

struct Laid {
    std::vector<TextVertex> vertices;
    std::vector<uint32_t> indices;
    TextBounds bounds;
    TextLayout::Counts counts;
};

Laid lay(const Font& font, const std::string& text, int anchor, int align = 1, float size = 10.0f,
         float letterSpacing = 0.0f) {
    Laid out;
    TextLayout::Params params;
    params.anchor = anchor;
    params.horizontalAlignment = align;
    params.sizePixels = size;
    params.letterSpacing = letterSpacing;
    // The explicit end pointer bounds the text; the direct calls below pass null and rely on the
    // terminator instead.
    out.counts = TextLayout::layout(font, out.vertices, out.indices, params, text.data(), text.data() + text.size(),
                                    &out.bounds);
    return out;
}

} // namespace

TEST(TextLayout, TwoGlyphsTopLeftAnchored) {
    auto font = testFont();
    Laid ab = lay(*font, "AB", 0);
    EXPECT_EQ(ab.counts.vertices, 8u);
    EXPECT_EQ(ab.counts.indices, 12u);
    // Two triangles per quad, sharing the edge between corners 1 and 2; the second glyph repeats
    // the pattern with 4 added.
    const uint32_t expected[] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_EQ(ab.indices, std::vector<uint32_t>(std::begin(expected), std::end(expected)));
    // Anchor 0 puts the origin at the top left of the box, so the text extends right and down from
    // it. The top of 'A' is at -8 + 7 = -1.
    for (const TextVertex& v : ab.vertices) {
        EXPECT_GE(v.offset[0], 0.0f);
        EXPECT_LE(v.offset[1], 0.0f);
    }
    // Width 7 + 5, height ascent 8 - descent -2.
    EXPECT_DOUBLE_EQ(ab.bounds.halfWidth, 6.0);
    EXPECT_DOUBLE_EQ(ab.bounds.halfHeight, 5.0);
    EXPECT_DOUBLE_EQ(ab.bounds.centerX, 6.0);
    EXPECT_DOUBLE_EQ(ab.bounds.centerY, -5.0);
    // The first baseline lies one ascent below the top; 'B' starts at the pen after 'A' plus its own x0.
    EXPECT_FLOAT_EQ(ab.vertices[0].offset[1], -8.0f);
    // The pen stands at 7 after 'A' and 'B' begins 1 further on: 7 + 1 = 8.
    EXPECT_FLOAT_EQ(ab.vertices[4].offset[0], 8.0f);
    EXPECT_FLOAT_EQ(ab.vertices[3].uv[0], 0.2f);
    EXPECT_FLOAT_EQ(ab.vertices[3].uv[1], 0.4f);

    // Scaled to 20 pixels everything doubles.
    Laid big = lay(*font, "AB", 0, 1, 20.0f);
    EXPECT_DOUBLE_EQ(big.bounds.halfWidth, 12.0);
    EXPECT_FLOAT_EQ(big.vertices[4].offset[0], 16.0f);

    // Indices point into the whole vertex list.
    Laid twice;
    TextLayout::Params params;
    TextLayout::layout(*font, twice.vertices, twice.indices, params, "A", nullptr, nullptr);
    TextLayout::layout(*font, twice.vertices, twice.indices, params, "A", nullptr, nullptr);
    // Element 6 is the first index of the second text, offset by the four vertices the first one
    // left in the list.
    EXPECT_EQ(twice.indices[6], 4u);
}

TEST(TextLayout, LinesAreAlignedWithinTheWidestLine) {
    auto font = testFont();
    struct Case {
        int align;
        float shift; // of the narrower second line
    };
    for (const Case& c : {Case{0, 0.0f}, Case{1, 1.0f}, Case{2, 2.0f}}) {
        SCOPED_TRACE(c.align);
        // The lines are 7 and 5 wide, which leaves 2 to distribute: none, half or all of it goes
        // before the second line. The eight vertices also show that the carriage return draws
        // nothing.
        Laid two = lay(*font, "A\r\nB", 0, c.align);
        ASSERT_EQ(two.counts.vertices, 8u);
        // The 1 is the left edge of 'B' itself; the alignment shift comes on top.
        EXPECT_FLOAT_EQ(two.vertices[4].offset[0], 1.0f + c.shift);
        EXPECT_FLOAT_EQ(two.vertices[0].offset[0], 0.0f);
        // The second baseline lies one line height lower.
        EXPECT_FLOAT_EQ(two.vertices[4].offset[1], -8.0f - 12.0f);
        // From the top of the first line to the bottom of the second: one line height of 12 plus
        // ascent 8 and descent 2 makes 22, half of which is 11.
        EXPECT_DOUBLE_EQ(two.bounds.halfHeight, (12.0 + 8.0 + 2.0) / 2.0);
    }
}

TEST(TextLayout, AnchorCodesPlaceTheBox) {
    auto font = testFont();
    const Laid origin = lay(*font, "AB", 0);
    const float H = 12.0f, h = 6.0f, T = 10.0f, D = 5.0f;
    // The box is 12 wide and 10 high. Codes 0 to 8 run through left, centre and right within top,
    // middle and bottom: code 5 is right and middle, a shift of (-12, 5). Code 9 lies outside the
    // grid and gives the same result as 0.
    const float shifts[10][2] = {{0, 0}, {-h, 0}, {-H, 0}, {0, D}, {-h, D}, {-H, D}, {0, T}, {-h, T}, {-H, T}, {0, 0}};
    for (int anchor = 0; anchor <= 9; ++anchor) {
        SCOPED_TRACE(anchor);
        const Laid laid = lay(*font, "AB", anchor);
        EXPECT_FLOAT_EQ(laid.vertices[0].offset[0] - origin.vertices[0].offset[0], shifts[anchor][0]);
        EXPECT_FLOAT_EQ(laid.vertices[0].offset[1] - origin.vertices[0].offset[1], shifts[anchor][1]);
        EXPECT_DOUBLE_EQ(laid.bounds.centerX, h + shifts[anchor][0]);
        EXPECT_DOUBLE_EQ(laid.bounds.centerY, -D + shifts[anchor][1]);
    }
    const Laid centred = lay(*font, "AB", 4);
    EXPECT_DOUBLE_EQ(centred.bounds.centerX, 0.0);
    EXPECT_DOUBLE_EQ(centred.bounds.centerY, 0.0);
}

TEST(TextLayout, SpacesMissingGlyphsAndMeshes) {
    auto font = testFont();
    Laid spaces = lay(*font, "   ", 0);
    EXPECT_EQ(spaces.counts.vertices, 0u);
    EXPECT_EQ(spaces.counts.indices, 0u);
    // Spaces draw nothing but still widen the box: 3 * 3 = 9, half of it 4.5.
    EXPECT_DOUBLE_EQ(spaces.bounds.halfWidth, 4.5);

    // 'Z' is nowhere (no replacement): the pen moves a fifth of the size, with the letter spacing.
    EXPECT_DOUBLE_EQ(lay(*font, "AZB", 0).bounds.halfWidth, (7 + 2 + 5) / 2.0);
    // Letter spacing counts in fifths of the size, so 0.5 adds 1 after a glyph, the last one
    // included. The missing glyph's step grows from 2 to 3, and the total is 8 + 3 + 6 = 17.
    EXPECT_DOUBLE_EQ(lay(*font, "AZB", 0, 1, 10.0f, 0.5f).bounds.halfWidth, (7 + 1 + 2 * 1.5 + 5 + 1) / 2.0);
    // An invalid lead byte ends the text.
    EXPECT_EQ(lay(*font, "A\xFF" "B", 0).counts.vertices, 4u);

    Laid mesh = lay(*font, "AM", 0);
    // A quad and a triangle: 4 + 3 vertices and 6 + 3 indices. The mesh's own indices are shifted
    // by the four vertices before it.
    EXPECT_EQ(mesh.counts.vertices, 7u);
    EXPECT_EQ(mesh.counts.indices, 9u);
    EXPECT_EQ(mesh.indices[6], 4u);
    // Vertex 5 is the triangle's second point, x = 4, placed at the pen position 7 that 'A'
    // leaves.
    EXPECT_FLOAT_EQ(mesh.vertices[5].offset[0], 7.0f + 4.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[5].uv[0], 0.0f);
}

TEST(TextLayout, StyledTextsCarryTheStyleWords) {
    auto font = testFont();
    TextLayout::Style style;
    style.size = 5.0f;
    style.pixelScale = 2.0f;
    style.color = 0x11223344u;
    style.outlineColor = 0x55667788u;
    style.shadowColor = 0x99AABBCCu;
    style.outlineWidth = 7;
    style.shadowWidth = 9;
    std::vector<TextVertex> vertices;
    std::vector<uint32_t> indices;
    const double anchor[3] = {1.5, -2.5, 3.0};
    TextBounds bounds;
    // The number after the text is its length in bytes: 0 lays out nothing although the string is
    // not empty, and adds no vertices to the list the next call fills.
    EXPECT_EQ(TextLayout::layoutStyled(*font, vertices, indices, style, 3.0f, anchor, "AB", 0, &bounds).vertices, 0u);
    const auto counts = TextLayout::layoutStyled(*font, vertices, indices, style, 3.0f, anchor, "AB", 2, &bounds);
    EXPECT_EQ(counts.vertices, 8u);
    EXPECT_DOUBLE_EQ(bounds.halfWidth, 6.0); // 5 pixels at scale 2: the font's own size
    for (const TextVertex& v : vertices) {
        // The mode 3 passed above is stored as a byte in steps of 32: 3 * 32 = 96.
        EXPECT_EQ(v.mode, 96);
        EXPECT_EQ(v.opacity, 255);
        EXPECT_EQ(v.color, 0x11223344u);
        EXPECT_EQ(v.outlineColor, 0x55667788u);
        EXPECT_EQ(v.shadowColor, 0x99AABBCCu);
        EXPECT_EQ(v.outlineWidth, 7);
        EXPECT_EQ(v.shadowWidth, 9);
        EXPECT_EQ(v.size, 5.0f);
        EXPECT_EQ(v.anchor[1], -2.5f);
    }
    EXPECT_EQ(TextLayout::modeByte(1), 32);
    EXPECT_EQ(TextLayout::modeByte(2), 64);
    // 20 * 32 = 640 does not fit a byte and is limited to 255; negative modes become 0.
    EXPECT_EQ(TextLayout::modeByte(20), 255);
    EXPECT_EQ(TextLayout::modeByte(-1), 0);
}

TEST(TextLayout, ReservationsGrowGeometrically) {
    auto font = testFont();
    std::vector<TextVertex> vertices;
    std::vector<uint32_t> indices;
    TextLayout::Params params;
    size_t reallocations = 0;
    const TextVertex* last = nullptr;
    for (int i = 0; i < 2000; ++i) {
        TextLayout::layout(*font, vertices, indices, params, "AB", nullptr, nullptr);
        // A changed data pointer means that the vector moved its storage, which is how growth is
        // counted here.
        if (vertices.data() != last) {
            ++reallocations;
            last = vertices.data();
        }
    }
    EXPECT_EQ(vertices.size(), 16000u);
    EXPECT_LT(reallocations, 20u); // a reservation of the exact need at every text would move it 2,000 times
    // A power of two has a single bit set, so ANDing it with its predecessor gives 0: 16384 &
    // 16383, for instance. That is the first power of two to hold the 2000 * 8 = 16000 vertices.
    EXPECT_EQ(vertices.capacity() & (vertices.capacity() - 1), 0u);
}
