/*
 * Checks how an icon atlas's styles are read, what the packaged atlas file holds and how atlases
 * share a context's font registry. The raw file is parsed first on its own, without a context, so
 * a layout failure shows up apart from a building failure. Its embedded metadata then goes through
 * the same JSON reader as a standalone style file. The remaining tests build atlases inside the
 * shared context, where fonts are found by name, so they also cover name clashes and what stays
 * registered once an atlas is destroyed.
 */
#include "Tulm/Carto/POIAtlas.h"

#include "CapturedLog.h"
#include "IconTestSupport.h"
#include "ScratchFolder.h"
#include "SharedContext.h"
#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Text/ArteryFont.h"
#include "Tulm/Text/Font.h"
#include "Tulm/Text/FontRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

using Tulm::ArteryFont;
using Tulm::Carto::POIAtlas;
using Style = POIAtlas::Style;

TEST(POIAtlas, LoadStylesJsonReadsEveryKeyAndRefusesBadDocuments) {
    // The later of two elements with one code wins; missing keys keep their defaults; names are not read.
    const std::string good = R"({"styles": [
        {"code": 5, "iconColor": [1, 2, 3, 4]},
        {"code": -450500, "name": "Etc", "panelBackgroundColor": [200, 255, 0, 255], "panelOutlineThickness": 2.5,
         "textColor": [10, 20, 30, 40], "textOutlineColor": [0, 0, 0, 0], "textOutlineThickness": 1,
         "panelOutlineColor": [9, 8, 7, 6], "iconColor": [255, 255, 255, 255]},
        {"code": 5, "name": 17, "iconColor": [200, 255, 300, -4]},
        {"code": 0}
    ]})";
    const auto table = POIAtlas::loadStylesJson(good.data(), good.size());
    ASSERT_TRUE(table);
    // Four elements give three entries because code 5 appears twice.
    ASSERT_EQ(table->size(), 3u);
    // The third element supplies this colour: 300 comes down to 255 and -4 up to 0, while 200 and
    // 255 pass unchanged. Out-of-range channels are clamped, not refused, unlike the wrong types
    // and array lengths in the table below.
    EXPECT_EQ(table->at(5).iconColor, Style::pack(200, 255, 255, 0)) << "channels clamped to 0..255";
    EXPECT_EQ(table->at(5).panelBackgroundColor, Style::pack(128, 128, 128, 255));
    const Style& etc = table->at(-450500);
    EXPECT_EQ(etc.panelBackgroundColor, Style::pack(200, 255, 0, 255));
    EXPECT_EQ(etc.panelOutlineColor, Style::pack(9, 8, 7, 6));
    EXPECT_EQ(etc.panelOutlineThickness, 2.5f);
    EXPECT_EQ(etc.textColor, Style::pack(10, 20, 30, 40));
    EXPECT_EQ(etc.textOutlineColor, 0u);
    EXPECT_EQ(etc.textOutlineThickness, 1.0f);
    const Style defaults;
    EXPECT_EQ(table->at(0).iconColor, defaults.iconColor);
    EXPECT_EQ(table->at(0).panelOutlineThickness, 2.0f);
    EXPECT_EQ(table->at(0).textOutlineColor, Style::pack(128, 128, 128, 255));

    struct Bad {
        const char* text;
        const char* reason;
    };
    // Each reason is a fragment that must occur in the error text, so the wording around it may
    // change freely. The numeric rows fail at different stages: 1e400 is too large for a double
    // and is refused as a number overflow, while 1e39 fits a double but exceeds the float maximum
    // of about 3.4e38. The code 4294967296 is 2^32, one past even the unsigned 32-bit range.
    const Bad bad[] = {
        {"", "parse error"},
        {"{\"styles\": [", "parse error"},
        {"[]", "not a JSON object"},
        {"{}", "no \"styles\" array"},
        {"{\"styles\": {}}", "no \"styles\" array"},
        {"{\"styles\": [7]}", "not an object"},
        {"{\"styles\": [{\"iconColor\": [1, 2, 3, 4]}]}", "no \"code\""},
        {"{\"styles\": [{\"code\": \"5\"}]}", "\"code\" is not a 32-bit integer"},
        {"{\"styles\": [{\"code\": 1.5}]}", "\"code\" is not a 32-bit integer"},
        {"{\"styles\": [{\"code\": 4294967296}]}", "\"code\" is not a 32-bit integer"},
        {"{\"styles\": [{\"code\": 1, \"iconColor\": \"red\"}]}", "\"iconColor\" is not an array of 4 numbers"},
        {"{\"styles\": [{\"code\": 1, \"textColor\": [1, 2, 3]}]}", "\"textColor\" is not an array of 4 numbers"},
        {"{\"styles\": [{\"code\": 1, \"panelOutlineThickness\": \"2\"}]}", "\"panelOutlineThickness\" is not a number"},
        {"{\"styles\": [{\"code\": 1e400}]}", "number overflow"},
        // Past float's range: it would be written back as null.
        {"{\"styles\": [{\"code\": 1, \"textOutlineThickness\": 1e39}]}", "\"textOutlineThickness\" is not a number"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        CapturedLog log;
        std::string error;
        EXPECT_FALSE(POIAtlas::loadStylesJson(b.text, std::strlen(b.text), &error));
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
        EXPECT_TRUE(log.saw("[FATAL] POIAtlas::loadStylesJson() -> "));
    }
    // Nesting this deep could exhaust the stack of a parser that recurses per bracket; the
    // document has to be refused with an ordinary failure result.
    std::string deep(100000, '[');
    EXPECT_FALSE(POIAtlas::loadStylesJson(deep.data(), deep.size()));

    ScratchFolder scratch;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(scratch / "styles.json") << good;
    const auto fromFile = POIAtlas::loadStylesJson((scratch / "styles.json").string());
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->size(), 3u);
    CapturedLog log;
    EXPECT_FALSE(POIAtlas::loadStylesJson((scratch / "missing.json").string()));
    EXPECT_FALSE(POIAtlas::loadStylesJson(scratch.path().string())) << "a folder";
}

TEST(POIAtlas, TheCarriedFileHoldsTwoPagesOf140IconsInCells) {
    const auto bytes = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::POI_ATLAS);
    ArteryFont font;
    ASSERT_TRUE(font.parse(bytes.data(), bytes.size()));
    EXPECT_EQ(font.metadataFormat, 2u);
    ASSERT_EQ(font.variants.size(), 2u);
    ASSERT_EQ(font.images.size(), 2u);
    EXPECT_EQ(font.appendices.size(), 140u);
    // One row per variant, in file order. Both pages are 16 cells wide: 16 * 128 = 2048 and 16 *
    // 64 = 1024. The 140 icons fill eight rows and 12 cells of a ninth.
    const struct {
        uint32_t size, page, imageType;
    } expected[] = {{128, 2048, 7}, {64, 1024, 1}};
    for (size_t v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        const ArteryFont::Variant& variant = font.variants[v];
        EXPECT_EQ(variant.words[0], 0x100u);
        EXPECT_EQ(variant.words[2], 14u);
        EXPECT_EQ(variant.metrics[0], float(expected[v].size));
        EXPECT_EQ(variant.metrics[1], 20.0f);
        ASSERT_EQ(variant.glyphs.size(), 140u);
        const float s = float(expected[v].size);
        for (size_t k = 0; k < variant.glyphs.size(); ++k) {
            const ArteryFont::Glyph& g = variant.glyphs[k];
            // Variant and image share an index, so the large cells are on image 0 and the small
            // ones on image 1.
            EXPECT_EQ(g.imageIndex, v);
            EXPECT_EQ(g.imageLeft, s * float(k % 16));
            // Rows run downwards from y = 0, so bottom is the larger value. With 128-pixel cells,
            // glyph 17 is in column 1 of row 1: left 128, top 128, right 256, bottom 256.
            EXPECT_EQ(g.imageBottom, s * float(k / 16) + s);
            EXPECT_EQ(g.imageRight, s * float(k % 16) + s);
            EXPECT_EQ(g.imageTop, s * float(k / 16));
            EXPECT_EQ(g.planeRight, 1.0f);
            EXPECT_EQ(g.planeTop, 1.0f);
        }
        const ArteryFont::Image& image = font.images[v];
        EXPECT_EQ(image.words[ArteryFont::Image::WIDTH], expected[v].page);
        EXPECT_EQ(image.words[ArteryFont::Image::HEIGHT], expected[v].page);
        EXPECT_EQ(image.words[ArteryFont::Image::CHANNELS], 4u);
        EXPECT_EQ(image.words[ArteryFont::Image::ENCODING], 8u);
        EXPECT_EQ(image.words[ArteryFont::Image::IMAGE_TYPE], expected[v].imageType);
        EXPECT_EQ(image.words[ArteryFont::Image::ORIENTATION], 1u);
    }
    // Every appendix is NAME_CODE with the SVG of its icon; the metadata reads as a style file of the same 140.
    const auto styles = POIAtlas::loadStylesJson(font.metadata.data(), font.metadata.size());
    // Needed before the loop below, which dereferences the table for each appendix.
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->size(), 140u);
    for (const ArteryFont::Appendix& a : font.appendices) {
        // The split is at the first underscore, so a name must not contain one itself. The
        // assertion matters: npos + 1 wraps to 0, and the whole text would then be handed to
        // std::stoi, which throws when it finds no number.
        const size_t underscore = a.metadata.find('_');
        ASSERT_NE(underscore, std::string::npos) << a.metadata;
        EXPECT_TRUE(styles->contains(std::stoi(a.metadata.substr(underscore + 1)))) << a.metadata;
        // The length is capped at the data's own size, so an entry shorter than five bytes fails
        // the comparison instead of being read past its end.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data.data()), std::min<size_t>(a.data.size(), 5)),
                  "<?xml");
    }
    EXPECT_NE(std::find_if(font.appendices.begin(), font.appendices.end(),
                           [](const ArteryFont::Appendix& a) { return a.metadata == "NursingRoom_210102"; }),
              font.appendices.end());
}

TEST(POIAtlas, LoadDefaultGivesOneBuiltInAtlasPerContext) {
    Tulm::Context* context = sharedContext();
    POIAtlas* atlas = POIAtlas::LoadDefault(context);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(POIAtlas::LoadDefault(context), atlas) << "built once";
    EXPECT_TRUE(atlas->isDefault());
    const std::vector<int32_t>& codes = atlas->styles();
    ASSERT_EQ(codes.size(), 140u);
    // The order is that of signed integers; sorted as uint32_t, the negative codes would come
    // last.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(codes.front(), -450500) << "negative codes first";
    EXPECT_STREQ(atlas->iconName(-450500), "Etc");
    EXPECT_STREQ(atlas->iconName(-400530), "AirportTransfer");
    EXPECT_EQ(atlas->iconName(12345), nullptr);
    EXPECT_TRUE(atlas->hasIcon(210102));
    EXPECT_FALSE(atlas->hasIcon(12345));
    EXPECT_EQ(atlas->codeOf("NursingRoom"), 210102);
    // An unknown name gives 0, which is also a code that a style document may use, as in the first
    // test.
    EXPECT_EQ(atlas->codeOf("NoSuchPlace"), 0);
    // A code without a style of its own takes the fallback's.
    ASSERT_NE(atlas->style(-450500), nullptr);
    // These compare addresses, so the fallback is the very same Style object and not an equal
    // copy. Only the style falls back: iconName() and hasIcon() above still report 12345 as
    // absent.
    EXPECT_EQ(atlas->style(12345), atlas->style(-450500));
    EXPECT_NE(atlas->style(210102), atlas->style(-450500));
    EXPECT_EQ(atlas->style(210102)->panelBackgroundColor, Style::pack(0, 131, 143, 255));

    // Both fonts are registered under the atlas's name and carry a glyph for every code.
    EXPECT_EQ(atlas->vectorIconFont()->getName(), "Carto::poi_vector_icon_default");
    EXPECT_EQ(atlas->font()->getName(), "Carto::poi_map_icon_default");
    for (Tulm::Font* font : {atlas->vectorIconFont(), atlas->font()}) {
        EXPECT_EQ(Tulm::FontRegistry::findFont(*context, font->getName()), font);
        EXPECT_TRUE(font->isPrepared());
        for (int32_t code : codes) {
            // Glyphs are looked up by unsigned value, so a negative code wraps modulo 2^32:
            // -450500 becomes 4294516796. Any lookup by code needs the same cast.
            const Tulm::Font::Glyph* glyph = font->findGlyph(uint32_t(code));
            ASSERT_NE(glyph, nullptr) << code;
            EXPECT_FALSE(glyph->isMesh());
        }
        // The replacement is the fallback code's glyph.
        EXPECT_EQ(font->findGlyph(12345u), font->findGlyph(uint32_t(-450500)));
    }
    EXPECT_EQ(atlas->vectorIconFont()->getAtlasKind(), 2u) << "multi-channel distance field";
    EXPECT_EQ(atlas->font()->getAtlasKind(), 3u) << "colour";
}

TEST(POIAtlas, TwoAtlasesOfOneNameKeepTheirOwnFonts) {
    Tulm::Context* context = sharedContext();
    const auto bytes = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::POI_ATLAS);
    POIAtlas::Builder builder;
    ASSERT_TRUE(builder.loadFromMemory(bytes.data(), bytes.size()));
    std::unique_ptr<POIAtlas> first = builder.build(context, "poi");
    // The same builder is used twice with one name, so a build must leave the loaded data usable
    // for the next.
    std::unique_ptr<POIAtlas> second = builder.build(context, "poi");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->vectorIconFont()->getName(), "Carto::poi_vector_icon_poi");
    EXPECT_EQ(first->font()->getName(), "Carto::poi_map_icon_poi");
    // The first atlas has taken the plain name, so the second's font must be registered under a
    // different one.
    EXPECT_NE(second->font()->getName(), first->font()->getName());
    EXPECT_FALSE(first->isDefault());
    const std::string secondName = second->font()->getName();
    first.reset();
    // Destroying an atlas frees its font's registered name, and must do so without disturbing the
    // entry of the other atlas built from the same data.
    EXPECT_EQ(Tulm::FontRegistry::findFont(*context, "Carto::poi_map_icon_poi"), nullptr);
    EXPECT_EQ(Tulm::FontRegistry::findFont(*context, secondName), second->font()) << "still registered";
    EXPECT_NE(second->font()->findGlyph(uint32_t(-450500)), nullptr);

    // The fonts took what they need: the builder may go before its atlas.
    POIAtlas::Builder other;
    ASSERT_TRUE(other.loadFromMemory(bytes.data(), bytes.size()));
    // The prefix "Carto::poi_map_icon_" has 20 characters and this name 63, so the full 83 have to
    // be cut to the 63 checked below.
    std::unique_ptr<POIAtlas> kept = other.build(context, "a-name-long-enough-to-pass-the-sixty-three-bytes-of-a-font-name");
    // Assigning an empty builder discards the loaded state while the atlas lives on; the glyph
    // lookup at the end would expose a font still relying on it.
    other = POIAtlas::Builder();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->font()->getName().size(), 63u);
    EXPECT_NE(kept->font()->findGlyph(210102u), nullptr);
}
