#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tulm {

class Font;

// The text vertex of the draw lists' text buffers (52 bytes): the glyph corner's offset from the anchor in pixels,
// the atlas coordinate (zero for mesh glyphs), the text colour, the anchor position, the text size, the outline and
// shadow colours and four bytes: outline width, shadow width, opacity and text mode.
struct TextVertex {
    float offset[3];
    float uv[2];
    uint32_t color;
    float anchor[3];
    float size;
    uint32_t outlineColor;
    uint32_t shadowColor;
    uint8_t outlineWidth;
    uint8_t shadowWidth;
    uint8_t opacity;
    uint8_t mode;
};
static_assert(sizeof(TextVertex) == 52);

// Box of a laid-out text in pixels relative to its anchor, y up: centre, half extents (z and depth 0).
struct TextBounds {
    double centerX = 0, centerY = 0, centerZ = 0;
    double halfWidth = 0, halfHeight = 0, halfDepth = 0;
};

// Lays UTF-8 text out in pixels: glyph quads (or glyph meshes) at the running pen position, lines aligned,
// the whole text shifted so that the chosen point of its box lies on the anchor. Used by the draw lists' text and
// by anything else that places glyphs itself. Any thread for a font nobody changes meanwhile.
class TextLayout {
public:
    // 0 left, 1 centre, 2 right; vertical 1 centre, 2 bottom inside the box; anchor 0..8: top-left, top-centre,
    // top-right, middle-left, centre, middle-right, bottom-left, bottom-centre, bottom-right.
    struct Params {
        int horizontalAlignment = 1;
        int verticalAlignment = 1;
        int anchor = 4;
        float sizePixels = 12.0f;
        float lineSpacing = 0.0f;   // extra, as a fraction of the line height
        float letterSpacing = 0.0f; // in fifths of the font's size
        float box[2] = {0.0f, 0.0f};
    };

    // The style slots a text reads, with the colours already packed (premultiplied linear RGBA8 words) and the
    // widths already encoded as bytes.
    struct Style {
        float size = 12.0f;         // slot 13
        uint32_t color = 0xFFFFFFFFu; // slot 14
        float letterSpacing = 0.0f; // slot 15
        float lineSpacing = 0.0f;   // slot 16
        int anchor = 4;             // slot 17
        int horizontalAlignment = 1; // slot 18
        int verticalAlignment = 1;  // slot 19
        uint8_t outlineWidth = 0;   // slot 20
        uint32_t outlineColor = 0xFF000000u; // slot 21
        uint8_t shadowWidth = 0;    // slot 22
        uint32_t shadowColor = 0x40000000u; // slot 23
        float pixelScale = 1.0f;    // slot 24
    };

    struct Line {
        uint64_t firstVertex; // relative to the text's first vertex
        uint64_t endVertex;
        float width;
    };

    struct Counts {
        uint64_t vertices = 0;
        uint64_t indices = 0;
    };

    // Where a layout writes: growable vertex and index storage, so that a draw list's buffers take the glyphs
    // without a copy. Pointers handed out stay valid until the next append.
    class Output {
    public:
        virtual ~Output() = default;
        virtual uint64_t vertexCount() const = 0;
        virtual uint64_t indexCount() const = 0;
        // Room for this many entries in all: appends up to them do not move the storage.
        virtual void reserve(uint64_t vertices, uint64_t indices) = 0;
        // `n` more zeroed vertices, respectively `n` more indices, at the end.
        virtual TextVertex* appendVertices(uint64_t n) = 0;
        virtual uint32_t* appendIndices(uint64_t n) = 0;
        // Vertex `index` of the whole storage.
        virtual TextVertex& vertex(uint64_t index) = 0;
    };

    // Appends the glyphs of [text, end) (end null: up to the first NUL) to `vertices` and `indices` (indices into
    // `vertices` as a whole) and returns how many it appended. Only words 0-4 of each vertex are written; the rest
    // are zero. A line feed starts a new line, a carriage return is ignored, a decoded code point 0 ends the text.
    static Counts layout(const Font& font, std::vector<TextVertex>& vertices, std::vector<uint32_t>& indices,
                         const Params& params, const char* text, const char* end, TextBounds* bounds,
                         std::vector<Line>* lines = nullptr);
    static Counts layout(const Font& font, Output& output, const Params& params, const char* text, const char* end,
                         TextBounds* bounds, std::vector<Line>* lines = nullptr);

    // A text as the draw list draws it: layout with the style's slots (sizes and spacings times the pixel scale),
    // then the style words, the anchor and the text mode byte in every vertex appended.
    static Counts layoutStyled(const Font& font, std::vector<TextVertex>& vertices, std::vector<uint32_t>& indices,
                               const Style& style, float textMode, const double anchor[3], const char* text,
                               size_t length, TextBounds* bounds);
    static Counts layoutStyled(const Font& font, Output& output, const Style& style, float textMode,
                               const double anchor[3], const char* text, size_t length, TextBounds* bounds);

    // round(clamp(mode × 0.125, 0, 1) × 255).
    static uint8_t modeByte(float textMode);
};

} // namespace Tulm
