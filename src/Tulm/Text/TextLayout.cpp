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
    size_t capacity = 4;
    while (capacity < needed) {
        capacity *= 2;
    }
    v.reserve(capacity);
}

} // namespace

uint8_t TextLayout::modeByte(float textMode) {
    return uint8_t(std::lround(std::clamp(textMode * 0.125f, 0.0f, 1.0f) * 255.0f));
}

TextLayout::Counts TextLayout::layout(const Font& font, std::vector<TextVertex>& vertices,
                                      std::vector<uint32_t>& indices, const Params& params, const char* text,
                                      const char* end, TextBounds* bounds, std::vector<Line>* linesOut) {
    const size_t V0 = vertices.size();
    const size_t I0 = indices.size();
    Counts counts;
    if (!text) {
        return counts;
    }
    const size_t length = end ? size_t(end - text) : std::char_traits<char>::length(text);
    if (!end) {
        end = text + length;
    }
    if (font.isAtlasFont()) {
        // Four vertices and six indices per byte at most: reserved once, so glyphs go in without growth checks.
        reserveGrowing(vertices, V0 + 4 * length);
        reserveGrowing(indices, I0 + 6 * length);
    }

    const Font::Metrics& m = font.getMetrics();
    const float F = m.size > 0.0f ? m.size : 1.0f;
    const float t = std::round(F * 0.2f);
    const float k = params.sizePixels / F;
    const float ascent = m.ascender * k;
    const float L = k * (1.0f + params.lineSpacing) * m.lineHeight;
    float x = 0.0f;
    float y = -ascent;
    std::vector<Line> localLines;
    std::vector<Line>& lines = linesOut ? *linesOut : localLines;
    lines.clear();
    lines.push_back({0, 0, 0.0f});
    uint64_t v = 0; // relative to V0

    const auto appendVertex = [&](float px, float py, float u, float vv) {
        TextVertex vertex{};
        vertex.offset[0] = px;
        vertex.offset[1] = py;
        vertex.uv[0] = u;
        vertex.uv[1] = vv;
        vertices.push_back(vertex);
    };

    const char* p = text;
    while (p < end) {
        uint32_t c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            ++p;
        } else {
            const uint32_t taken = Impl::decodeUtf8(c, p, end);
            p += taken;
        }
        if (c == 0) {
            break;
        }
        if (c == 10) {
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
        if (!glyph) {
            advance = t * (1.0f + params.letterSpacing);
        } else if (c == 9 || c == 32) {
            advance = glyph->advance + t * params.letterSpacing;
        } else if (glyph->isMesh()) {
            const uint64_t base = V0 + v;
            for (uint64_t i = 0; i < glyph->vertexCount(); ++i) {
                float gx = 0, gy = 0;
                glyph->getVertex(i, gx, gy);
                appendVertex(gx * k + x, gy * k + y, 0.0f, 0.0f);
            }
            for (uint64_t i = 0; i < glyph->indexCount(); ++i) {
                uint32_t index = 0;
                glyph->getIndex(i, index);
                indices.push_back(uint32_t(base + index));
            }
            v += glyph->vertexCount();
            advance = glyph->advance + t * params.letterSpacing;
            lines.back().endVertex = v;
        } else {
            const Font::Glyph::Quad& q = glyph->quad;
            const uint32_t base = uint32_t(V0 + v);
            appendVertex(q.x0 * k + x, q.y0 * k + y, q.u0, q.v0);
            appendVertex(q.x1 * k + x, q.y0 * k + y, q.u1, q.v0);
            appendVertex(q.x0 * k + x, q.y1 * k + y, q.u0, q.v1);
            appendVertex(q.x1 * k + x, q.y1 * k + y, q.u1, q.v1);
            for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) {
                indices.push_back(base + i);
            }
            v += 4;
            advance = glyph->advance + t * params.letterSpacing;
            lines.back().endVertex = v;
        }
        x += k * advance;
    }
    lines.back().endVertex = v;
    lines.back().width = x;

    float H = 0.0f;
    for (const Line& line : lines) {
        H = std::max(H, line.width);
    }
    const float h = H / 2.0f;
    const float T = float(lines.size() - 1) * L + ascent - m.descender * k;
    const float D = T / 2.0f;
    const float bw = params.box[0];
    const float bh = params.box[1];

    for (const Line& line : lines) {
        float dx = 0.0f;
        const float full = bw > 0.0f ? (bw - H) + (H - line.width) : H - line.width;
        if (params.horizontalAlignment == 2) {
            dx = full;
        } else if (params.horizontalAlignment == 1) {
            dx = full / 2.0f;
        }
        if (dx != 0.0f) {
            for (uint64_t i = line.firstVertex; i < line.endVertex; ++i) {
                vertices[V0 + i].offset[0] += dx;
            }
        }
    }
    const float G = bh > 0.0f ? bh - T : 0.0f;
    float dy = 0.0f;
    if (params.verticalAlignment == 1) {
        dy = G / 2.0f;
    } else if (params.verticalAlignment == 2) {
        dy = G;
    }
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
        for (size_t i = V0; i < vertices.size(); ++i) {
            vertices[i].offset[0] += sx;
            vertices[i].offset[1] += sy - dy;
        }
    }
    if (bounds) {
        bounds->centerX = double(h + sx);
        bounds->centerY = double(-D - dy + sy);
        bounds->centerZ = 0.0;
        bounds->halfWidth = double(h);
        bounds->halfHeight = double(D);
        bounds->halfDepth = 0.0;
    }
    counts.vertices = vertices.size() - V0;
    counts.indices = indices.size() - I0;
    return counts;
}

TextLayout::Counts TextLayout::layoutStyled(const Font& font, std::vector<TextVertex>& vertices,
                                            std::vector<uint32_t>& indices, const Style& style, float textMode,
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
    const size_t first = vertices.size();
    const Counts counts = layout(font, vertices, indices, params, text, text + length, bounds);
    const uint8_t mode = modeByte(textMode);
    for (size_t i = first; i < vertices.size(); ++i) {
        TextVertex& vertex = vertices[i];
        vertex.color = style.color;
        vertex.anchor[0] = float(anchor[0]);
        vertex.anchor[1] = float(anchor[1]);
        vertex.anchor[2] = float(anchor[2]);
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
