/*
 * Turns a parsed artery-font atlas into font metrics, one texture page and glyph quads. init()
 * adopts or parses the font and keeps pointers to the caller's metrics and options, so the options
 * must outlive the face: both buildAtlas() and the destructor read them. buildAtlas() uses
 * options->variantIndex as the index of both the variant and its image, and stores glyph positions
 * in scaled plane units with texture coordinates as fractions of the image size.
 */
#include "Tulm/Text/FontFaceARFont.h"

#include "Tulm/Resource/PngRows.h"
#include "Tulm/Text/ArteryFont.h"

#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>

namespace Tulm {

// Clears each owned pointer and its flag in the shared options after freeing, so nothing reading
// the options afterwards sees a stale pointer.
FontFaceARFont::~FontFaceARFont() {
    if (!options) {
        return;
    }
    if (options->ownsData) {
        std::free(const_cast<void*>(options->data));
        options->data = nullptr;
        options->dataSize = 0;
        options->ownsData = false;
    }
    if (options->ownsArteryFont) {
        delete options->arteryFont;
        options->arteryFont = nullptr;
        options->ownsArteryFont = false;
    }
    font = nullptr;
}

bool FontFaceARFont::init(Font::Metrics& metricsOut, Font::Options& opts, uint32_t) {
    metrics = &metricsOut;
    options = &opts;
    // An adopted font leaves ownsArteryFont as the caller set it, so the destructor deletes it
    // only when the caller handed it over.
    if (opts.arteryFont) {
        font = opts.arteryFont;
    } else {
        auto parsed = std::make_unique<ArteryFont>();
        if (!parsed->parse(opts.data, opts.dataSize)) {
            font = nullptr;
            opts.arteryFont = nullptr;
            opts.ownsArteryFont = true;
            return false;
        }
        font = parsed.release();
        opts.arteryFont = font;
        opts.ownsArteryFont = true;
    }
    // Outside the caller limit the font keeps its defaults: there is no variant to take metrics from.
    if (opts.variantIndex >= font->variants.size()) {
        return false;
    }
    // The metrics array holds size, outline width, scale, ascender, descender and line height in
    // that order. The last three are multiplied by scale × size: size 32, scale 1 and ascender 0.9
    // give 28.8.
    const float* m = font->variants[opts.variantIndex].metrics;
    opts.size = metricsOut.size = m[0];
    opts.outlineWidth = metricsOut.outlineWidth = m[1];
    const float s = m[2] * m[0];
    metricsOut.ascender = m[3] * s;
    metricsOut.descender = m[4] * s;
    metricsOut.lineHeight = m[5] * s;
    return true;
}

void FontFaceARFont::buildAtlas(Font::GlyphTable& glyphs, Font::KerningTable&, std::vector<Page>& pages) {
    if (!font || !options) {
        return;
    }
    const uint32_t i = options->variantIndex;
    // The same index selects variant and image, so it must be within both lists; otherwise no page
    // is added and no glyph is written.
    if (i >= font->variants.size() || i >= font->images.size()) {
        return;
    }
    const ArteryFont::Image& image = font->images[i];

    Page page;
    page.atlasKind = ArteryFont::atlasKindOf(image.words[ArteryFont::Image::IMAGE_TYPE]);
    page.pixelRange = font->variants[i].metrics[1];
    int w = 0, h = 0, channels = 0;
    // A PNG the upload can read a band at a time stays encoded here; any other image is decoded whole.
    PngRows rows;
    // The page borrows the encoded bytes from the font's image, so the font must stay alive until
    // the page has been read.
    if (rows.open(image.data.data(), image.data.size())) {
        page.width = rows.width();
        page.height = rows.height();
        // Channel counts other than 1 and 4 are reported as 4, and byteSize follows the reported
        // count: a 100 × 50 image with 3 channels counts as 20000 bytes.
        page.channels = rows.channels() == 1 || rows.channels() == 4 ? rows.channels() : 4;
        page.byteSize = uint64_t(page.width) * uint64_t(page.height) * uint64_t(page.channels);
        page.encoded = image.data.data();
        page.encodedSize = image.data.size();
    }
    stbi_uc* decoded = nullptr;
    // stb takes the length as an int, hence the 2 GiB bound before the casts.
    if (!page.encoded && !image.data.empty() && image.data.size() < 0x80000000u &&
        stbi_info_from_memory(image.data.data(), int(image.data.size()), &w, &h, &channels)) {
        // Two- and three-channel images go up as RGBA: they are widened here, so the upload reads what it says.
        const int wanted = (channels == 2 || channels == 3) ? 4 : 0;
        decoded = stbi_load_from_memory(image.data.data(), int(image.data.size()), &w, &h, &channels, wanted);
        // stb reports the channel count of the file even when it was asked to convert, so the
        // count is replaced with that of the buffer.
        if (decoded && wanted) {
            channels = wanted;
        }
    }
    if (decoded) {
        page.width = w;
        page.height = h;
        page.channels = channels;
        page.byteSize = uint64_t(w) * uint64_t(h) * uint64_t(channels);
        // Pages are freed with C free: stb's buffer is copied once into one.
        page.pixels = static_cast<uint8_t*>(std::malloc(page.byteSize));
        if (page.pixels) {
            std::memcpy(page.pixels, decoded, page.byteSize);
        } else {
            page.width = page.height = 0;
            page.byteSize = 0;
        }
        stbi_image_free(decoded);
    }
    // The page is added even when decoding failed, with neither pixels nor encoded data set.
    pages.push_back(page);

    const float width = float(image.words[ArteryFont::Image::WIDTH]);
    const float height = float(image.words[ArteryFont::Image::HEIGHT]);
    const auto fill = [&](const ArteryFont::Variant& variant) {
        const float s = variant.metrics[0] * variant.metrics[2];
        for (const ArteryFont::Glyph& g : variant.glyphs) {
            // Glyphs on other images are skipped, as are those of zero plane width, which get
            // neither an advance nor a quad here.
            if (g.imageIndex != i || g.planeLeft == g.planeRight) {
                continue;
            }
            // An entry already in the table is reused, so when two variants hold the same code
            // point the later one overwrites its advance and quad.
            Font::Glyph& glyph = glyphs.try_emplace(g.codePoint, g.codePoint).first.value();
            glyph.advance = s * g.advanceX;
            glyph.setQuad(s * g.planeLeft, s * g.planeRight, s * g.planeBottom, s * g.planeTop,
                          width > 0 ? g.imageLeft / width : 0.0f, width > 0 ? g.imageRight / width : 0.0f,
                          height > 0 ? g.imageBottom / height : 0.0f, height > 0 ? g.imageTop / height : 0.0f);
        }
    };
    // Each variant is scaled by its own metrics, but the image test in fill still limits the
    // glyphs to those drawn from image i.
    if (options->allVariants) {
        for (const ArteryFont::Variant& variant : font->variants) {
            fill(variant);
        }
    } else {
        fill(font->variants[i]);
    }
}

} // namespace Tulm
