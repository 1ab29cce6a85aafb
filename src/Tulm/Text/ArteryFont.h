#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm {

// An artery-font file in memory: font variants (metrics and glyph records) and atlas images (PNG), as one binary
// container of 32-bit little-endian words with a whole-file checksum. `parse` reads it with every read bounded by
// the buffer; `write` produces exactly the layout `parse` accepts.
//
// Any thread; nothing is shared.
class ArteryFont {
public:
    static constexpr uint32_t MAGIC = 0x4d276a5c;
    static constexpr uint32_t FOOTER_MAGIC = 0x55ccb363;
    static constexpr uint32_t REAL_TYPE_FLOAT = 20;
    static constexpr uint32_t HEADER_SIZE = 112;
    static constexpr uint32_t VARIANT_HEADER_SIZE = 192;
    static constexpr uint32_t IMAGE_HEADER_SIZE = 64;
    static constexpr uint32_t FOOTER_SIZE = 32;

    // The 48-byte glyph record as stored.
    struct Glyph {
        uint32_t codePoint = 0;
        uint32_t imageIndex = 0;
        float planeLeft = 0, planeBottom = 0, planeRight = 0, planeTop = 0; // ems, y up
        float imageLeft = 0, imageBottom = 0, imageRight = 0, imageTop = 0; // atlas pixels
        float advanceX = 0;
        float advanceY = 0;
    };
    static_assert(sizeof(Glyph) == 48);

    struct KerningPair {
        uint32_t first = 0;
        uint32_t second = 0;
        float advanceX = 0;
        float advanceY = 0;
    };
    static_assert(sizeof(KerningPair) == 16);

    // Metrics used: 0 glyph size in atlas pixels per em, 1 distance range in atlas pixels, 2 em scale,
    // 3 ascender, 4 descender, 5 line height (ems).
    struct Variant {
        uint32_t words[6] = {};
        float metrics[32] = {};
        std::string name;
        std::string metadata;
        std::vector<Glyph> glyphs;
        std::vector<KerningPair> kerning;
    };

    // Image types: 1 colour, 2 coverage mask, 4 and 5 single-channel distance field, 6 multi-channel distance
    // field, 7 the same with a true distance in the fourth channel.
    struct Image {
        enum Word { FLAGS, ENCODING, WIDTH, HEIGHT, CHANNELS, PIXEL_FORMAT, IMAGE_TYPE, ROW_LENGTH, ORIENTATION,
                    CHILD_IMAGES, TEXTURE_FLAGS, WORD_COUNT };
        uint32_t words[WORD_COUNT] = {};
        std::string metadata;
        std::vector<uint8_t> data;
    };

    struct Appendix {
        std::string metadata;
        std::vector<uint8_t> data;
    };

    uint32_t metadataFormat = 0;
    std::string metadata;
    std::vector<Variant> variants;
    std::vector<Image> images;
    std::vector<Appendix> appendices;

    // Replaces this font's contents with the file in `data`; false (contents unspecified) when the tag, a magic
    // number, the real type, a section length, the total length or the checksum does not match, or when a read
    // would pass the end of the buffer.
    bool parse(const void* data, uint64_t size);
    // The file's bytes; empty when a count or length does not fit the format's 32-bit fields.
    std::vector<uint8_t> write() const;

    // The atlas kind (FontFace::AtlasKind) of an image type.
    static uint32_t atlasKindOf(uint32_t imageType);
};

} // namespace Tulm
