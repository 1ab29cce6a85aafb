#pragma once

#include "Tulm/Text/FontFaceFreetype.h"

namespace Tulm {

// The FreeType face that rasterises every requested glyph into 8-bit coverage and packs them into one atlas page,
// or two pages of equal size when an outline width is set (page 1 a stroked outline of each glyph, page 0 its fill
// centred at the same place). Lives from font creation to preparation.
class FontFaceFreetypeAtlas : public FontFaceFreetype {
public:
    bool init(Font::Metrics& metrics, Font::Options& options, uint32_t extraFlags) override;
    void buildAtlas(Font::GlyphTable& glyphs, Font::KerningTable& kerning, std::vector<Page>& pages) override;
    bool isAtlas() const override { return true; }

    struct AtlasSize {
        int width;
        int height;
    };
    // The sizes tried, in order, up to 4096 × 4096.
    static const std::vector<AtlasSize>& atlasSizes();
};

} // namespace Tulm
