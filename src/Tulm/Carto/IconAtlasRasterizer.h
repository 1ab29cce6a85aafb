#pragma once

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tulm {

class ArteryFont;
struct IconProgress;

// One icon on its way into an atlas page: its source (an SVG text, PNG file bytes or a file path) until it is
// converted, then its RGBA8 pixels, rows top first. Owned bytes live in `storage` and `pixels` points at them;
// borrowed sources belong to the caller, who keeps them until the run is over.
struct ARFontGlyphImage {
    enum Kind : int32_t { FILE_PATH = 0, SVG_TEXT = 1, PNG_BYTES = 2, RGBA_PIXELS = 4 };

    int32_t code = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    uint8_t* pixels = nullptr;
    size_t size = 0;
    bool owned = false;
    int32_t kind = SVG_TEXT;
    std::string path;
    // The icon's glyph record in the target variant, -1 until it has one.
    int32_t glyphIndex = -1;
    std::vector<uint8_t> storage;

    ARFontGlyphImage() = default;
    ARFontGlyphImage(const ARFontGlyphImage& other);
    ARFontGlyphImage& operator=(const ARFontGlyphImage& other);
    ARFontGlyphImage(ARFontGlyphImage&& other) noexcept;
    ARFontGlyphImage& operator=(ARFontGlyphImage&& other) noexcept;
    ~ARFontGlyphImage() = default;

    // Takes `bytes` as the icon's own pixels or source.
    void own(std::vector<uint8_t> bytes);
    // Frees what the icon owns; `pixels` becomes null.
    void release();
};

// Turns a set of icons, each under an integer code, into one page of an artery font: every icon becomes an RGBA
// bitmap (an SVG as a white mask with its alpha, or as a signed distance field; a PNG as it is), an optional
// callback may redraw it, the bitmaps are packed edge to edge into the smallest page of a fixed ladder, each gets
// a glyph record in the target variant, and the page goes into the image of the same index as a PNG. One object
// serves one run.
//
// Icon size S and distance range come from the target variant's metrics 0 and 1. The page's first row is the
// bottom row of the PNG: glyph image bounds count rows from there, so a glyph's bottom lies below its top.
//
// An SVG whose distance field would cost more than an icon may (thousands of contours) is left out, and said in
// `refused` and the log.
//
// One thread; it draws through librsvg objects of its own (and distance fields that hold no state).
class IconAtlasRasterizer {
public:
    using GlyphCallback = std::function<void(ARFontGlyphImage&)>;

    // An icon left out for what its field would cost.
    struct Refusal {
        int32_t code = 0;
        std::string reason;
    };

    // Page sizes, tried in order.
    struct PageSize {
        uint32_t width, height;
    };
    static constexpr PageSize PAGE_SIZES[] = {{256, 256},   {512, 512},   {1024, 1024}, {1024, 2048}, {2048, 2048},
                                              {2048, 4096}, {4096, 4096}, {4096, 8192}, {8192, 8192}};
    // An SVG drawn in colour is enlarged by this about the bitmap's centre (the float nearest 1.1).
    static constexpr float COLOR_ENLARGEMENT = 1.1f;

    IconAtlasRasterizer();
    ~IconAtlasRasterizer();
    IconAtlasRasterizer(IconAtlasRasterizer&&) noexcept;
    IconAtlasRasterizer& operator=(IconAtlasRasterizer&&) noexcept;
    IconAtlasRasterizer(const IconAtlasRasterizer&) = delete;
    IconAtlasRasterizer& operator=(const IconAtlasRasterizer&) = delete;

    // The font that receives the page; not owned.
    IconAtlasRasterizer& setTarget(ArteryFont* font);
    // Both the variant that receives the glyphs and the image that receives the page.
    IconAtlasRasterizer& setVariantIndex(int32_t index);
    // SVG icons become distance fields rather than white masks.
    IconAtlasRasterizer& setDistanceField(bool on);
    // Colour channels are multiplied by alpha as icons are placed (after the callback).
    IconAtlasRasterizer& setPremultiply(bool on);
    IconAtlasRasterizer& setGlyphCallback(GlyphCallback callback);
    // Counts each icon converted into `done` (the caller sets `total`); a stop request leaves the icons not yet
    // converted out and fails the run. Not owned; null for none.
    IconAtlasRasterizer& setProgress(IconProgress* progress);

    // An icon whose source the caller keeps (kind SVG_TEXT or PNG_BYTES); a code already present is replaced.
    IconAtlasRasterizer& addIcon(int32_t code, const void* data, size_t size, int32_t kind);
    // The same with a source the rasterizer keeps.
    IconAtlasRasterizer& addIcon(int32_t code, std::vector<uint8_t> data, int32_t kind);
    // A file: "svg" (any case) names an SVG, anything else a PNG.
    IconAtlasRasterizer& addIconFile(int32_t code, const std::string& path);
    // A copy of a whole record (an RGBA_PIXELS one goes in as it is when its size matches its dimensions).
    IconAtlasRasterizer& addGlyphImage(const ARFontGlyphImage& image);

    // Converts, packs and stores the page; true when the page was built and stored. An icon that cannot be
    // converted, or costs too much, is left out. When the icons do not fit the largest page, or one is larger than
    // it, or the run is asked to stop, nothing is stored and the glyph records of this run are taken back out of
    // the variant: no glyph is left without its page.
    bool rasterize();

    const tsl::robin_map<int32_t, ARFontGlyphImage>& icons() const { return table; }
    // The icons the last run left out for their cost, in table order.
    const std::vector<Refusal>& refused() const { return refusals; }

private:
    ArteryFont* target = nullptr;
    int32_t variantIndex = 0;
    bool distanceField = false;
    bool premultiply = false;
    GlyphCallback glyphCallback;
    IconProgress* progress = nullptr;
    tsl::robin_map<int32_t, ARFontGlyphImage> table;
    std::vector<Refusal> refusals;
};

} // namespace Tulm
