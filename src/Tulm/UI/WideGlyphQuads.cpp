#include "Tulm/UI/WideGlyphQuads.h"

#include <imgui.h>

#include <cmath>

namespace Tulm::UI {

namespace {

// Whether the texels of [x0, x1) x [y0, y1) are all empty; false where they leave the pixels.
bool emptyTexels(const uint8_t* pixels, int width, int rows, int x0, int x1, int y0, int y1) {
    if (x0 < 0 || x1 > width || y0 < 0 || y1 > rows) {
        return false;
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (pixels[size_t(y) * size_t(width) + size_t(x)] != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void widenGlyphQuads(ImFontAtlas& atlas, const uint8_t* pixels, int rows) {
    const int width = atlas.TexWidth;
    if (!pixels || width <= 0 || rows <= 0 || atlas.TexHeight <= 0) {
        return;
    }
    const float w = float(width);
    const float h = float(atlas.TexHeight);
    for (ImFont* font : atlas.Fonts) {
        for (ImFontGlyph& glyph : font->Glyphs) {
            const float across = (glyph.U1 - glyph.U0) * w;
            const float down = (glyph.V1 - glyph.V0) * h;
            if (!glyph.Visible || across <= 0.0f || down <= 0.0f || glyph.X1 <= glyph.X0 || glyph.Y1 <= glyph.Y0) {
                continue;
            }
            const int left = int(std::lround(glyph.U0 * w));
            const int right = int(std::lround(glyph.U1 * w));
            const int top = int(std::lround(glyph.V0 * h));
            const int bottom = int(std::lround(glyph.V1 * h));
            // Half a texel in the quad's own units: a glyph oversampled twice has two texels a pixel.
            const float halfX = 0.5f * (glyph.X1 - glyph.X0) / across;
            const float halfY = 0.5f * (glyph.Y1 - glyph.Y0) / down;
            if (emptyTexels(pixels, width, rows, left - 1, left, top, bottom)) {
                glyph.X0 -= halfX;
                glyph.U0 -= 0.5f / w;
            }
            if (emptyTexels(pixels, width, rows, right, right + 1, top, bottom)) {
                glyph.X1 += halfX;
                glyph.U1 += 0.5f / w;
            }
            // Text moves by whole pixels down: there only a glyph oversampled down is blurred past its box.
            const bool oversampledDown = down > 1.5f * (glyph.Y1 - glyph.Y0);
            if (oversampledDown && emptyTexels(pixels, width, rows, left, right, top - 1, top)) {
                glyph.Y0 -= halfY;
                glyph.V0 -= 0.5f / h;
            }
            if (oversampledDown && emptyTexels(pixels, width, rows, left, right, bottom, bottom + 1)) {
                glyph.Y1 += halfY;
                glyph.V1 += 0.5f / h;
            }
        }
    }
}

} // namespace Tulm::UI
