/*
 * Drives the rasterizer from encoded icons to a finished atlas page and compares the glyph records
 * with the pixels they point at. The tests share one path: build a font with one variant and one
 * image, set it as the target, add icons, call rasterize, then decode the PNG left in the font's
 * image. Glyph positions count rows from the bottom while decoded pages start at the top, so pixel
 * lookups flip the row. Sources passed by pointer are kept alive until rasterize has run. The last
 * test needs an installed icon theme and rsvg-convert, and is skipped without them.
 */
#include "Tulm/Carto/IconAtlasRasterizer.h"

#include "IconTestSupport.h"
#include "ScopedLogLevel.h"
#include "ScratchFolder.h"
#include "Tulm/Text/ArteryFont.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

using Tulm::ArteryFont;
using Tulm::ARFontGlyphImage;
using Tulm::IconAtlasRasterizer;

namespace {

// A font with one variant of the given icon size (distance range 20) and one image.
ArteryFont targetFont(float iconSize) {
    ArteryFont font;
    font.variants.resize(1);
    font.variants[0].metrics[0] = iconSize;
    font.variants[0].metrics[1] = 20.0f;
    font.images.resize(1);
    return font;
}

// Write callback for stb: `context` is the vector given to stbi_write_png_to_func, and the encoded
// bytes are added at its end.
void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A PNG of w x h pixels of one colour.
std::vector<uint8_t> pngOf(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    std::vector<uint8_t> png;
    // The last argument is the row stride in bytes: four per pixel, with no padding.
    stbi_write_png_to_func(appendTo, &png, w, h, 4, pixels.data(), w * 4);
    return png;
}

// An SVG of one rectangle path filling its w x h canvas.
std::string rectangleSvg(int w, int h) {
    return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}"><path d="M0 0H{0}V{1}H0Z"/></svg>)",
                       w, h);
}

// The font stores its page as an encoded PNG, so it is decoded here; `w` and `h` receive the size
// the PNG itself declares, which can then be checked against the image's header words.
std::vector<uint8_t> pageOf(const ArteryFont& font, size_t image, int& w, int& h) {
    return decodePng(font.images[image].data, w, h);
}

} // namespace

TEST(IconAtlasRasterizer, PacksIntoTheSmallestPageOfTheLadder) {
    struct Case {
        int iconCount;
        int iconSize;
        uint32_t pageWidth, pageHeight;
    };
    // The first case needs 2048 x 2048, where 16 x 16 = 256 cells of 128 pixels fit. In the third
    // a single icon already exceeds a 256-pixel page, so its side and not the count decides the
    // size.
    const Case cases[] = {
        {140, 128, 2048, 2048}, // 1024 x 1024 holds 64 cells, 1024 x 2048 128
        {140, 64, 1024, 1024},  // 512 x 512 holds only 64
        {1, 300, 512, 512},
        {0, 128, 256, 256},     // nothing to pack: an empty first size
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} icons of {}", c.iconCount, c.iconSize));
        ArteryFont font = targetFont(float(c.iconSize));
        // Growing the outer vector moves the inner ones but leaves their buffers in place, so the
        // pointers already given to addIcon stay valid until rasterize.
        std::vector<std::vector<uint8_t>> sources;
        IconAtlasRasterizer rasterizer;
        rasterizer.setTarget(&font);
        for (int i = 0; i < c.iconCount; ++i) {
            // The red byte tags the icon with its index; the largest count is 140, so no two icons
            // share a value.
            sources.push_back(pngOf(c.iconSize, c.iconSize, uint8_t(i), 200, 100, 255));
            rasterizer.addIcon(1000 + i, sources.back().data(), sources.back().size(), ARFontGlyphImage::PNG_BYTES);
        }
        ASSERT_TRUE(rasterizer.rasterize());
        const ArteryFont::Image& image = font.images[0];
        EXPECT_EQ(image.words[ArteryFont::Image::WIDTH], c.pageWidth);
        EXPECT_EQ(image.words[ArteryFont::Image::HEIGHT], c.pageHeight);
        EXPECT_EQ(image.words[ArteryFont::Image::CHANNELS], 4u);
        EXPECT_EQ(image.words[ArteryFont::Image::ROW_LENGTH], c.pageWidth);
        ASSERT_EQ(font.variants[0].glyphs.size(), size_t(c.iconCount));
        int w = 0, h = 0;
        const std::vector<uint8_t> page = pageOf(font, 0, w, h);
        ASSERT_EQ(uint32_t(w), c.pageWidth);
        ASSERT_EQ(uint32_t(h), c.pageHeight);
        if (c.iconCount == 0) {
            EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t v) { return v == 0; })) << "transparent";
            continue;
        }
        // Equal squares lie in rows of page-width / size cells from the bottom of the PNG up, in the order they
        // were added; each glyph's bounds find its own pixels there (its first red byte).
        const uint32_t perRow = c.pageWidth / uint32_t(c.iconSize);
        for (size_t k = 0; k < font.variants[0].glyphs.size(); ++k) {
            const ArteryFont::Glyph& g = font.variants[0].glyphs[k];
            const auto s = float(c.iconSize);
            // A lone icon is not held to an exact position, only to its size and to finding its
            // own pixel. In a grid of 16 per row, glyph 17 of the 128-pixel icons must lie at left
            // 128, top 128.
            if (c.iconCount > 1) {
                EXPECT_EQ(g.imageLeft, s * float(k % perRow));
                EXPECT_EQ(g.imageTop, s * float(k / perRow));
            }
            EXPECT_EQ(g.imageRight - g.imageLeft, s);
            EXPECT_EQ(g.imageBottom - g.imageTop, s) << "the bottom lies a cell above the top";
            // Plane bounds are in units of the icon size, so a full-size square spans 0 to 1
            // whatever its pixel count.
            EXPECT_EQ(g.planeRight, s / float(c.iconSize));
            EXPECT_EQ(g.planeTop, 1.0f);
            EXPECT_EQ(g.advanceX, 1.0f);
            // Row 0 of the atlas is the last row of the PNG: on a 2048-pixel page a top of 128 is
            // PNG row 1919.
            const int pngRow = h - 1 - int(g.imageTop);
            EXPECT_EQ(page[(size_t(pngRow) * size_t(w) + size_t(g.imageLeft)) * 4], uint8_t(g.codePoint - 1000));
        }
        if (haveProgram("pngcheck")) {
            const auto path = scratch / "page.png";
            // The temporary stream closes at the end of this statement, so the file is completely
            // written before pngcheck opens it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data.data()), std::streamsize(image.data.size()));
            EXPECT_EQ(std::system(fmt::format("pngcheck -q '{}'", path.string()).c_str()), 0);
        }
    }
}

TEST(IconAtlasRasterizer, TooLargeFailsAndLeavesNoGlyphWithoutItsPage) {
    ScopedLogLevel quiet(Tulm::Logger::FATAL);
    ArteryFont font = targetFont(64.0f);
    font.variants[0].glyphs.resize(3); // an earlier run's records stay
    font.images[0].data = {1, 2, 3};
    const std::vector<uint8_t> small = pngOf(64, 64, 9, 9, 9, 255);
    // One pixel past 8192, a width expected to fit no page.
    const std::string wide = rectangleSvg(8193, 10);
    IconAtlasRasterizer rasterizer;
    // The second icon's vector is a temporary that is gone after this statement, so the rasterizer
    // must own those bytes by the time rasterize runs. The first is passed as a pointer into
    // `small`, which outlives the call.
    rasterizer.setTarget(&font)
        .addIcon(1, small.data(), small.size(), ARFontGlyphImage::PNG_BYTES)
        .addIcon(2, std::vector<uint8_t>(wide.begin(), wide.end()), ARFontGlyphImage::SVG_TEXT);
    // Set after the icons were added, so the test depends on rasterize reading the size from the
    // target font. At the earlier size of 64 the drawing would be scaled down instead of staying
    // 8193 wide.
    font.variants[0].metrics[0] = 0.0f; // native size: the SVG is 8193 wide
    EXPECT_FALSE(rasterizer.rasterize());
    EXPECT_EQ(font.variants[0].glyphs.size(), 3u);
    EXPECT_EQ(font.images[0].data, (std::vector<uint8_t>{1, 2, 3}));
    // Covers the small icon too: it would fit by itself, but one icon that cannot be placed fails
    // the whole run, and no icon may keep an index to a glyph that was not added.
    for (const auto& [code, icon] : rasterizer.icons()) {
        EXPECT_EQ(icon.glyphIndex, -1);
    }

    // No target, or a variant index past the variants or the images: nothing happens.
    IconAtlasRasterizer none;
    EXPECT_FALSE(none.rasterize());
    ArteryFont noImage = targetFont(64.0f);
    noImage.images.clear();
    EXPECT_FALSE(IconAtlasRasterizer().setTarget(&noImage).rasterize());
    EXPECT_FALSE(IconAtlasRasterizer().setTarget(&font).setVariantIndex(1).rasterize());
    EXPECT_FALSE(IconAtlasRasterizer().setTarget(&font).setVariantIndex(-1).rasterize());
}

TEST(IconAtlasRasterizer, ConversionsCallbackAndPremultiply) {
    // A drawing twice as wide as high becomes 128 x 64 in both modes; colour mode hands the callback a white
    // mask; premultiplied, a half-transparent white pixel is stored as (128, 128, 128, 128).
    const std::string svg = rectangleSvg(32, 16);
    for (bool distanceField : {false, true}) {
        SCOPED_TRACE(distanceField ? "distance field" : "colour");
        ArteryFont font = targetFont(128.0f);
        IconAtlasRasterizer rasterizer;
        std::map<int32_t, std::pair<uint32_t, uint32_t>> sizes;
        bool white = true;
        // Only colour mode premultiplies, so the distance field's colour bytes must reach the page
        // unchanged by the alpha set in the callback.
        rasterizer.setTarget(&font).setDistanceField(distanceField).setPremultiply(!distanceField);
        rasterizer.setGlyphCallback([&](ARFontGlyphImage& icon) {
            sizes[icon.code] = {icon.width, icon.height};
            EXPECT_EQ(icon.bytesPerPixel, 4u);
            EXPECT_EQ(icon.size, size_t(icon.width) * icon.height * 4);
            for (size_t i = 0; i < icon.size; i += 4) {
                white = white && icon.pixels[i] == 255 && icon.pixels[i + 1] == 255 && icon.pixels[i + 2] == 255;
                // Edits the rasterizer's pixels in place. Finding 128 on the page below shows that
                // the callback runs before premultiplying and packing: 255 * 128 / 255 = 128.
                icon.pixels[i + 3] = 128;
            }
        });
        rasterizer.addIcon(7, svg.data(), svg.size(), ARFontGlyphImage::SVG_TEXT);
        ASSERT_TRUE(rasterizer.rasterize());
        // The longer side is scaled to the icon size: 32 x 16 times 4 is 128 x 64. That makes the
        // plane height 64 / 128 = 0.5.
        EXPECT_EQ(sizes[7], std::make_pair(128u, 64u));
        const ArteryFont::Glyph& g = font.variants[0].glyphs.at(0);
        EXPECT_EQ(g.planeRight, 1.0f);
        EXPECT_EQ(g.planeTop, 0.5f);
        int w = 0, h = 0;
        const std::vector<uint8_t> page = pageOf(font, 0, w, h);
        // Column 64, 32 rows up from the bottom, is the centre of the 128 x 64 drawing, which as
        // the only icon is expected in the bottom left corner.
        const uint8_t* p = &page[(size_t(h - 1 - 32) * size_t(w) + 64) * 4];
        if (distanceField) {
            // The middle of the rectangle lies 32 pixels inside (beyond the range): the field is full inside.
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[3], 128) << "the callback's alpha";
        } else {
            EXPECT_TRUE(white);
            EXPECT_EQ(p[0], 128);
            EXPECT_EQ(p[1], 128);
            EXPECT_EQ(p[2], 128);
            EXPECT_EQ(p[3], 128);
        }
        EXPECT_EQ(rasterizer.icons().at(7).pixels, nullptr) << "placed pixels are freed";
    }
}

TEST(IconAtlasRasterizer, AddingACodeAgainKeepsTheSecondSource) {
    ArteryFont font = targetFont(32.0f);
    const std::vector<uint8_t> red = pngOf(32, 32, 255, 0, 0, 255), blue = pngOf(32, 32, 0, 0, 255, 255);
    const std::string missing = "/nonexistent/icon.png";
    IconAtlasRasterizer rasterizer;
    rasterizer.setTarget(&font)
        .addIcon(5, red.data(), red.size(), ARFontGlyphImage::PNG_BYTES)
        .addIcon(5, blue.data(), blue.size(), ARFontGlyphImage::PNG_BYTES)
        .addIconFile(6, missing)                                                 // cannot be opened: left out
        .addIcon(8, "not a png", 9, ARFontGlyphImage::PNG_BYTES)                  // does not decode: left out
        .addIcon(9, "<svg/>", 6, ARFontGlyphImage::SVG_TEXT);                     // no size: left out
    // Sources that cannot be read or decoded are dropped without failing the run, unlike an icon
    // too large for a page.
    ASSERT_TRUE(rasterizer.rasterize());
    ASSERT_EQ(font.variants[0].glyphs.size(), 1u);
    EXPECT_EQ(font.variants[0].glyphs[0].codePoint, 5u);
    int w = 0, h = 0;
    const std::vector<uint8_t> page = pageOf(font, 0, w, h);
    // The only icon starts in the bottom left corner, so the first pixel of the last PNG row
    // belongs to it; byte 2 is its blue channel.
    EXPECT_EQ(page[size_t(h - 1) * size_t(w) * 4 + 2], 255) << "blue";
    EXPECT_EQ(page[size_t(h - 1) * size_t(w) * 4], 0);
    // A dropped icon keeps its entry in icons(), and only the index of -1 shows that it has no
    // glyph.
    EXPECT_EQ(rasterizer.icons().at(6).glyphIndex, -1);
}

// The upper-case `.SVG` must be recognised as a drawing, while `.img`, which names no image
// format, must still be read as a PNG.
TEST(IconAtlasRasterizer, IconFilesByTheirExtensionAndNegativeCodes) {
    ScratchFolder scratch;
    const std::string svg = rectangleSvg(16, 16);
    std::ofstream(scratch / "a.SVG") << svg;
    const std::vector<uint8_t> png = pngOf(16, 16, 1, 2, 3, 255);
    std::ofstream(scratch / "b.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ArteryFont font = targetFont(16.0f);
    IconAtlasRasterizer rasterizer;
    rasterizer.setTarget(&font)
        .addIconFile(-450500, (scratch / "a.SVG").string())
        .addIconFile(2, (scratch / "b.img").string());
    ASSERT_TRUE(rasterizer.rasterize());
    ASSERT_EQ(font.variants[0].glyphs.size(), 2u);
    std::map<int32_t, const ArteryFont::Glyph*> glyphs;
    for (const ArteryFont::Glyph& g : font.variants[0].glyphs) {
        // The cast turns the stored code point back into the signed code: the 32-bit value
        // 4294516796 is -450500 again. The pointers hold because the glyph vector is not changed
        // afterwards.
        glyphs[int32_t(g.codePoint)] = &g;
    }
    ASSERT_TRUE(glyphs.count(-450500));
    int w = 0, h = 0;
    const std::vector<uint8_t> page = pageOf(font, 0, w, h);
    const ArteryFont::Glyph& pngGlyph = *glyphs.at(2);
    const uint8_t* p = &page[(size_t(h - 1 - int(pngGlyph.imageTop)) * size_t(w) + size_t(pngGlyph.imageLeft)) * 4];
    // Red 1 and blue 3 differ, so swapped channels would show.
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
}

// The built-in atlas's icons against rsvg-convert: colour mode is rsvg's alpha at 1.1 times about the centre,
// and the distance field cut at 0.5 reproduces rsvg's plain mask.
TEST(IconAtlasRasterizer, AdwaitaIconsMatchRsvgConvert) {
    const std::vector<AtlasIcon> icons = builtInIcons();
    if (icons.empty() || !haveProgram("rsvg-convert")) {
        GTEST_SKIP() << "needs adwaita-icon-theme and rsvg-convert (librsvg2-bin)";
    }
    ScratchFolder scratch;
    constexpr int size = 128;
    // Every fourth icon of the 140 keeps the test short and still covers each section of the atlas.
    std::vector<AtlasIcon> picked;
    // Takes indices 0, 4, and so on up to 136, which is 35 of 140 icons.
    for (size_t i = 0; i < icons.size(); i += 4) {
        picked.push_back(icons[i]);
    }
    std::vector<std::vector<uint8_t>> sources;
    for (const AtlasIcon& icon : picked) {
        sources.push_back(readBytes(icon.path));
    }
    for (bool distanceField : {false, true}) {
        ArteryFont font = targetFont(float(size));
        IconAtlasRasterizer rasterizer;
        std::map<int32_t, std::vector<uint8_t>> drawn;
        rasterizer.setTarget(&font).setDistanceField(distanceField).setGlyphCallback([&](ARFontGlyphImage& icon) {
            // Copied here because the rasterizer frees an icon's pixels once they are placed on
            // the page.
            drawn[icon.code].assign(icon.pixels, icon.pixels + icon.size);
        });
        for (size_t i = 0; i < picked.size(); ++i) {
            rasterizer.addIcon(picked[i].code, sources[i].data(), sources[i].size(), ARFontGlyphImage::SVG_TEXT);
        }
        ASSERT_TRUE(rasterizer.rasterize());
        ASSERT_EQ(drawn.size(), picked.size());
        for (const AtlasIcon& icon : picked) {
            SCOPED_TRACE(icon.name + (distanceField ? " (distance field)" : " (colour)"));
            int w = 0, h = 0;
            // At 1.1 the reference is drawn 140.8 pixels wide with its left edge at -6.4, so the
            // page crops it equally on both sides. The distance field is not enlarged and is
            // compared at 1.0.
            const std::vector<uint8_t> reference =
                rsvgConvert(icon.path, size, size, distanceField ? 1.0 : 1.1, scratch.path(), w, h);
            ASSERT_EQ(w, size);
            ASSERT_EQ(h, size);
            const std::vector<uint8_t>& ours = drawn[icon.code];
            ASSERT_EQ(ours.size(), reference.size());
            if (distanceField) {
                // At least 98 of every 100 pixels inside either mask must be inside both; this
                // allows for small differences along the edges.
                EXPECT_GE(alphaIoU(ours, reference), 0.98);
                continue;
            }
            int worst = 0;
            for (size_t i = 0; i < ours.size(); i += 4) {
                // Only alpha is compared, since colour mode delivers a white mask whatever colour
                // rsvg-convert draws in. Taking the largest difference, not a mean, lets one bad
                // pixel fail the icon.
                worst = std::max(worst, std::abs(int(ours[i + 3]) - int(reference[i + 3])));
            }
            EXPECT_LE(worst, 1) << "largest alpha difference";
        }
    }
}
