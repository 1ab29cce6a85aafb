#pragma once

#include <cstdint>

struct ImFontAtlas;

namespace Tulm::UI {

// Widens every glyph's quad of a built atlas by half a texel at its ends, its texture coordinates with it, into
// the empty texels beside the glyph: at its left and right ends, and at its top and bottom where it is oversampled
// down (text moves by fractions of a pixel across but by whole pixels down). The linear sampler blends a texel into
// the pixels within one texel of it, and an oversampled glyph is blurred by the rasteriser's filter up to the last
// texel of its box; the UI library's quad ends at the box, so a pixel whose centre falls just past that end is not
// drawn, and a hairline at a glyph's edge (a thin "I" or "l" at most pen positions) loses half its ink. An end whose
// next texels are not all empty (the atlas's edge, a shape of the library's own packed against the glyph) stays.
// `pixels` are the build's coverage, one byte a texel, `rows` rows of the atlas's width, before the atlas grows a row.
void widenGlyphQuads(ImFontAtlas& atlas, const uint8_t* pixels, int rows);

} // namespace Tulm::UI
