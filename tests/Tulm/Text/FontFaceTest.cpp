/*
 * Tests fonts made through FreeType in both their forms, bitmaps packed into atlas pages and
 * outlines cut into triangles, along with the materials and fallback fonts they end up with. The
 * geometry tests read font bytes into memory, build a font over them without a context, and call
 * buildAtlas or buildMeshes on its face by hand so the raw result can be inspected. The material
 * and registry tests go through prepareMaterials or the registry instead, on the one context that
 * sharedContext keeps for the whole run. Tests based on the system's DejaVu file skip themselves
 * when it is absent.
 */
#include "Tulm/Text/FontFaceFreetypeAtlas.h"
#include "Tulm/Text/FontFaceFreetypeMesh.h"

#include "SharedContext.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Text/FontMaterials.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Tulm::Font;
using Tulm::FontFace;

namespace {

const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A path that cannot be opened gives an empty vector rather than an error, because the iterator
// over a failed stream is at its end from the start. Callers use that as the sign that the font is
// not installed.
std::vector<uint8_t> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The options carry only a pointer and a length, so `data` must be alive during the call; the
// tests declare it before the font, which makes it outlive the font too. With a null context only
// glyph data can be examined, so tests that touch materials pass one. The caller owns the result.
std::unique_ptr<Font> freetypeFont(const std::vector<uint8_t>& data, bool atlas, float size = 32.0f,
                                   float outline = 0.0f, Tulm::Context* context = nullptr) {
    Font::Options options;
    options.data = data.data();
    options.dataSize = data.size();
    options.atlas = atlas;
    options.size = size;
    options.outlineWidth = outline;
    return std::unique_ptr<Font>(Font::createFreetypeFont(context, "test", options));
}

// Whether point (px, py) lies inside one of the glyph's triangles.
bool covered(const Font::Glyph& glyph, float px, float py) {
    const float* v = glyph.vertices();
    const uint32_t* idx = glyph.indices();
    // Comparing t + 2 with the count, instead of subtracting from the count, keeps an empty glyph
    // from wrapping around in unsigned arithmetic.
    for (uint64_t t = 0; t + 2 < glyph.indexCount(); t += 3) {
        const float* a = v + 2 * idx[t];
        const float* b = v + 2 * idx[t + 1];
        const float* c = v + 2 * idx[t + 2];
        // Each value tells on which side of one edge the point lies. With a = (0,0), b = (4,0), c
        // = (0,4), the point (1,1) gives 4, 8 and 4, all of one sign, so it is inside; (5,1) gives
        // 4 and -8 for the first two, so it is outside.
        const float d1 = (px - b[0]) * (a[1] - b[1]) - (a[0] - b[0]) * (py - b[1]);
        const float d2 = (px - c[0]) * (b[1] - c[1]) - (b[0] - c[0]) * (py - c[1]);
        const float d3 = (px - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (py - a[1]);
        const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
        const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
        // Only mixed signs reject the point, so triangles of either winding count, and a point
        // exactly on an edge is taken as inside.
        if (!(neg && pos)) {
            return true;
        }
    }
    return false;
}

void bounds(const Font::Glyph& glyph, float& minX, float& minY, float& maxX, float& maxY) {
    // The limits start inverted so that the first vertex replaces all four. A glyph without
    // vertices leaves them inverted, so callers check that the glyph is a mesh first.
    minX = minY = 1e9f;
    maxX = maxY = -1e9f;
    for (uint64_t i = 0; i < glyph.vertexCount(); ++i) {
        minX = std::min(minX, glyph.vertices()[2 * i]);
        maxX = std::max(maxX, glyph.vertices()[2 * i]);
        minY = std::min(minY, glyph.vertices()[2 * i + 1]);
        maxY = std::max(maxY, glyph.vertices()[2 * i + 1]);
    }
}

} // namespace

TEST(FontFaceFreetypeAtlas, SpaceHasAdvanceWithoutInkAndOutlinesAddAPage) {
    const auto data = readAll(DEJAVU);
    if (data.empty()) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    for (float outline : {0.0f, 1.0f}) {
        SCOPED_TRACE(outline);
        auto font = freetypeFont(data, true, 32.0f, outline);
        EXPECT_EQ(font->getMetrics().size, 32.0f);
        EXPECT_GT(font->getMetrics().ascender, 20.0f);
        EXPECT_LT(font->getMetrics().descender, 0.0f);
        std::vector<FontFace::Page> pages;
        // The call fills in the quads of the font's own glyph table as well as the pages, which is
        // why the checks below read the glyphs back from the font. The page pixels stay with the
        // test until freePages.
        font->getFace()->buildAtlas(font->getGlyphs(), font->getKerning(), pages);
        ASSERT_EQ(pages.size(), outline > 0 ? 2u : 1u);
        for (const FontFace::Page& page : pages) {
            EXPECT_EQ(page.width, 1024);
            EXPECT_EQ(page.height, 1024);
            EXPECT_EQ(page.channels, 1);
            EXPECT_EQ(page.atlasKind, 0u);
        }
        const Font::Glyph& space = font->getGlyphs().at(32);
        // The entry is stored under key 32 but carries code point 0: a glyph without ink keeps its
        // advance and has nothing to draw.
        EXPECT_EQ(space.codePoint, 0u);
        EXPECT_GT(space.advance, 5.0f);
        EXPECT_EQ(space.quad.x1 - space.quad.x0, 0.0f);
        const Font::Glyph& a = font->getGlyphs().at('A');
        EXPECT_EQ(a.codePoint, uint32_t('A'));
        EXPECT_GT(a.quad.x1 - a.quad.x0, 15.0f);
        EXPECT_GT(a.quad.y1, 20.0f);
        // The letter stands on the baseline, and a one-pixel outline pushes its lower edge down to
        // about -1. The tolerance leaves one pixel for rounding either way.
        EXPECT_NEAR(a.quad.y0, outline > 0 ? -1.0f : 0.0f, 1.01f);
        // The quad's atlas rectangle holds ink: its top row maps to v1, rows grow downward.
        const FontFace::Page& fill = pages[0];
        // Texture coordinates are fractions of the 1024-pixel page; rounding to the nearest
        // integer keeps a tiny float error from shifting the rectangle by a pixel.
        const int x0 = int(std::lround(a.quad.u0 * 1024)), x1 = int(std::lround(a.quad.u1 * 1024));
        const int y0 = int(std::lround(a.quad.v1 * 1024)), y1 = int(std::lround(a.quad.v0 * 1024));
        // Equal heights mean that one atlas pixel maps to one unit of the quad, so the glyph is
        // stored unscaled.
        EXPECT_EQ(y1 - y0, int(a.quad.y1 - a.quad.y0));
        int ink = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                ink += fill.pixels[size_t(y) * 1024 + size_t(x)] > 128;
            }
        }
        EXPECT_GT(ink, 50);
        FontFace::freePages(pages);
    }
}

TEST(FontFaceFreetypeAtlas, LoadFlagsFollowTheHintingFlags) {
    const auto data = readAll(DEJAVU);
    if (data.empty()) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    struct Case {
        uint32_t hinting, extra;
        int32_t loadFlags;
    };
    // The value 0x8 is expected in every row, even with no hinting flags. In the second row 24
    // sets both 8 and 16; since 16 alone gives 0x20000, getting 0x10000 shows which of the two
    // prevails. In the fourth row 2 and 4 give stored flags of 6 and load flags of 0x8028.
    const Case cases[] = {
        {1, 0, 0x8 | 0x2},
        {24, 0, 0x8 | 0x10000},        // light wins over monochrome
        {16, 0, 0x8 | 0x20000},
        {2, 4, 0x8 | 0x8000 | 0x20},   // the extra flags are or-ed in
        {0, 0, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hinting);
        Font::Metrics metrics;
        Font::Options options;
        options.data = data.data();
        options.dataSize = data.size();
        options.hintingFlags = c.hinting;
        // A new face for each row keeps flags from one init call out of the next.
        Tulm::FontFaceFreetypeAtlas face;
        ASSERT_TRUE(face.init(metrics, options, c.extra));
        EXPECT_EQ(face.getLoadFlags(), c.loadFlags);
        EXPECT_EQ(face.getFlags(), int32_t(c.hinting | c.extra));
    }
    Font::Metrics metrics;
    Font::Options nothing;
    Tulm::FontFaceFreetypeAtlas face;
    // With no font data set in the options, init has to report failure through its return value.
    EXPECT_FALSE(face.init(metrics, nothing, 0));
}

TEST(FontFaceFreetypeMesh, CffAndTrueTypeOutlinesTriangulateWithHoles) {
    auto cjk = Tulm::EmbeddedResources::find("fonts/NotoSansCJK-Regular.ttc");
    ASSERT_FALSE(cjk.empty());
    const std::vector<uint8_t> cff(cjk.begin(), cjk.end());
    const auto trueType = readAll(DEJAVU);
    // The loop runs over addresses so that the large vectors are not copied and so that the
    // comparison with &cff below can tell which font is in use.
    for (const std::vector<uint8_t>* data : {&cff, &trueType}) {
        if (data->empty()) {
            // Only the TrueType half depends on an installed file, so its absence drops that round
            // and leaves the embedded font tested.
            continue;
        }
        SCOPED_TRACE(data == &cff ? "CFF" : "TrueType");
        auto font = freetypeFont(*data, false, 32.0f);
        // The requested 32 is replaced by 128 in both the metrics and the options, so the
        // distances used below are in units of that larger size.
        EXPECT_EQ(font->getMetrics().size, 128.0f);
        EXPECT_EQ(font->getOptions().size, 128.0f);
        // The bytes ED 95 9C decode to 0xD55C, the key looked up further down. The request comes
        // before buildMeshes so that the entries exist when the outlines are triangulated.
        font->requestGlyphs(std::string("Oi\xED\x95\x9C")); // O, i, a Hangul syllable
        font->getFace()->buildMeshes(font->getGlyphs(), font->getKerning());

        // The space has no outline: gone from the table, found as the replacement.
        EXPECT_EQ(font->getGlyphs().count(32), 0u);
        EXPECT_EQ(font->findGlyph(32), &font->getGlyphs().at('?'));

        const Font::Glyph& o = font->getGlyphs().at('O');
        ASSERT_TRUE(o.isMesh());
        EXPECT_GT(o.indexCount(), 30u);
        EXPECT_EQ(o.indexCount() % 3, 0u);
        EXPECT_GT(o.advance, 60.0f);
        float minX, minY, maxX, maxY;
        bounds(o, minX, minY, maxX, maxY);
        const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        EXPECT_FALSE(covered(o, cx, cy)) << "the counter of O is a hole";
        EXPECT_TRUE(covered(o, minX + 3.0f, cy)) << "the left stroke is filled";

        // 'i': stem and dot are two outer rings, the gap between them stays empty.
        const Font::Glyph& i = font->getGlyphs().at('i');
        ASSERT_TRUE(i.isMesh());
        bounds(i, minX, minY, maxX, maxY);
        const float mid = (minX + maxX) / 2;
        EXPECT_TRUE(covered(i, mid, minY + 5.0f));
        EXPECT_TRUE(covered(i, mid, maxY - 3.0f));
        bool gap = false;
        // Walks up the centre line in half-unit steps; a single uncovered sample proves that the
        // triangles do not bridge stem and dot.
        for (float y = minY; y < maxY; y += 0.5f) {
            gap = gap || !covered(i, mid, y);
        }
        EXPECT_TRUE(gap);

        if (data == &cff) {
            EXPECT_GT(font->getGlyphs().at(0xD55C).indexCount(), 30u);
        }
        // Every index points inside its glyph's vertices.
        for (const auto& [code, glyph] : font->getGlyphs()) {
            for (uint64_t k = 0; k < glyph.indexCount(); ++k) {
                uint32_t index = 0;
                ASSERT_TRUE(glyph.getIndex(k, index));
                ASSERT_LT(index, glyph.vertexCount()) << code;
            }
        }
    }
}

TEST(Font, PreparedAtlasAndMeshFontsGetTheirMaterials) {
    Tulm::Context* context = sharedContext();
    const auto data = readAll(DEJAVU);
    if (data.empty()) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    // None of these fonts has been prepared: creating one with a context is enough for all five
    // names to be found.
    for (const char* name : {"::font_icon", "::font_mask", "::font_sdf", "::font_mtsdf", "::font_mesh"}) {
        auto font = freetypeFont(data, true, 16.0f, 0.0f, context);
        EXPECT_NE(context->findMaterial(name), nullptr) << name;
    }
    auto atlas = freetypeFont(data, true, 16.0f, 0.0f, context);
    atlas->prepareMaterials();
    EXPECT_TRUE(atlas->isPrepared());
    // Preparing an atlas font moves its pages into a texture and lets go of the face. The mesh
    // font further down keeps its face after the same call.
    EXPECT_EQ(atlas->getFace(), nullptr);
    EXPECT_NE(atlas->getTexture(), nullptr);
    EXPECT_EQ(atlas->getMaterial(), context->findMaterial("::font_mask"));
    ASSERT_NE(atlas->getMaterialInstance(), nullptr);
    EXPECT_EQ(atlas->getAtlasKind(), 0u);
    // atlas, atlasSize, fillColor, outlineColor, opacity: a coverage font draws white without further set-up.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(atlas->getMaterialInstance()), 5u);
    filament::Texture* texture = atlas->getTexture();
    atlas->prepareMaterials(); // a second preparation does nothing
    // The same pointer shows that the second call did not build a new texture, so pointers handed
    // out earlier remain good.
    EXPECT_EQ(atlas->getTexture(), texture);
    // Requests after preparation stay empty.
    atlas->requestGlyph(0x4E00);
    EXPECT_EQ(atlas->getGlyphs().at(0x4E00).advance, 0.0f);
    filament::MaterialInstance* copy = atlas->createMaterialInstance();
    ASSERT_NE(copy, nullptr);
    // The copy belongs to the caller, who gives it back through MaterialParams, where instance
    // parameters are recorded, together with the engine.
    Tulm::MaterialParams::destroy(*context->getEngine(), copy);

    auto mesh = freetypeFont(data, false, 16.0f, 0.0f, context);
    EXPECT_FALSE(mesh->isAtlasFont());
    // Before preparation a mesh font has no instance to hand out, so callers must be ready for
    // null.
    EXPECT_EQ(mesh->createMaterialInstance(), nullptr);
    mesh->prepareMaterials();
    EXPECT_EQ(mesh->getMaterial(), context->findMaterial("::font_mesh"));
    EXPECT_NE(mesh->getFace(), nullptr);
    EXPECT_TRUE(mesh->getGlyphs().at('A').isMesh());
    context->flush();
}

TEST(FontFaceFreetypeAtlas, LargeGlyphSetsTakeTheNextAtlasSize) {
    const auto data = readAll(DEJAVU);
    if (data.empty()) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    struct Case {
        float size;
        int width, height;
    };
    // Glyph area grows with the square of the size: 130 needs about 1.7 times the area of 100, and
    // 180 about 3.2 times. The height doubles first, then the width, and the result stays a single
    // page.
    for (const Case& c : {Case{100.0f, 1024, 1024}, Case{130.0f, 1024, 2048}, Case{180.0f, 2048, 2048}}) {
        SCOPED_TRACE(c.size);
        auto font = freetypeFont(data, true, c.size);
        std::vector<FontFace::Page> pages;
        font->getFace()->buildAtlas(font->getGlyphs(), font->getKerning(), pages);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width, c.width);
        EXPECT_EQ(pages[0].height, c.height);
        FontFace::freePages(pages);
    }
}

TEST(FontRegistry, BuiltInMeshFontFallsBackOnTheIdeographs) {
    Tulm::Context& context = *sharedContext();
    Font* jk = Tulm::FontRegistry::defaultMeshFont(context);
    ASSERT_NE(jk, nullptr);
    // A second request returns the font already made, so callers can ask repeatedly without
    // loading it again.
    EXPECT_EQ(Tulm::FontRegistry::defaultMeshFont(context), jk);
    Font* kanji = Tulm::FontRegistry::findFont(context, "::default_mesh_kanji");
    ASSERT_NE(kanji, nullptr);
    ASSERT_EQ(jk->getFallbacks().size(), 1u);
    EXPECT_EQ(jk->getFallbacks()[0], kanji);
    EXPECT_EQ(jk->getMetrics().size, 128.0f);
    EXPECT_EQ(kanji->getMetrics().size, 140.0f);
    EXPECT_FALSE(jk->isAtlasFont());
    EXPECT_EQ(jk->getGlyphs().count(0xAC00), 1u);
    EXPECT_EQ(jk->getGlyphs().count(0x3042), 1u);
    EXPECT_EQ(kanji->getGlyphs().count(0x4E00), 1u);
    EXPECT_EQ(jk->getGlyphs().count(0x4E00), 0u);
    // The first font lacks 0x4E00, so the lookup goes on to its fallback and returns a pointer
    // into that font's own table, not a copy.
    EXPECT_EQ(jk->findGlyph(0x4E00), &kanji->getGlyphs().at(0x4E00));
}
