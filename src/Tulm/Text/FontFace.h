#pragma once

#include "Tulm/Text/Font.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm {

// A glyph source of a `Font`: it opens its data at `init` (writing the font's metrics), and fills the font's glyph
// table once, at preparation, either as atlas pages (`buildAtlas`) or as meshes (`buildMeshes`).
class FontFace {
public:
    // Atlas kinds of a page: what it holds and so which material draws it.
    enum AtlasKind : uint32_t {
        COVERAGE = 0,
        MSDF = 1,
        MTSDF = 2,
        COLOR = 3,
        SDF = 4,
        SDF_ALT = 5,
        UNSUPPORTED = 255,
    };

    // One atlas page: tightly packed rows, row 0 first; `pixels` is malloc'd and goes with the page to whoever
    // takes it (the texture upload frees it). A page without pixels may name the PNG image they are read from
    // instead (`encoded`, the face's own bytes, valid while the face is), for the upload to decode a band at a time:
    // a large page then never sits whole in memory beside its texture.
    struct Page {
        int32_t width = 0;
        int32_t height = 0;
        int32_t channels = 0;
        uint8_t* pixels = nullptr;
        uint64_t byteSize = 0;
        const uint8_t* encoded = nullptr;
        size_t encodedSize = 0;
        uint32_t atlasKind = COVERAGE;
        float pixelRange = 0.0f;
    };
    // Frees the pixels of every page and empties the list.
    static void freePages(std::vector<Page>& pages);

    virtual ~FontFace() = default;

    virtual bool init(Font::Metrics& metrics, Font::Options& options, uint32_t extraFlags) = 0;
    virtual void buildAtlas(Font::GlyphTable& glyphs, Font::KerningTable& kerning, std::vector<Page>& pages) {}
    virtual void buildMeshes(Font::GlyphTable& glyphs, Font::KerningTable& kerning) {}
    // 1 FreeType, 2 artery font.
    virtual int kind() const = 0;
    virtual ArteryFont* arteryFont() const { return nullptr; }
    virtual bool isAtlas() const = 0;

    // Kind 2: an artery face; kind 1: a FreeType atlas face when `atlas` is set, else a mesh face; else null.
    static std::unique_ptr<FontFace> create(int kind, bool atlas);
};

} // namespace Tulm
