/*
 * Turns text into glyph vertices and indices in two passes. The first walks the code points with a
 * pen and appends glyphs from the left edge, noting where each line's vertices begin and end and
 * how wide it is. The second moves those vertices for alignment and anchor, because the shifts
 * depend on the widest line and the line count. The overloads taking plain vectors wrap them in an
 * adapter and forward to the ones writing through an Output, and the styled layout runs the plain
 * one, then fills in the remaining vertex fields.
 */
#include "Tulm/Text/TextLayout.h"

#include "Tulm/Text/Font.h"
#include "Tulm/Text/Utf8.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

namespace {

// Growable arrays grow to the next power of two (at least 4) and never shrink: reserving the exact need at every
// text would copy the whole array each time.
template <typename T> void reserveGrowing(std::vector<T>& v, size_t needed) {
    if (v.capacity() >= needed) {
        return;
    }
    // A need of 100 entries reserves 128.
    size_t capacity = 4;
    while (capacity < needed) {
        capacity *= 2;
    }
    v.reserve(capacity);
}

} // namespace

uint8_t TextLayout::modeByte(float textMode) {
    // Mode 1 gives 31.875, stored as 32; mode 4 gives 127.5, which rounds away from zero to 128;
    // modes from 8 up all give 255.
    return uint8_t(std::lround(std::clamp(textMode * 0.125f, 0.0f, 1.0f) * 255.0f));
}

namespace {

// The plain arrays of callers that keep their own text vertices.
class VectorOutput : public TextLayout::Output {
public:
    VectorOutput(std::vector<TextVertex>& vertices, std::vector<uint32_t>& indices)
        : vertices(vertices), indices(indices) {}
    uint64_t vertexCount() const override { return vertices.size(); }
    uint64_t indexCount() const override { return indices.size(); }
    void reserve(uint64_t v, uint64_t i) override {
        reserveGrowing(vertices, size_t(v));
        reserveGrowing(indices, size_t(i));
    }
    TextVertex* appendVertices(uint64_t n) override {
        const size_t at = vertices.size();
        // Growing this way zeroes the new vertices, and the layout relies on it: it never writes
        // the third offset, nor the atlas coordinate of a mesh glyph.
        vertices.resize(at + size_t(n));
        return vertices.data() + at;
    }
    uint32_t* appendIndices(uint64_t n) override {
        const size_t at = indices.size();
        indices.resize(at + size_t(n));
        return indices.data() + at;
    }
    TextVertex& vertex(uint64_t index) override { return vertices[size_t(index)]; }

private:
    std::vector<TextVertex>& vertices;
    std::vector<uint32_t>& indices;
};

} // namespace

TextLayout::Counts TextLayout::layout(const Font& font, std::vector<TextVertex>& vertices,
                                      std::vector<uint32_t>& indices, const Params& params, const char* text,
                                      const char* end, TextBounds* bounds, std::vector<Line>* linesOut) {
    VectorOutput output(vertices, indices);
    return layout(font, output, params, text, end, bounds, linesOut);
}

TextLayout::Counts TextLayout::layout(const Font& font, Output& out, const Params& params, const char* text,
                                      const char* end, TextBounds* bounds, std::vector<Line>* linesOut) {
    // The storage may already hold other texts. Line ranges count from V0, while the indices
    // written below count from the start of the storage.
    const uint64_t V0 = out.vertexCount();
    const uint64_t I0 = out.indexCount();
    Counts counts;
    // Null text returns before `bounds` and `linesOut` are touched, so they keep their old
    // contents.
    if (!text) {
        return counts;
    }
    const size_t length = end ? size_t(end - text) : std::char_traits<char>::length(text);
    if (!end) {
        end = text + length;
    }
    if (font.isAtlasFont()) {
        // Four vertices and six indices per byte at most: reserved once, so glyphs go in without growth checks.
        out.reserve(V0 + 4 * length, I0 + 6 * length);
    }

    const Font::Metrics& m = font.getMetrics();
    // A font size of zero or less becomes 1, which keeps the division for k finite.
    const float F = m.size > 0.0f ? m.size : 1.0f;
    // The unit of letter spacing and the advance of a missing glyph, in font units. Size 32 gives
    // 6.4, rounded to 6; drawn at 16 pixels, k is 0.5 and a missing glyph moves the pen 3 pixels.
    const float t = std::round(F * 0.2f);
    const float k = params.sizePixels / F;
    const float ascent = m.ascender * k;
    const float L = k * (1.0f + params.lineSpacing) * m.lineHeight;
    float x = 0.0f;
    // y points up and the first baseline lies one ascent below zero, so the top of the text is at
    // 0 and later lines go further negative.
    float y = -ascent;
    // Kept from call to call, so that steady drawing does not allocate.
    thread_local std::vector<Line> scratchLines;
    std::vector<Line>& lines = linesOut ? *linesOut : scratchLines;
    lines.clear();
    // One line exists from the start, so lines.back() is valid throughout and an empty text still
    // measures one line high.
    lines.push_back({0, 0, 0.0f});
    uint64_t v = 0; // relative to V0

    const char* p = text;
    while (p < end) {
        uint32_t c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            ++p;
        } else {
            const uint32_t taken = Impl::decodeUtf8(c, p, end);
            p += taken;
        }
        // Also catches a byte that starts no sequence: the decoder then took 0 bytes, and going on
        // would read the same byte forever.
        if (c == 0) {
            break;
        }
        if (c == 10) {
            // The end is exclusive and the next line starts at the same vertex, so an empty line
            // is an empty range. The width is the pen position, trailing spaces and letter spacing
            // included.
            lines.back().endVertex = v;
            lines.back().width = x;
            lines.push_back({v, v, 0.0f});
            y -= L;
            x = 0.0f;
            continue;
        }
        if (c == 13) {
            continue;
        }
        const Font::Glyph* glyph = font.findGlyph(c);
        float advance = 0.0f;
        // A missing glyph leaves a gap without vertices.
        if (!glyph) {
            advance = t * (1.0f + params.letterSpacing);
        } else if (c == 9 || c == 32) {
            advance = glyph->advance + t * params.letterSpacing;
        } else if (glyph->isMesh()) {
            const uint64_t base = V0 + v;
            // Filled before the indices are appended, because the pointer holds only until the
            // next append.
            TextVertex* vertices = out.appendVertices(glyph->vertexCount());
            for (uint64_t i = 0; i < glyph->vertexCount(); ++i) {
                float gx = 0, gy = 0;
                glyph->getVertex(i, gx, gy);
                vertices[i].offset[0] = gx * k + x;
                vertices[i].offset[1] = gy * k + y;
            }
            uint32_t* indices = out.appendIndices(glyph->indexCount());
            for (uint64_t i = 0; i < glyph->indexCount(); ++i) {
                uint32_t index = 0;
                glyph->getIndex(i, index);
                indices[i] = uint32_t(base + index);
            }
            v += glyph->vertexCount();
            advance = glyph->advance + t * params.letterSpacing;
            lines.back().endVertex = v;
        } else {
            const Font::Glyph::Quad& q = glyph->quad;
            const uint32_t base = uint32_t(V0 + v);
            TextVertex* vertices = out.appendVertices(4);
            // Corners go along the y0 edge, then the y1 edge. The two triangles share the edge
            // between corners 1 and 2 and wind the same way; with base 8 the indices are 8, 9, 10,
            // 10, 9, 11.
            const float corners[4][4] = {{q.x0, q.y0, q.u0, q.v0},
                                         {q.x1, q.y0, q.u1, q.v0},
                                         {q.x0, q.y1, q.u0, q.v1},
                                         {q.x1, q.y1, q.u1, q.v1}};
            for (int i = 0; i < 4; ++i) {
                vertices[i].offset[0] = corners[i][0] * k + x;
                vertices[i].offset[1] = corners[i][1] * k + y;
                vertices[i].uv[0] = corners[i][2];
                vertices[i].uv[1] = corners[i][3];
            }
            uint32_t* indices = out.appendIndices(6);
            const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
            for (int i = 0; i < 6; ++i) {
                indices[i] = base + quad[i];
            }
            v += 4;
            advance = glyph->advance + t * params.letterSpacing;
            lines.back().endVertex = v;
        }
        // Advances are in font units until here, letter spacing included.
        x += k * advance;
    }
    // The last line has no line feed to close it; without this its width would stay 0 and its
    // alignment would be wrong.
    lines.back().endVertex = v;
    lines.back().width = x;

    float H = 0.0f;
    for (const Line& line : lines) {
        H = std::max(H, line.width);
    }
    const float h = H / 2.0f;
    // The descender is subtracted, so a negative one adds height: three lines with L 20, ascent 12
    // and a scaled descender of -4 give 40 + 12 + 4 = 56.
    const float T = float(lines.size() - 1) * L + ascent - m.descender * k;
    const float D = T / 2.0f;
    const float bw = params.box[0];
    const float bh = params.box[1];

    for (const Line& line : lines) {
        float dx = 0.0f;
        // The free space beside this line: the box width less the line's width, or the widest line
        // less this one when there is no box width. A line of 80 in a box of 200 has 120 free, so
        // it moves 120 when right-aligned and 60 when centred.
        const float full = bw > 0.0f ? (bw - H) + (H - line.width) : H - line.width;
        if (params.horizontalAlignment == 2) {
            dx = full;
        } else if (params.horizontalAlignment == 1) {
            dx = full / 2.0f;
        }
        if (dx != 0.0f) {
            for (uint64_t i = line.firstVertex; i < line.endVertex; ++i) {
                out.vertex(V0 + i).offset[0] += dx;
            }
        }
    }
    // Without a box height there is no free height, and vertical alignment changes nothing.
    const float G = bh > 0.0f ? bh - T : 0.0f;
    float dy = 0.0f;
    if (params.verticalAlignment == 1) {
        dy = G / 2.0f;
    } else if (params.verticalAlignment == 2) {
        dy = G;
    }
    // Without a box the text spans x from 0 to H and y from 0 to -T here, so anchor 0 needs no
    // shift. For H 100 and T 40, anchor 4 moves it by -50 and +20.
    float sx = 0.0f;
    float sy = 0.0f;
    switch (params.anchor) {
    case 1: sx = -h; break;
    case 2: sx = -H; break;
    case 3: sy = D; break;
    case 4: sx = -h; sy = D; break;
    case 5: sx = -H; sy = D; break;
    case 6: sy = T; break;
    case 7: sx = -h; sy = T; break;
    case 8: sx = -H; sy = T; break;
    default: break;
    }
    if (dy != 0.0f || sx != 0.0f || sy != 0.0f) {
        for (uint64_t i = V0; i < V0 + v; ++i) {
            TextVertex& vertex = out.vertex(i);
            vertex.offset[0] += sx;
            // dy is a distance downwards, hence subtracted.
            vertex.offset[1] += sy - dy;
        }
    }
    if (bounds) {
        // The centre takes the same anchor shift as the vertices: with anchor 4 and no box it
        // comes out as (0, 0).
        bounds->centerX = double(h + sx);
        bounds->centerY = double(-D - dy + sy);
        bounds->centerZ = 0.0;
        bounds->halfWidth = double(h);
        bounds->halfHeight = double(D);
        bounds->halfDepth = 0.0;
    }
    counts.vertices = out.vertexCount() - V0;
    counts.indices = out.indexCount() - I0;
    return counts;
}

TextLayout::Counts TextLayout::layoutStyled(const Font& font, std::vector<TextVertex>& vertices,
                                            std::vector<uint32_t>& indices, const Style& style, float textMode,
                                            const double anchor[3], const char* text, size_t length,
                                            TextBounds* bounds) {
    VectorOutput output(vertices, indices);
    return layoutStyled(font, output, style, textMode, anchor, text, length, bounds);
}

TextLayout::Counts TextLayout::layoutStyled(const Font& font, Output& out, const Style& style, float textMode,
                                            const double anchor[3], const char* text, size_t length,
                                            TextBounds* bounds) {
    if (!text || length == 0) {
        return {};
    }
    const float s = style.pixelScale;
    Params params;
    params.horizontalAlignment = style.horizontalAlignment;
    params.verticalAlignment = style.verticalAlignment;
    params.anchor = style.anchor;
    params.sizePixels = s * style.size;
    params.lineSpacing = s * style.lineSpacing;
    params.letterSpacing = s * style.letterSpacing;
    // Read before the layout appends, so that the loop below styles this text's vertices and
    // leaves earlier ones alone.
    const uint64_t first = out.vertexCount();
    const Counts counts = layout(font, out, params, text, text + length, bounds);
    const uint8_t mode = modeByte(textMode);
    for (uint64_t i = first; i < first + counts.vertices; ++i) {
        TextVertex& vertex = out.vertex(i);
        vertex.color = style.color;
        vertex.anchor[0] = float(anchor[0]);
        vertex.anchor[1] = float(anchor[1]);
        vertex.anchor[2] = float(anchor[2]);
        // The unscaled size, unlike the one the layout used, which includes the pixel scale.
        vertex.size = style.size;
        vertex.outlineColor = style.outlineColor;
        vertex.shadowColor = style.shadowColor;
        vertex.outlineWidth = style.outlineWidth;
        vertex.shadowWidth = style.shadowWidth;
        vertex.opacity = 255;
        vertex.mode = mode;
    }
    return counts;
}

} // namespace Tulm
