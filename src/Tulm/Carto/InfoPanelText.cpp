// Panel text: UTF-8 into glyph quads or glyph meshes in metres, wrapped after 20 characters, aligned per line
// inside its box and moved beside the panel's image.
#include "Tulm/Carto/InfoPanel.h"

#include "Tulm/Text/Font.h"
#include "Tulm/Text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tulm::Carto {

namespace {

constexpr uint32_t CHARACTERS_PER_LINE = 20;

// One laid-out line as a half-open vertex range, kept because the shift of a line depends on the
// box, which is known only after the last glyph.
struct Line {
    uint32_t first; // relative to the text's first vertex
    uint32_t end;
    float width;
};

} // namespace

// Works in two passes: glyphs are placed along a pen that starts at x 0 with the top of the text
// at y 0, then each line is moved into the box. The geometry is appended to lists that may already
// hold other texts, so indices count from the start of the whole vertex list while the two counts
// cover this text alone. box is read and written; a null text or a font without a size leaves it
// untouched.
void InfoPanel::layoutText(const Font& font, PanelVertices& vertices, PanelIndices& indices, uint32_t& vertexCount,
                           uint32_t& indexCount, float box[2], const float imageSize[2], uint32_t textToImage,
                           float fontSize, float lineSpacing, float letterSpacing, float z, float top, float right,
                           float bottom, float left, uint16_t alignment, const char* begin, const char* end) {
    vertexCount = 0;
    indexCount = 0;
    const Font::Metrics& m = font.getMetrics();
    if (!begin || !(m.size > 0.0f)) {
        return;
    }
    if (!end) {
        end = begin + std::strlen(begin);
    }
    const size_t v0 = vertices.size();
    const size_t i0 = indices.size();
    if (font.isAtlasFont()) {
        // One quad per byte at most: a text costs one growth of each list.
        vertices.reserve(v0 + 4 * size_t(end - begin));
        indices.reserve(i0 + 6 * size_t(end - begin));
    }

    const float S = m.size;
    // Blank widths are in font units: at size 32 the unit is round(6.4) = 6, so without letter
    // spacing a space advances 6 and a tab 24.
    const float unit = std::round(0.2f * S);
    const float k = fontSize / S;
    const float lineAdvance = k * (1.0f + lineSpacing) * m.lineHeight;
    const float spaceAdvance = unit + unit * letterSpacing;
    const float tabAdvance = 4.0f * unit + unit * letterSpacing;

    const uint32_t replacementCode = font.getOptions().replacementCodePoint;
    const Font::Glyph* replacement = font.findGlyph(replacementCode);

    std::vector<Line> lines;
    lines.push_back({0, 0, 0.0f});
    float penX = 0.0f;
    float baseline = -m.ascender * k;
    uint32_t onLine = 0;
    auto breakLine = [&] {
        // This reference must not be used after the push_back, which may move the vector. The new
        // line starts at the vertex where the old one ends.
        Line& line = lines.back();
        line.end = uint32_t(vertices.size() - v0);
        line.width = penX;
        lines.push_back({line.end, line.end, 0.0f});
        baseline -= lineAdvance;
        penX = 0.0f;
        onLine = 0;
    };

    for (const char* p = begin; p < end;) {
        // Tested before the character is taken, so the 21st opens a new line, and a newline right
        // after the 20th breaks once, not twice.
        if (onLine == CHARACTERS_PER_LINE && *p != '\n') {
            breakLine();
        }
        ++onLine;
        uint32_t cp = 0;
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            cp = lead;
            ++p;
        } else {
            const uint32_t taken = Impl::decodeUtf8(cp, p, end);
            // Nothing was decoded, so p would not move and the loop would never end; the text
            // stops with what is laid out so far.
            if (taken == 0) {
                break;
            }
            p += taken;
        }
        if (cp == 0) {
            break;
        }
        if (cp == '\n') {
            breakLine();
            continue;
        }
        if (cp == '\r') {
            continue;
        }
        const Font::Glyph* glyph = font.findGlyph(cp & 0xFFFFu);
        if ((cp == ' ' || cp == '\t') && glyph && glyph == replacement && cp != replacementCode) {
            // White space the font lacks advances by its own width, never by the replacement glyph's.
            glyph = nullptr;
        }
        if (cp == ' ' || cp == '\t') {
            // Blanks add no vertices but do widen the line, so trailing ones shift centred and
            // right-aligned text.
            penX += k * (glyph ? glyph->advance + unit * letterSpacing : (cp == ' ' ? spaceAdvance : tabAdvance));
            continue;
        }
        if (!glyph) {
            // No glyph and no replacement glyph: nothing to draw or advance by.
            continue;
        }
        const uint32_t first = uint32_t(vertices.size());
        if (glyph->isMesh()) {
            const uint64_t n = glyph->vertexCount();
            for (uint64_t i = 0; i < n; ++i) {
                float x = 0.0f, y = 0.0f;
                glyph->getVertex(i, x, y);
                vertices.push_back({x * k + penX, y * k + baseline, z, 0.0f, 0.0f});
            }
            const size_t glyphIndices = indices.size();
            const uint64_t ni = glyph->indexCount();
            for (uint64_t i = 0; i < ni; ++i) {
                uint32_t index = 0;
                // Glyph indices count from the glyph's own first vertex; one past its end is
                // dropped, as it would reach outside the glyph.
                if (glyph->getIndex(i, index) && index < n) {
                    indices.push_back(first + index);
                }
            }
            // A glyph mesh whose index list was cut keeps whole triangles only.
            indices.resize(glyphIndices + (indices.size() - glyphIndices) / 3 * 3);
        } else {
            const Font::Glyph::Quad& q = glyph->quad;
            const float x0 = q.x0 * k + penX, x1 = q.x1 * k + penX;
            const float y0 = q.y0 * k + baseline, y1 = q.y1 * k + baseline;
            vertices.push_back({x0, y0, z, q.u0, q.v0});
            vertices.push_back({x1, y0, z, q.u1, q.v0});
            vertices.push_back({x0, y1, z, q.u0, q.v1});
            vertices.push_back({x1, y1, z, q.u1, q.v1});
            const uint32_t quad[6] = {first, first + 1, first + 2, first + 2, first + 1, first + 3};
            indices.insert(indices.end(), quad, quad + 6);
        }
        penX += k * (glyph->advance + unit * letterSpacing);
    }
    lines.back().end = uint32_t(vertices.size() - v0);
    lines.back().width = penX;

    float tw = 0.0f;
    for (const Line& line : lines) {
        tw = std::max(tw, line.width);
    }
    const float th = float(lines.size() - 1) * lineAdvance + m.ascender * k - m.descender * k;
    // With an image the box fits the text exactly, which leaves vertical alignment nothing to
    // spare; without one the box only grows.
    if (imageSize[1] > 0.0f) {
        box[0] = tw;
        box[1] = th;
    } else {
        box[0] = std::max(box[0], tw);
        box[1] = std::max(box[1], th);
    }

    // The left edge of a box centred between the borders: width 1, left 0.1 and right 0.3 give
    // -0.5 - 0.1 = -0.6.
    double ox = -double(box[0]) / 2.0 + (double(left) - double(right)) / 2.0;
    double oy = double(box[1]) / 2.0 + (double(bottom) - double(top)) / 2.0;
    // The codes are cells of a 3 x 3 grid: 1 lies in the top row and lifts the text, 5 % 3 = 2 is
    // the right column and moves it sideways, and 4 does neither.
    if (textToImage <= 2 && imageSize[1] > 0.0f) {
        oy += (double(top) + double(imageSize[1])) / 2.0;
    }
    if (textToImage % 3 == 2 && imageSize[0] > 0.0f) {
        ox += (double(right) + double(imageSize[0])) / 2.0;
    }
    const uint8_t alignH = uint8_t(alignment & 0xFF);
    const uint8_t alignV = uint8_t(alignment >> 8);
    const float spare = box[1] - th;
    // The low byte is horizontal and the high byte vertical: 0x0201 is bottom and centred. y
    // points up, so moving down is negative.
    const float dy = alignV == 1 ? -spare / 2.0f : alignV == 2 ? -spare : 0.0f;
    for (const Line& line : lines) {
        const float room = box[0] - line.width;
        const float dx = alignH == 2 ? room : alignH == 1 ? room / 2.0f : 0.0f;
        for (uint32_t i = line.first; i < line.end; ++i) {
            PanelVertex& v = vertices[v0 + i];
            v.x = float(double(v.x) + ox) + dx;
            v.y = float(double(v.y) + oy) + dy;
        }
    }
    vertexCount = uint32_t(vertices.size() - v0);
    indexCount = uint32_t(indices.size() - i0);
}

} // namespace Tulm::Carto
