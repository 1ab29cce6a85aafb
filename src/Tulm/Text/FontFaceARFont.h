#pragma once

#include "Tulm/Text/FontFace.h"

namespace Tulm {

// The face of a pre-built artery-font atlas: it parses the file (or adopts a parsed one), takes a variant's
// metrics as the font's, and at preparation decodes the variant's image into one page and fills the glyph table
// from the glyph records.
class FontFaceARFont : public FontFace {
public:
    ~FontFaceARFont() override;

    bool init(Font::Metrics& metrics, Font::Options& options, uint32_t extraFlags) override;
    void buildAtlas(Font::GlyphTable& glyphs, Font::KerningTable& kerning, std::vector<Page>& pages) override;
    int kind() const override { return 2; }
    ArteryFont* arteryFont() const override { return font; }
    bool isAtlas() const override { return true; }

private:
    Font::Metrics* metrics = nullptr;
    Font::Options* options = nullptr;
    ArteryFont* font = nullptr;
};

} // namespace Tulm
