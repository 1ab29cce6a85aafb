#pragma once

struct ImFontAtlas;

namespace Tulm::UI {

// Gives a built atlas of an odd height one more row, below its pixels, and moves every texture coordinate it holds
// (the glyphs', the white pixel's and the lines') onto the taller texture, so that each still names the same texel.
// An atlas built without the power-of-two height is one row taller than its glyphs, often an odd height: its
// mipmap would then halve to rows that no longer line up with the texels above them, and the UI samples the
// half-size level. Returns the atlas's height afterwards; the pixels of the build keep their own rows, and the row
// added is to be cleared.
int evenAtlasHeight(ImFontAtlas& atlas);

} // namespace Tulm::UI
