/*
 * Tests how fonts enter a context's registry, are found by name and leave it again, and what glyph
 * tables and materials they end up with. Artery fonts come from a small file that twoVariantFile
 * builds in memory, and the icon font is compared with its two source faces, read a second time
 * through FreeType. Most tests work on the context from sharedContext(), where a registered font
 * stays findable until Font::destroy, so fonts loaded there under test names are destroyed at the
 * end of their test. Loading only makes the font; prepareMaterials then builds the atlas or
 * meshes, after which the glyph table can be checked.
 */
#include "Tulm/Text/FontRegistry.h"

#include "SharedContext.h"
#include "Tulm/Text/ArteryFont.h"
#include "Tulm/Text/FontFace.h"

#include "EmbeddedResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Tulm::ArteryFont;
using Tulm::Font;
using Tulm::FontRegistry;

namespace {

// Write callback for stb: `context` is the vector given to stbi_write_png_to_func. Appending,
// rather than assigning, keeps the result right however many pieces the encoder delivers.
void appendPng(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// An artery font of two variants on one 8 x 4 image with `channels` channels; 'A' is in both variants.
std::vector<uint8_t> twoVariantFile(int channels) {
    ArteryFont font;
    // The variants differ just enough to tell which one filled a glyph: 'A' has left edge 0 and
    // advance 0.5 in variant 0, but 0.1 and 1.5 in variant 1.
    for (int k = 0; k < 2; ++k) {
        ArteryFont::Variant v;
        v.metrics[0] = 10;
        v.metrics[1] = 4;
        v.metrics[2] = 1;
        // Ascender and line height are in ems, so the font reports them multiplied by its size:
        // 0.8 * 10 = 8 and 1.2 * 10 = 12.
        v.metrics[3] = 0.8f;
        v.metrics[4] = -0.2f;
        v.metrics[5] = 1.2f;
        ArteryFont::Glyph a;
        a.codePoint = 'A';
        a.planeLeft = 0.1f * float(k);
        a.planeRight = 0.5f;
        a.planeTop = 0.7f;
        // The glyph covers half of the 8 x 4 image in each direction, so its texture coordinates
        // must end at 4 / 8 = 0.5 and 2 / 4 = 0.5.
        a.imageRight = 4;
        a.imageTop = 2;
        a.advanceX = 0.5f + float(k);
        v.glyphs.push_back(a);
        // The space gets an advance but no plane or image rectangle, which makes it the glyph
        // without ink.
        ArteryFont::Glyph space;
        space.codePoint = 32;
        space.advanceX = 0.3f;
        v.glyphs.push_back(space);
        ArteryFont::Glyph own = a;
        // 'B' exists only in variant 0 and 'C' only in variant 1, so their presence shows which
        // variants were read.
        own.codePoint = 'B' + uint32_t(k);
        v.glyphs.push_back(own);
        font.variants.push_back(v);
    }
    ArteryFont::Image image;
    image.words[ArteryFont::Image::WIDTH] = 8;
    image.words[ArteryFont::Image::HEIGHT] = 4;
    image.words[ArteryFont::Image::CHANNELS] = uint32_t(channels);
    image.words[ArteryFont::Image::IMAGE_TYPE] = 7;
    std::vector<uint8_t> pixels(8 * 4 * size_t(channels), 200);
    // The rows are tightly packed, so the stride is 8 * channels bytes: 32 for four channels, 8
    // for one.
    stbi_write_png_to_func(appendPng, &image.data, 8, 4, channels, pixels.data(), 8 * channels);
    font.images.push_back(image);
    return font.write();
}

// The private-use code points (U+E000..U+F8FF) of an embedded face that have ink, with their advance in ems,
// read by FreeType itself.
std::map<uint32_t, float> inkedPrivateUse(const char* name) {
    std::map<uint32_t, float> found;
    auto bytes = Tulm::EmbeddedResources::find(name);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        // An empty map is also the answer on failure, so callers have to check the size before
        // they compare anything against it.
        return found;
    }
    // FreeType does not copy a memory face's data: `bytes` must stay valid until FT_Done_Face.
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0) {
        FT_UInt index = 0;
        // FreeType reports the end of the character map by setting the glyph index to 0, not by a
        // special character code.
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
            // FT_LOAD_NO_SCALE keeps outline and advance in font units, so no pixel size has to be
            // set first. Dividing by units_per_EM then gives ems: 512 units in a face of 1024 per
            // em are 0.5. An outline without points is a blank glyph and is left out.
            if (c >= 0xE000 && c <= 0xF8FF && FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0 &&
                face->glyph->outline.n_points > 0) {
                found[uint32_t(c)] = float(face->glyph->advance.x) / float(face->units_per_EM);
            }
        }
        // The face goes before the library that made it; FT_Done_FreeType would destroy the face
        // too, and a later FT_Done_Face would then work on freed memory.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return found;
}

} // namespace

TEST(FontRegistry, LoadsFindRegisteredFontsAndNeverReplaceThem) {
    Tulm::Context& context = *sharedContext();
    const auto file = twoVariantFile(4);
    Font::Options options;
    Font* first = FontRegistry::loadArteryFont(context, file.data(), file.size(), "test.first", options);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FontRegistry::findFont(context, "test.first"), first);
    EXPECT_EQ(first->getMetrics().size, 10.0f);
    EXPECT_EQ(first->getMetrics().outlineWidth, 4.0f);
    EXPECT_FLOAT_EQ(first->getMetrics().ascender, 8.0f);
    EXPECT_FLOAT_EQ(first->getMetrics().lineHeight, 12.0f);
    const uint8_t junk[4] = {1, 2, 3, 4};
    // The name is looked up before the data is read: these four bytes are no font, yet the call
    // returns the one already registered.
    EXPECT_EQ(FontRegistry::loadArteryFont(context, junk, 4, "test.first", options), first);
    // A path that cannot be resolved gives null and registers nothing, unlike damaged data, which
    // still gives a registered, empty font.
    EXPECT_EQ(FontRegistry::loadArteryFontFile(context, "no/such/file.arfont", "test.missing", options), nullptr);
    EXPECT_EQ(FontRegistry::findFont(context, "test.missing"), nullptr);

    // addArteryFont does not look first: a taken name gives an unregistered font.
    Font* second = FontRegistry::addArteryFont(context, "test.first", [&] {
        Font::Options o;
        o.data = file.data();
        o.dataSize = file.size();
        return o;
    }());
    EXPECT_NE(second, first);
    EXPECT_EQ(FontRegistry::findFont(context, "test.first"), first);
    // This font is not in the registry, so nothing else would delete it; `first` goes through
    // Font::destroy, which also takes its name out.
    delete second;

    Font::destroy(first);
    EXPECT_EQ(FontRegistry::findFont(context, "test.first"), nullptr);
}

TEST(FontFaceARFont, FillsTheGlyphTableFromTheVariants) {
    Tulm::Context& context = *sharedContext();
    for (int channels : {4, 2, 1}) {
        SCOPED_TRACE(channels);
        const auto file = twoVariantFile(channels);
        for (bool all : {false, true}) {
            Font::Options options;
            options.allVariants = all;
            options.data = file.data();
            options.dataSize = file.size();
            // The font belongs to the unique_ptr, so it is gone before the next pass makes another
            // one under the same name.
            std::unique_ptr<Font> font(Font::createArteryFont(&context, "arfont", options));
            ASSERT_NE(font->getFace()->arteryFont(), nullptr);
            std::vector<Tulm::FontFace::Page> pages;
            // The face is called directly, not through prepareMaterials, because the pages
            // themselves are to be inspected. The same call fills the font's glyph and kerning
            // tables, which are checked further down.
            font->getFace()->buildAtlas(font->getGlyphs(), font->getKerning(), pages);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].width, 8);
            EXPECT_EQ(pages[0].channels, channels == 2 ? 4 : channels); // two channels are widened to four
            // Byte size follows the widened channel count: 8 * 4 * 4 = 128 for files of four or
            // two channels, 32 for one.
            EXPECT_EQ(pages[0].byteSize, uint64_t(8 * 4 * pages[0].channels));
            EXPECT_EQ(pages[0].atlasKind, 2u);
            EXPECT_EQ(pages[0].pixelRange, 4.0f);
            Tulm::FontFace::freePages(pages);

            const auto& glyphs = font->getGlyphs();
            EXPECT_EQ(glyphs.count(32), 0u); // no ink: never inserted
            EXPECT_EQ(glyphs.count('B'), 1u);
            // Without allVariants only variant 0 is read here, and 'C' is in variant 1 alone.
            EXPECT_EQ(glyphs.count('C'), all ? 1u : 0u);
            const Font::Glyph& a = glyphs.at('A');
            // Advances are scaled by the size of 10: 0.5 becomes 5 from variant 0 and 1.5 becomes
            // 15 from variant 1. The left edge follows the same way, 0.1 * 10 = 1.
            EXPECT_FLOAT_EQ(a.advance, all ? 15.0f : 5.0f); // the last variant filled wins
            EXPECT_FLOAT_EQ(a.quad.x0, all ? 1.0f : 0.0f);
            EXPECT_FLOAT_EQ(a.quad.u1, 0.5f);
            EXPECT_FLOAT_EQ(a.quad.v1, 0.5f);
        }
    }
}

TEST(FontFaceARFont, FailuresKeepAnEmptyFont) {
    Tulm::Context& context = *sharedContext();
    const auto file = twoVariantFile(4);

    // Outside the caller limit (variant 1 of a file with one image): no page, nothing filled.
    Font::Options outside;
    outside.variantIndex = 1;
    std::unique_ptr<Font> font(Font::createArteryFont(&context, "outside", [&] {
        Font::Options o = outside;
        o.data = file.data();
        o.dataSize = file.size();
        return o;
    }()));
    font->prepareMaterials();
    // Prepared means that the work was attempted, not that there is something to draw: a font may
    // be prepared and have no texture, so callers must check the texture separately.
    EXPECT_TRUE(font->isPrepared());
    EXPECT_EQ(font->getTexture(), nullptr);
    EXPECT_TRUE(font->getGlyphs().empty());

    // A damaged file: init fails, the font is registered all the same and draws nothing.
    auto bad = file;
    // One bit is flipped in a copy; `file` has to stay intact for the mesh font below.
    bad[200] ^= 1;
    Font* broken = FontRegistry::loadArteryFont(context, bad.data(), bad.size(), "test.broken", Font::Options());
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->getOptions().arteryFont, nullptr);
    // The request puts an empty placeholder into the table. It is what at('A') finds below, still
    // with advance 0, since the failed face never fills it.
    broken->requestGlyph('A');
    broken->prepareMaterials();
    EXPECT_EQ(broken->getTexture(), nullptr);
    EXPECT_EQ(broken->getGlyphs().at('A').advance, 0.0f);
    Font::destroy(broken);

    // An artery font without the atlas option goes the mesh way: "::font_mesh", empty glyphs.
    Font::Options meshOptions;
    meshOptions.atlas = false;
    meshOptions.data = file.data();
    meshOptions.dataSize = file.size();
    std::unique_ptr<Font> mesh(Font::createArteryFont(&context, "mesh", meshOptions));
    // Again only a placeholder results: the font gets the mesh material, but an artery file brings
    // no outlines to turn into a mesh.
    mesh->requestGlyph('A');
    mesh->prepareMaterials();
    EXPECT_EQ(mesh->getMaterial(), context.findMaterial("::font_mesh"));
    EXPECT_FALSE(mesh->getGlyphs().at('A').isMesh());
    EXPECT_EQ(mesh->getGlyphs().at('A').advance, 0.0f);
}

TEST(FontRegistry, BuiltInFontsLoadOnFirstUse) {
    Tulm::Context& context = *sharedContext();
    Font* mtsdf = FontRegistry::defaultMTSDFFont(context);
    ASSERT_NE(mtsdf, nullptr);
    // The second call must return the same font, not load another.
    EXPECT_EQ(FontRegistry::defaultMTSDFFont(context), mtsdf);
    EXPECT_EQ(mtsdf->getName(), "::default_mtsdf_16_8");
    EXPECT_EQ(mtsdf->getMetrics().size, 16.0f);
    EXPECT_EQ(mtsdf->getMetrics().outlineWidth, 8.0f);
    mtsdf->prepareMaterials();
    EXPECT_EQ(mtsdf->getAtlasKind(), 2u);
    EXPECT_EQ(mtsdf->getMaterial(), context.findMaterial("::font_mtsdf"));
    // Glyphs of both variants: Latin, Hangul, kana and ideographs.
    for (uint32_t c : {uint32_t('A'), 0xD55Cu, 0x3042u, 0x4E00u}) {
        const Font::Glyph* glyph = mtsdf->findGlyph(c);
        ASSERT_NE(glyph, nullptr) << c;
        // Comparing addresses proves that the glyph comes from the font's own table; a replacement
        // glyph would also be non-null and have a valid quad.
        EXPECT_EQ(glyph, &mtsdf->getGlyphs().at(c));
        EXPECT_GT(glyph->quad.x1, glyph->quad.x0);
        EXPECT_GT(glyph->quad.v1, glyph->quad.v0) << "atlas rows count from the bottom";
    }
    EXPECT_EQ(mtsdf->getGlyphs().count(32), 0u);
    // As the space is not in the table, looking it up falls through to the replacement '?'. A
    // non-null result therefore does not mean that the code point itself has a glyph.
    EXPECT_EQ(mtsdf->findGlyph(32), mtsdf->findGlyph('?'));

    Font* sdf = FontRegistry::defaultSDFFont(context);
    EXPECT_EQ(sdf->getMetrics().size, 32.0f);
    sdf->prepareMaterials();
    EXPECT_EQ(sdf->getAtlasKind(), 5u);
    EXPECT_EQ(sdf->getMaterial(), context.findMaterial("::font_sdf"));
    context.flush();
}

TEST(FontRegistry, TheIconFontCarriesRemixIconThenMaterialIcons) {
    Tulm::Context& context = *sharedContext();
    const auto remix = inkedPrivateUse("fonts/remixicon.ttf");
    const auto material = inkedPrivateUse("fonts/MaterialIcons-Regular.ttf");
    // These minimums also catch a failed read: with empty maps the loops below would compare
    // nothing and pass.
    ASSERT_GT(remix.size(), 3000u) << "Remix Icon 4.9.1 has 3,229 icons";
    ASSERT_GT(material.size(), 2000u);

    // This holds only as long as nothing has asked this context for the icon font before, so a
    // test that uses it on the same context must not run earlier.
    EXPECT_EQ(FontRegistry::findFont(context, FontRegistry::REMIX_ICON), nullptr) << "made on first use";
    Font* icons = FontRegistry::remixIconFont(context);
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(FontRegistry::findFont(context, "::remixicon"), icons);
    EXPECT_EQ(FontRegistry::remixIconFont(context), icons);
    EXPECT_EQ(icons->getMetrics().size, 32.0f);
    icons->prepareMaterials();
    EXPECT_EQ(icons->getAtlasKind(), 5u);

    // Every inked glyph of both faces, once; where both have one, Remix Icon's (its advance).
    size_t expected = remix.size();
    // Counts the union of both sets: code points {1, 2} in the first and {2, 3} in the second
    // would give 2 + 1 = 3.
    for (const auto& [c, advance] : material) {
        expected += remix.count(c) ? 0 : 1;
    }
    // The equal count, together with finding each code point below, shows that the table holds
    // exactly the union and nothing besides.
    EXPECT_EQ(icons->getGlyphs().size(), expected);
    const float size = icons->getMetrics().size;
    for (const auto* face : {&remix, &material}) {
        for (const auto& [c, advance] : *face) {
            const auto it = icons->getGlyphs().find(c);
            ASSERT_NE(it, icons->getGlyphs().end()) << std::hex << c;
            // A code point of the second face that the first one also has is expected with the
            // first one's advance. Ems are scaled by the font size, so 1 em is 32 pixels here, and
            // the comparison leaves one pixel of tolerance.
            const float own = face == &remix || !remix.count(c) ? advance : remix.at(c);
            EXPECT_NEAR(it->second.advance, own * size, 1.0f) << std::hex << c;
        }
    }
    // The studio's marks: the link marks and the shape tools' range come from the two faces.
    for (uint32_t c : {0xE566u, 0xE567u, 0xE515u, 0xE98Fu, 0xEC54u, 0xEC7Au, 0xECA1u}) {
        EXPECT_TRUE(remix.count(c) || material.count(c)) << std::hex << c;
        EXPECT_NE(icons->findGlyph(c), nullptr) << std::hex << c;
    }
    EXPECT_EQ(icons->findGlyph('?'), nullptr) << "no replacement glyph: a missing icon draws nothing";
    const Font::Glyph& link = icons->getGlyphs().at(0xE566);
    EXPECT_GT(link.quad.x1, link.quad.x0);
    EXPECT_GT(link.quad.u1, link.quad.u0);
    context.flush();
}

TEST(FontRegistry, TheRegistryGoesWithItsContext) {
    // A context of its own, because destroyAll would also remove the fonts other tests use on the
    // shared one.
    Tulm::Context context(nullptr, 4);
    installTextServices(context);
    const auto file = twoVariantFile(4);
    Font* font = FontRegistry::loadArteryFont(context, file.data(), file.size(), "own", Font::Options());
    // Prepared first, so that destroyAll has a font with a texture to deal with and not just an
    // untouched one. `font` must not be used after that call.
    font->prepareMaterials();
    ASSERT_NE(font->getTexture(), nullptr);
    FontRegistry::destroyAll(context);
    EXPECT_TRUE(context.getFonts().empty());
    // Fonts left registered are deleted by the context's teardown (the leak checker watches this one).
    FontRegistry::loadArteryFont(context, file.data(), file.size(), "left", Font::Options())->prepareMaterials();
}

TEST(FontRegistry, FileFontsOwnTheirBytes) {
    Tulm::Context& context = *sharedContext();
    const auto file = twoVariantFile(4);
    // mkdtemp replaces the X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/velmora-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/small.arfont";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    // Closing flushes the buffered bytes; the loader, which opens the file by path, might
    // otherwise see it incomplete.
    std::fclose(out);

    Font* artery = FontRegistry::loadArteryFontFile(context, path, "test.file", Font::Options());
    ASSERT_NE(artery, nullptr);
    // Loaded from a path, the font owns the buffer its bytes were read into; fonts made from
    // memory above just point at the test's vector.
    EXPECT_TRUE(artery->getOptions().ownsData);
    EXPECT_EQ(artery->getMetrics().size, 10.0f);
    artery->prepareMaterials(); // the face goes, and the bytes with it
    EXPECT_FALSE(artery->getOptions().ownsData);
    EXPECT_EQ(artery->getOptions().data, nullptr);
    // The glyph table does not depend on the released bytes: it is filled before they go.
    EXPECT_EQ(artery->getGlyphs().count('A'), 1u);
    Font::destroy(artery);

    // A folder resolves but does not read: the font comes without data and draws nothing.
    Font* folderFont = FontRegistry::loadFreetypeFontFile(context, folder, "test.folder", Font::Options());
    ASSERT_NE(folderFont, nullptr);
    EXPECT_EQ(folderFont->getOptions().data, nullptr);
    // 'A' has an entry without being requested here, because freetype fonts request their
    // character sets when they are made. Without data it stays a placeholder.
    EXPECT_EQ(folderFont->getGlyphs().at('A').advance, 0.0f);
    Font::destroy(folderFont);

    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The system font may not be installed; then only this part is left out, and the cleanup below
    // still runs.
    if (FILE* probe = std::fopen(dejavu, "rb")) {
        std::fclose(probe);
        Font::Options options;
        // Without an atlas the outlines become triangle meshes, which isMesh() confirms below.
        options.atlas = false;
        Font* mesh = FontRegistry::loadFreetypeFontFile(context, dejavu, "test.dejavu", options);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->getOptions().ownsData);
        mesh->prepareMaterials();
        EXPECT_FALSE(mesh->getOptions().ownsData);
        EXPECT_TRUE(mesh->getGlyphs().at('A').isMesh());
        Font::destroy(mesh);
    }
    // The file goes first, since rmdir removes only empty folders.
    std::remove(path.c_str());
    rmdir(folder);
}
