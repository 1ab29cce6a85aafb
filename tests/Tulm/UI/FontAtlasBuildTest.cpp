// The atlas build that can run on a worker thread against the UI library's own stb_truetype build as the oracle:
// the same pixels, size, custom rectangles, metrics and glyphs for the studio's own configuration and for a table
// of configurations that exercise the builder's rules; a build of part of the configurations; and the refusals.
#include "Tulm/UI/FontAtlasBuild.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Context.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tulm::UI::FontAtlasBuild;

// What a build leaves in an atlas, read back for comparison.
struct Result {
    // Size in texels; `pixels` then holds width times height bytes, one coverage value per texel,
    // row after row.
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<float> metrics;  // per font: size, ascent, descent, fallback advance
    // The glyphs of all fonts run on in one list, in font order, with no mark between fonts.
    std::vector<ImFontGlyph> glyphs;
    // X then Y of each custom rectangle, in the atlas's order: two rectangles give four entries.
    std::vector<int> customPlaces;
    ImVec2 white;
};

// The pixels come as an argument because an atlas filled by `install` holds none itself.
// Everything is copied, so a result stays valid when the same atlas is built again.
Result read(const ImFontAtlas& atlas, const uint8_t* pixels) {
    Result r;
    r.width = atlas.TexWidth;
    r.height = atlas.TexHeight;
    r.pixels.assign(pixels, pixels + size_t(r.width) * size_t(r.height));
    for (const ImFont* font : atlas.Fonts) {
        r.metrics.insert(r.metrics.end(), {font->FontSize, font->Ascent, font->Descent, font->FallbackAdvanceX});
        r.glyphs.insert(r.glyphs.end(), font->Glyphs.begin(), font->Glyphs.end());
    }
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        r.customPlaces.push_back(rect.X);
        r.customPlaces.push_back(rect.Y);
    }
    r.white = atlas.TexUvWhitePixel;
    return r;
}

// The library's own build of `atlas`.
Result libraryBuild(ImFontAtlas& atlas) {
    // The atlas may still carry the result of `ourBuild`. Dropping its texture data and building
    // anew overwrites that, so callers must have read ours before they come here.
    atlas.ClearTexData();
    EXPECT_TRUE(atlas.Build());
    return read(atlas, atlas.TexPixelsAlpha8);
}

// Ours, through the three steps, the slow one on a thread of its own.
Result ourBuild(ImFontAtlas& atlas, const std::function<bool(const ImFontConfig&)>& take = {}) {
    std::unique_ptr<FontAtlasBuild> build = FontAtlasBuild::prepare(atlas, take);
    bool ran = false;
    // `ran` is written on the worker and read here without a lock; the join between the two is
    // what makes that read well defined.
    std::thread worker([&] { ran = build->run(); });
    worker.join();
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(build->install(atlas));
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr) << "the atlas keeps no pixels";
    EXPECT_TRUE(atlas.IsBuilt());
    // Without pixels an empty result goes back, and `expectSame` then stops at the width, 0
    // against the library's. With them, `read` copies while `build` is still alive.
    return build->pixels() ? read(atlas, build->pixels()) : Result{};
}

// Equality is exact throughout, with no tolerance for floats. The sizes are fatal checks because
// the rest means little without them, but a fatal failure leaves only this function, not the
// calling test.
void expectSame(const Result& ours, const Result& library) {
    ASSERT_EQ(ours.width, library.width);
    ASSERT_EQ(ours.height, library.height);
    EXPECT_TRUE(ours.pixels == library.pixels) << "pixels";
    EXPECT_EQ(ours.metrics, library.metrics);
    EXPECT_EQ(ours.customPlaces, library.customPlaces);
    EXPECT_EQ(ours.white.x, library.white.x);
    EXPECT_EQ(ours.white.y, library.white.y);
    ASSERT_EQ(ours.glyphs.size(), library.glyphs.size());
    for (size_t i = 0; i < ours.glyphs.size(); ++i) {
        // Compares the glyph's bytes, so advance, quad, texture coordinates and flags must all
        // agree to the last bit.
        EXPECT_EQ(std::memcmp(&ours.glyphs[i], &library.glyphs[i], sizeof(ImFontGlyph)), 0)
            << "glyph " << i << " U+" << std::hex << ours.glyphs[i].Codepoint;
        // Asks about the whole running test, not just this glyph: one differing glyph ends the
        // list, and after any earlier failure only glyph 0 is compared.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// An atlas of the studio's own fonts: the configurations of the UI's process atlas, each added anew.
void addStudioFonts(ImFontAtlas& atlas) {
    Tulm::Context* context = windowtest::newWindowContext(4);
    auto* screen = new Tulm::UI::ScreenUI(context);
    // `ImGui::GetIO()` reads the current UI context, so the screen's must be made current before
    // its fonts are listed.
    screen->getInstance()->makeCurrent();
    for (const ImFontConfig& config : ImGui::GetIO().Fonts->ConfigData) {
        ImFontConfig copy = config;
        // A configuration that has been added points at its font in the process atlas. Cleared, it
        // makes `AddFont` choose a font of this atlas, the last one for a merged face.
        copy.DstFont = nullptr;
        copy.FontDataOwnedByAtlas = false;
        atlas.AddFont(&copy);
    }
    // The faces are the program's and the ranges the process's: the copies outlive the screen.
    delete screen;
    delete context;
}

// The pointer is used after the object `find` returned is gone, so the bytes must not belong to
// that object.
const void* face(const char* name) {
    return Tulm::EmbeddedResources::find(name).data();
}
int faceSize(const char* name) {
    return int(Tulm::EmbeddedResources::find(name).size());
}

// `FontNo` stays 0 and `GlyphRanges` null, which means the library's default Latin ranges. With
// `merge` the face joins the font added last, so one must already be there.
ImFontConfig config(const char* file, float size, bool merge = false) {
    ImFontConfig c;
    c.FontData = const_cast<void*>(face(file));
    c.FontDataSize = faceSize(file);
    c.FontDataOwnedByAtlas = false;
    c.SizePixels = size;
    c.MergeMode = merge;
    return c;
}

TEST(FontAtlasBuild, TheStudiosAtlasIsTheLibrarysOwnBuild) {
    ImFontAtlas atlas;
    addStudioFonts(atlas);
    // Guards against a comparison of atlases that received few or no fonts, which would prove
    // little.
    ASSERT_GT(atlas.ConfigData.Size, 4);
    const Result ours = ourBuild(atlas);
    expectSame(ours, libraryBuild(atlas));
}

TEST(FontAtlasBuild, EachRuleOfTheLibrarysBuilderHolds) {
    // Pairs of first and last code point, both included, ended by 0. The arrays are static because
    // the atlas keeps the pointer, not a copy.
    static const ImWchar latinAndGreek[] = {0x20, 0x7E, 0x391, 0x3C9, 0};
    static const ImWchar overlapping[] = {0x41, 0x5A, 0xE15D, 0xE170, 0};
    struct Case {
        const char* name;
        std::function<void(ImFontAtlas&)> fill;
    };
    const Case cases[] = {
        {"the built-in font", [](ImFontAtlas& a) { a.AddFontDefault(); }},
        {"oversampling, brightening, offsets and a fixed advance",
         [](ImFontAtlas& a) {
             ImFontConfig c = config("fonts/NotoSans-Regular.ttf", 19.0f);
             c.OversampleH = 3;
             c.OversampleV = 1;
             c.RasterizerMultiply = 1.5f;
             c.GlyphOffset = ImVec2(0.5f, -2.0f);
             // Equal bounds clamp every advance to 12 pixels, whatever the face says.
             c.GlyphMinAdvanceX = c.GlyphMaxAdvanceX = 12.0f;
             c.GlyphRanges = latinAndGreek;
             a.AddFont(&c);
         }},
        {"merged faces: the first face keeps a code point both have",
         [](ImFontAtlas& a) {
             ImFontConfig text = config("fonts/Roboto-Bold.ttf", 24.0f);
             a.AddFont(&text);
             ImFontConfig icons = config("fonts/MaterialIcons-Regular.ttf", 24.0f, true);
             // A to Z (0x41 to 0x5A) already lie in the default ranges of the text face, so both
             // faces are asked for them.
             icons.GlyphRanges = overlapping;
             a.AddFont(&icons);
             // Not merged, so it starts a second font.
             ImFontConfig second = config("fonts/Roboto-Thin.ttf", 13.0f);
             a.AddFont(&second);
         }},
        {"a collection's face by index, a chosen width and no power-of-two height",
         [](ImFontAtlas& a) {
             ImFontConfig c = config("fonts/NotoSansCJK-Regular.ttc", 16.0f);
             c.FontNo = 1;
             static const ImWchar hangul[] = {0x20, 0x7E, 0xAC00, 0xAC40, 0};
             c.GlyphRanges = hangul;
             a.AddFont(&c);
             // 300 is no power of two, and with the flag below the height isn't rounded up to one
             // either.
             a.TexDesiredWidth = 300;
             a.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImFontAtlas atlas;
        c.fill(atlas);
        const Result ours = ourBuild(atlas);
        expectSame(ours, libraryBuild(atlas));
    }
}

TEST(FontAtlasBuild, APartOfTheFacesBuildsAsAnAtlasOfThoseFacesAlone) {
    static const ImWchar hangul[] = {0xAC00, 0xAD00, 0};
    const auto fill = [](ImFontAtlas& atlas, bool withHangul) {
        ImFontConfig latin = config("fonts/NotoSans-Regular.ttf", 26.0f);
        atlas.AddFont(&latin);
        if (withHangul) {
            ImFontConfig korean = config("fonts/NotoSansCJK-Regular.ttc", 26.0f, true);
            korean.FontNo = 1;
            korean.GlyphRanges = hangul;
            atlas.AddFont(&korean);
        }
        // Added after the Korean face, so the one left out sits in the middle of the
        // configurations.
        ImFontConfig icons = config("fonts/MaterialIcons-Regular.ttf", 26.0f, true);
        static const ImWchar range[] = {0xE15D, 0xE200, 0};
        icons.GlyphRanges = range;
        atlas.AddFont(&icons);
    };
    ImFontAtlas part;
    fill(part, true);
    // Only the Korean configuration sets `FontNo` to 1, so this drops that face and keeps the
    // other two.
    const Result ours = ourBuild(part, [](const ImFontConfig& c) { return c.FontNo != 1; });
    // The lookup without fallback returns null for a missing glyph, where `FindGlyph` would return
    // the fallback glyph and hide the gap.
    EXPECT_EQ(part.Fonts[0]->FindGlyphNoFallback(0xAC00), nullptr) << "the face left out gives no glyph";
    EXPECT_NE(part.Fonts[0]->FindGlyphNoFallback('A'), nullptr);
    EXPECT_NE(part.Fonts[0]->FindGlyphNoFallback(0xE15D), nullptr);
    ImFontAtlas alone;
    fill(alone, false);
    expectSame(ours, libraryBuild(alone));
    // The whole build afterwards, as the worker's is taken in over the part, gives the whole atlas.
    const Result whole = ourBuild(part);
    EXPECT_NE(part.Fonts[0]->FindGlyphNoFallback(0xAC00), nullptr);
    expectSame(whole, libraryBuild(part));
}

TEST(FontAtlasBuild, WhatCannotBeBuiltOrNoLongerFitsTheAtlasIsRefused) {
    ImFontAtlas atlas;
    ImFontConfig latin = config("fonts/NotoSans-Regular.ttf", 20.0f);
    atlas.AddFont(&latin);
    {
        std::unique_ptr<FontAtlasBuild> build = FontAtlasBuild::prepare(atlas);
        // The early refusal must not spoil the build: the same object still runs successfully on
        // the next line.
        EXPECT_FALSE(build->install(atlas)) << "before it ran";
        ASSERT_TRUE(build->run());
        ImFontConfig more = config("fonts/Roboto-Thin.ttf", 12.0f);
        atlas.AddFont(&more);
        EXPECT_FALSE(build->install(atlas)) << "a font was added since";
        EXPECT_FALSE(atlas.IsBuilt());
    }
    // Bytes that are no font face: the build fails instead of reading them as one.
    static const unsigned char notAFace[64] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'a', 'c', 'e'};
    ImFontAtlas broken;
    ImFontConfig c;
    c.FontData = const_cast<unsigned char*>(notAFace);
    c.FontDataSize = int(sizeof(notAFace));
    c.FontDataOwnedByAtlas = false;
    c.SizePixels = 13.0f;
    broken.AddFont(&c);
    // `prepare` still returns a build for such bytes; the failure shows in `run`, after which
    // `install` refuses and there are no pixels.
    std::unique_ptr<FontAtlasBuild> build = FontAtlasBuild::prepare(broken);
    EXPECT_FALSE(build->run());
    EXPECT_FALSE(build->install(broken));
    EXPECT_EQ(build->pixels(), nullptr);
}

} // namespace
