// Glyph quads widened by half a texel into the empty texels beside them, over atlases the UI library builds itself:
// each end moves by half a texel in texture and in the quad's own units, down only where the glyph is oversampled
// down, and an end with ink beside it stays.
#include "Tulm/UI/WideGlyphQuads.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <vector>

namespace {

struct Built {
    ImFontAtlas atlas;
    std::vector<uint8_t> pixels;
    std::vector<ImFontGlyph> before;
};

// Roboto Thin at 20 px, oversampled (h, v), built by the library; its pixels and glyphs as built.
void build(Built& b, int h, int v) {
    auto face = Tulm::EmbeddedResources::find("fonts/Roboto-Thin.ttf");
    ASSERT_FALSE(face.empty());
    ImFontConfig config;
    config.FontData = const_cast<uint8_t*>(face.data());
    config.FontDataSize = int(face.size());
    config.FontDataOwnedByAtlas = false;
    config.SizePixels = 20.0f;
    config.OversampleH = h;
    config.OversampleV = v;
    b.atlas.AddFont(&config);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    b.atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    b.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    b.before.assign(b.atlas.Fonts[0]->Glyphs.begin(), b.atlas.Fonts[0]->Glyphs.end());
}

TEST(WideGlyphQuads, EachEndGrowsByHalfATexelIntoTheEmptyTexelsBesideIt) {
    struct Case {
        int h, v;
        bool down;
    };
    for (const Case c : {Case{2, 1, false}, Case{4, 4, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << c.h << " x " << c.v);
        Built b;
        build(b, c.h, c.v);
        Tulm::UI::widenGlyphQuads(b.atlas, b.pixels.data(), b.atlas.TexHeight);
        const float w = float(b.atlas.TexWidth), h = float(b.atlas.TexHeight);
        int grown = 0;
        for (size_t i = 0; i < b.before.size(); ++i) {
            const ImFontGlyph& was = b.before[i];
            const ImFontGlyph& now = b.atlas.Fonts[0]->Glyphs[int(i)];
            if (!was.Visible) {
                EXPECT_EQ(now.X0, was.X0);
                continue;
            }
            ++grown;
            EXPECT_NEAR((was.U0 - now.U0) * w, 0.5f, 1e-3f) << now.Codepoint;
            EXPECT_NEAR((now.U1 - was.U1) * w, 0.5f, 1e-3f) << now.Codepoint;
            EXPECT_NEAR(was.X0 - now.X0, 0.5f / float(c.h), 1e-4f) << now.Codepoint;
            EXPECT_NEAR(now.X1 - was.X1, 0.5f / float(c.h), 1e-4f) << now.Codepoint;
            EXPECT_NEAR((was.V0 - now.V0) * h, c.down ? 0.5f : 0.0f, 1e-3f) << now.Codepoint;
            EXPECT_NEAR(was.Y0 - now.Y0, c.down ? 0.5f / float(c.v) : 0.0f, 1e-4f) << now.Codepoint;
            EXPECT_NEAR(now.Y1 - was.Y1, c.down ? 0.5f / float(c.v) : 0.0f, 1e-4f) << now.Codepoint;
            EXPECT_EQ(now.AdvanceX, was.AdvanceX);
        }
        EXPECT_GT(grown, 90);
    }
}

TEST(WideGlyphQuads, AnEndWithInkBesideItStays) {
    Built b;
    build(b, 4, 4);
    const ImFontGlyph* l = b.atlas.Fonts[0]->FindGlyphNoFallback('l');
    ASSERT_NE(l, nullptr);
    const int width = b.atlas.TexWidth;
    const int left = int(l->U0 * float(width) + 0.5f) - 1;
    const int top = int(l->V0 * float(b.atlas.TexHeight) + 0.5f);
    const int bottom = int(l->V1 * float(b.atlas.TexHeight) + 0.5f);
    // Ink in one texel of the column left of the glyph, and in one of the row below it.
    b.pixels[size_t(top + 1) * size_t(width) + size_t(left)] = 1;
    b.pixels[size_t(bottom) * size_t(width) + size_t(left + 2)] = 1;
    const ImFontGlyph was = *l;
    Tulm::UI::widenGlyphQuads(b.atlas, b.pixels.data(), b.atlas.TexHeight);
    EXPECT_EQ(l->X0, was.X0);
    EXPECT_EQ(l->U0, was.U0);
    EXPECT_EQ(l->Y1, was.Y1);
    EXPECT_EQ(l->V1, was.V1);
    EXPECT_GT(l->X1, was.X1);
    EXPECT_LT(l->Y0, was.Y0);
    // Without pixels to read, nothing moves.
    const ImFontGlyph widened = *l;
    Tulm::UI::widenGlyphQuads(b.atlas, nullptr, 0);
    EXPECT_EQ(std::memcmp(l, &widened, sizeof widened), 0);
}

} // namespace
