#include "Tulm/UI/EvenAtlasHeight.h"

#include <imgui.h>

namespace Tulm::UI {

int evenAtlasHeight(ImFontAtlas& atlas) {
    const int height = atlas.TexHeight;
    if (height <= 0 || height % 2 == 0) {
        return height;
    }
    const int taller = height + 1;
    // v * height is the texel row of v; the same row in the taller texture is v * height / taller.
    const float scale = float(height) / float(taller);
    for (ImFont* font : atlas.Fonts) {
        for (ImFontGlyph& glyph : font->Glyphs) {
            glyph.V0 *= scale;
            glyph.V1 *= scale;
        }
    }
    atlas.TexUvWhitePixel.y *= scale;
    for (ImVec4& line : atlas.TexUvLines) {
        line.y *= scale;
        line.w *= scale;
    }
    atlas.TexHeight = taller;
    atlas.TexUvScale.y = 1.0f / float(taller);
    return taller;
}

} // namespace Tulm::UI
