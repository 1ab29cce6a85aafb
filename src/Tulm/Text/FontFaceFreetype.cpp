/*
 * Opens a font from memory with FreeType, sizes it, and derives the rounded metrics and load flags
 * used by the atlas and mesh faces. The metrics and options are kept by pointer, and close() later
 * frees through those options, so they must outlive the face.
 */
#include "Tulm/Text/FontFaceFreetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

namespace Tulm {

FontFaceFreetype::~FontFaceFreetype() {
    close();
}

bool FontFaceFreetype::open(Font::Metrics& metricsOut, Font::Options& opts, uint32_t extraFlags, float sizeFactor) {
    // Stored before anything can fail, so that close() can still free owned data after an
    // unsuccessful open.
    metrics = &metricsOut;
    options = &opts;
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return false;
    }
    // FreeType takes a 32-bit length; data at or past 4 GiB would be read truncated, so it is refused.
    if (!opts.data || opts.dataSize > 0xFFFFFFFFu ||
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(opts.data), FT_Long(opts.dataSize), 0, &face) != 0) {
        face = nullptr;
        return false;
    }
    // Glyphs are looked up by Unicode code point, so a font without such a character map is
    // refused.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        return false;
    }
    if (sizeFactor != 1.0f) {
        opts.size *= sizeFactor;
    }
    // The height is in 1/64 units, so size 16 becomes 1024; a zero width makes FreeType use the
    // vertical scale for both axes.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.width = 0;
    request.height = FT_Long(opts.size * 64.0f);
    FT_Request_Size(face, &request);

    metricsOut.size = opts.size;
    metricsOut.outlineWidth = opts.outlineWidth;
    // Adding 63 before the shift rounds up to a whole unit: 65/64 becomes 2, and a descender of
    // -100/64 becomes -1.
    metricsOut.ascender = float((face->size->metrics.ascender + 63) >> 6);
    metricsOut.descender = float((face->size->metrics.descender + 63) >> 6);
    metricsOut.lineHeight = float((face->size->metrics.height + 63) >> 6);

    flags = int32_t(extraFlags | opts.hintingFlags);
    loadFlags = FT_LOAD_NO_BITMAP;
    if (flags & 1) {
        loadFlags |= FT_LOAD_NO_HINTING;
    }
    if (flags & 2) {
        loadFlags |= FT_LOAD_NO_AUTOHINT;
    }
    if (flags & 4) {
        loadFlags |= FT_LOAD_FORCE_AUTOHINT;
    }
    // Light and mono are exclusive targets; when both bits are set, light wins.
    if (flags & 8) {
        loadFlags |= FT_LOAD_TARGET_LIGHT;
    } else if (flags & 16) {
        loadFlags |= FT_LOAD_TARGET_MONO;
    }
    return true;
}

// The face goes before its library, and the data last because FreeType reads it in place. Cleared
// pointers make a second call, such as the destructor's, do nothing.
void FontFaceFreetype::close() {
    if (face) {
        FT_Done_Face(face);
        face = nullptr;
    }
    if (library) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
    if (options && options->ownsData) {
        std::free(const_cast<void*>(options->data));
        options->data = nullptr;
        options->dataSize = 0;
        options->ownsData = false;
    }
}

} // namespace Tulm
