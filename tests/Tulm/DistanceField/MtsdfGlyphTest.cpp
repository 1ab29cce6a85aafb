// The built-in multi-channel font's glyphs read back against FreeType's own anti-aliased drawing of them, beside
// FreeType's single-channel field of the same outlines: the glyphs of its Latin (Noto Sans CJK KR) and CJK (Noto
// Sans CJK SC) faces at the font's size (16 pixels, range 8) as the font tool makes them, drawn at four times
// that size (fonts-noto-cjk).
#include "FieldReconstruction.h"
#include "ScopedLogLevel.h"
#include "TestPaths.h"
#include "Tulm/DistanceField/MtsdfGenerator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Tulm::DistanceField::MtsdfGenerator;
using Tulm::DistanceField::Shape;

constexpr const char* CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int SIZE = 16, SPREAD = 4;

struct Field {
    std::vector<uint8_t> rgba;
    uint32_t width = 0, rows = 0;
    int left = 0, top = 0;
};

// The slot's outline as the font tool makes it: the control box on whole pixels with the spread on every side.
bool multiChannel(FT_GlyphSlot slot, Field& out, std::vector<Tulm::DistanceField::Vec2>& corners) {
    const FT_Outline& outline = slot->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // Outline units are 1/64 pixel, so masking with -64 rounds down, and adding 63 first rounds
    // up. With xMin -10 and xMax 650 the left edge is -1 - 4 = -5, the right edge 11 + 4 = 15, and
    // the width 20.
    out.left = int((box.xMin & -64) / 64 - SPREAD);
    out.top = int(((box.yMax + 63) & -64) / 64 + SPREAD);
    out.width = uint32_t(((box.xMax + 63) & -64) / 64 + SPREAD - out.left);
    out.rows = uint32_t(out.top - ((box.yMin & -64) / 64 - SPREAD));
    std::vector<double> xy;
    std::vector<uint8_t> tags;
    for (int i = 0; i < outline.n_points; ++i) {
        xy.push_back(double(outline.points[i].x));
        xy.push_back(double(outline.points[i].y));
        tags.push_back(uint8_t(FT_CURVE_TAG(outline.tags[i])));
    }
    std::vector<uint32_t> ends(outline.contours, outline.contours + outline.n_contours);
    Shape shape;
    // Scaling by 1/64 and shifting by the box puts its top left corner at (0, 0); the negative y
    // factor turns FreeType's upward y into rows that count down. For left -5, x = -10 lands at
    // 4.84, just past the margin of four texels.
    if (!shape.addOutline(xy.data(), tags.data(), tags.size(), ends.data(), ends.size(), 1.0 / 64, -1.0 / 64,
                          -double(out.left), double(out.top)) ||
        !MtsdfGenerator::render(shape, out.width, out.rows, 2.0 * SPREAD, out.rgba)) {
        return false;
    }
    // The shape is already in field texels, so the corners are too.
    corners = sharpCorners(shape);
    return true;
}

// Rendering turns the slot into a bitmap, so multiChannel has to read the outline from the same
// slot before this runs.
bool singleChannel(FT_GlyphSlot slot, Field& out) {
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) != 0) {
        return false;
    }
    const FT_Bitmap& b = slot->bitmap;
    out.width = b.width;
    out.rows = b.rows;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.rgba.resize(size_t(b.width) * b.rows * 4);
    for (uint32_t r = 0; r < b.rows; ++r) {
        for (uint32_t c = 0; c < b.width; ++c) {
            // One byte goes into all four channels, so the median of the colours is that byte and
            // the same scoring reads both kinds of field. Rows are stepped by pitch, which may
            // differ from the width.
            std::fill_n(out.rgba.begin() + ptrdiff_t((size_t(r) * b.width + c) * 4), 4, b.buffer[r * b.pitch + c]);
        }
    }
    return true;
}

// FreeType's anti-aliased drawing at four times the size, half covered or more, on the field's finer grid.
ReconstructionScore against(const Field& field, FT_GlyphSlot large, const std::vector<Tulm::DistanceField::Vec2>& c) {
    const FT_Bitmap& b = large->bitmap;
    // Maps a grid sample to a pixel of the large bitmap, both measured from the glyph's origin.
    // With left -5 and bitmap_left 2, dx is -20 - 2 = -22, so sample column 22 is bitmap column 0.
    // The vertical terms are swapped because y points up while rows count down.
    const int dx = RECONSTRUCTION_SCALE * field.left - large->bitmap_left;
    const int dy = large->bitmap_top - RECONSTRUCTION_SCALE * field.top;
    const auto reference = [&](int X, int Y) {
        const int col = X + dx, row = Y + dy;
        // The field's margin reaches past the bitmap, and samples there count as outside.
        return col >= 0 && row >= 0 && col < int(b.width) && row < int(b.rows) && b.buffer[row * b.pitch + col] >= 128;
    };
    return scoreReconstruction(field.rgba, field.width, field.rows, reference, c);
}

// Collects up to count code points from the three-byte UTF-8 sequences of the file, skipping all
// others. The bytes E4 B8 80 give 0x4000 | 0xE00 | 0, which is U+4E00. A file that can't be opened
// yields an empty list, which the caller's size check catches.
std::vector<uint32_t> firstIdeographs(size_t count) {
    std::ifstream in(std::filesystem::path(VELMORA_TEST_DATA) / "../../resources/files/text/ideographs.txt");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < text.size() && out.size() < count; ++i) {
        const auto b = uint8_t(text[i]);
        if ((b & 0xF0) == 0xE0) {
            out.push_back((b & 0x0Fu) << 12 | (uint8_t(text[i + 1]) & 0x3Fu) << 6 | (uint8_t(text[i + 2]) & 0x3Fu));
            i += 2;
        }
    }
    return out;
}

} // namespace

TEST(MtsdfGenerator, GlyphsReadBackCloserToFreetypeThanTheSingleChannelField) {
    if (!std::filesystem::exists(CJK_FONT)) {
        GTEST_SKIP() << "needs fonts-noto-cjk";
    }
    ScopedLogLevel level(Tulm::Logger::WARN);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Int spread = SPREAD;
    // The same spread as ours, set before the first rendering so that both fields cover equal
    // distances.
    FT_Property_Set(library, "sdf", "spread", &spread);
    std::vector<uint32_t> latin;
    // ASCII's printable characters, then accented capitals from U+00C0.
    for (uint32_t c = 0x21; latin.size() < 100; c = c == 0x7E ? 0xC0 : c + 1) {
        latin.push_back(c);
    }
    const std::vector<uint32_t> ideographs = firstIdeographs(100);
    ASSERT_EQ(ideographs.size(), 100u);
    ReconstructionScore ours, single;
    size_t glyphs = 0;
    for (const auto& [faceIndex, codePoints] : {std::pair{1, latin}, std::pair{2, ideographs}}) {
        // A face has one current glyph slot, so two faces let the small outline and the large
        // drawing exist side by side. Loading without hinting keeps the two the same shape at
        // different scales.
        FT_Face small = nullptr, large = nullptr;
        ASSERT_EQ(FT_New_Face(library, CJK_FONT, faceIndex, &small), 0);
        ASSERT_EQ(FT_New_Face(library, CJK_FONT, faceIndex, &large), 0);
        FT_Set_Pixel_Sizes(small, 0, SIZE);
        FT_Set_Pixel_Sizes(large, 0, SIZE * RECONSTRUCTION_SCALE);
        for (uint32_t c : codePoints) {
            const FT_UInt index = FT_Get_Char_Index(small, c);
            if (index == 0 || FT_Load_Glyph(small, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                small->glyph->outline.n_points == 0) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
            Field multi, one;
            std::vector<Tulm::DistanceField::Vec2> corners;
            ASSERT_TRUE(multiChannel(small->glyph, multi, corners));
            ASSERT_TRUE(singleChannel(small->glyph, one));
            ASSERT_EQ(FT_Load_Glyph(large, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            ASSERT_EQ(FT_Render_Glyph(large->glyph, FT_RENDER_MODE_NORMAL), 0);
            const ReconstructionScore a = against(multi, large->glyph, corners);
            // The corners in the single-channel field's own texels (its box may differ from ours).
            std::vector<Tulm::DistanceField::Vec2> shifted = corners;
            for (auto& p : shifted) {
                // A corner keeps its place on the glyph: its offset from one box's left edge and
                // top becomes the offset from the other's.
                p.x += multi.left - one.left;
                p.y += one.top - multi.top;
            }
            const ReconstructionScore b = against(one, large->glyph, shifted);
            EXPECT_EQ(a.farWrong, 0u) << "samples on the wrong side far from the outline";
            ours.add(a);
            single.add(b);
            ++glyphs;
        }
        FT_Done_Face(small);
        FT_Done_Face(large);
    }
    FT_Done_FreeType(library);
    // Of 200 code points at most five may be skipped for lacking a glyph or an outline.
    EXPECT_GE(glyphs, 195u);
    std::printf("glyphs %zu: multi-channel wrong %.4f%% overall, %.4f%% near corners; single-channel %.4f%%, %.4f%%\n",
                glyphs, 100 * ours.wrongShare(), 100 * ours.cornerWrongShare(), 100 * single.wrongShare(),
                100 * single.cornerWrongShare());
    EXPECT_LT(ours.wrongShare(), single.wrongShare());
    EXPECT_LT(ours.cornerWrongShare(), single.cornerWrongShare());
}
