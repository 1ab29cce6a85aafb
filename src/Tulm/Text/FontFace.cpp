/*
 * Picks the concrete glyph source for a kind number and releases page pixels that no upload has
 * taken.
 */
#include "Tulm/Text/FontFace.h"

#include "Tulm/Text/FontFaceARFont.h"
#include "Tulm/Text/FontFaceFreetypeAtlas.h"
#include "Tulm/Text/FontFaceFreetypeMesh.h"

#include <cstdlib>

namespace Tulm {

void FontFace::freePages(std::vector<Page>& pages) {
    for (Page& page : pages) {
        // Free ignores null, so encoded pages and pages already handed over need no check.
        std::free(page.pixels);
        page.pixels = nullptr;
    }
    pages.clear();
}

std::unique_ptr<FontFace> FontFace::create(int kind, bool atlas) {
    if (kind == 2) {
        return std::make_unique<FontFaceARFont>();
    }
    if (kind == 1) {
        if (atlas) {
            return std::make_unique<FontFaceFreetypeAtlas>();
        }
        return std::make_unique<FontFaceFreetypeMesh>();
    }
    return nullptr;
}

} // namespace Tulm
