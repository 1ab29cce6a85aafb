#include "Tulm/Carto/detail/IconFreetypeField.h"

#include "Tulm/Carto/detail/SvgOutline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>

namespace Tulm::Carto::detail {

struct IconFreetypeField::Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle) {
            FT_Done_FreeType(handle);
        }
    }
};

IconFreetypeField::IconFreetypeField(int range) : library(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&library->handle) != 0) {
        library->handle = nullptr;
        return;
    }
    // FreeType's spread is the distance each side of the outline; it takes 2 to 32 pixels. Both properties are
    // given as ints: the renderer reads "overlaps" as a boolean from the first byte.
    FT_Int spread = std::clamp(range / 2, 2, 32);
    FT_Property_Set(library->handle, "sdf", "spread", &spread);
    FT_Int overlaps = 1;
    FT_Property_Set(library->handle, "sdf", "overlaps", &overlaps);
}

IconFreetypeField::~IconFreetypeField() = default;

namespace {

// The outline in 26.6 pixels, y up, with (0, height) at the SVG's origin; false when FreeType's 16-bit counts
// cannot hold it or a coordinate leaves its range.
bool fillOutline(FT_Library library, const SvgOutline& svg, double scale, uint32_t height, FT_Outline& outline) {
    if (svg.points.size() > size_t(SHRT_MAX) || svg.contourEnds.size() > size_t(SHRT_MAX)) {
        return false;
    }
    if (FT_Outline_New(library, FT_UInt(svg.points.size()), FT_Int(svg.contourEnds.size()), &outline) != 0) {
        return false;
    }
    for (size_t i = 0; i < svg.points.size(); ++i) {
        const double x = std::round(svg.points[i].x * scale * 64.0);
        const double y = std::round((double(height) - svg.points[i].y * scale) * 64.0);
        // Far outside any icon, and beyond what FreeType's fixed-point arithmetic takes.
        if (!(std::fabs(x) < 1e7) || !(std::fabs(y) < 1e7)) {
            FT_Outline_Done(library, &outline);
            return false;
        }
        outline.points[i].x = FT_Pos(x);
        outline.points[i].y = FT_Pos(y);
        outline.tags[i] = char(svg.tags[i] == SvgOutline::ON ? FT_CURVE_TAG_ON
                               : svg.tags[i] == SvgOutline::CUBIC ? FT_CURVE_TAG_CUBIC
                                                                  : FT_CURVE_TAG_CONIC);
    }
    for (size_t c = 0; c < svg.contourEnds.size(); ++c) {
        outline.contours[c] = short(svg.contourEnds[c]);
    }
    // Added to the flags: FT_Outline_New's owner flag is what lets the glyph free the arrays.
    outline.flags |= FT_OUTLINE_IGNORE_DROPOUTS | (svg.evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : 0);
    return FT_Outline_Check(&outline) == 0;
}

// Which pixel centres lie inside the outline by its fill rule: a monochrome rendering without drop-out control.
bool insideMask(FT_Library library, FT_Outline& outline, uint32_t width, uint32_t height, std::vector<uint8_t>& bits,
                int& pitch) {
    pitch = int((width + 15) / 16 * 2);
    bits.assign(size_t(pitch) * height, 0);
    FT_Bitmap target{};
    target.rows = height;
    target.width = width;
    target.pitch = pitch;
    target.buffer = bits.data();
    target.num_grays = 2;
    target.pixel_mode = FT_PIXEL_MODE_MONO;
    FT_Raster_Params params{};
    params.target = &target;
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_DEFAULT;
    return FT_Outline_Render(library, &outline, &params) == 0;
}

} // namespace

bool IconFreetypeField::render(const SvgOutline& svg, double scale, uint32_t width, uint32_t height,
                               std::vector<uint8_t>& rgba) {
    FT_Library ft = library->handle;
    if (!ft || svg.contourEnds.empty() || width == 0 || height == 0) {
        return false;
    }
    FT_Glyph glyph = nullptr;
    if (FT_New_Glyph(ft, FT_GLYPH_FORMAT_OUTLINE, &glyph) != 0) {
        return false;
    }
    FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    std::vector<uint8_t> inside;
    int pitch = 0;
    if (!fillOutline(ft, svg, scale, height, outline) || !insideMask(ft, outline, width, height, inside, pitch)) {
        FT_Done_Glyph(glyph);
        return false;
    }
    // The glyph is replaced by its bitmap (or kept on failure); either way it is done below.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_SDF, nullptr, 1) != 0 || glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Done_Glyph(glyph);
        return false;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& field = bitmapGlyph->bitmap;
    if (field.pixel_mode != FT_PIXEL_MODE_GRAY) {
        FT_Done_Glyph(glyph);
        return false;
    }
    // Field pixel (j, i) covers x in [left + j, left + j + 1] and y in [top - i - 1, top - i]; bitmap row r covers
    // y in [height - r - 1, height - r].
    const int64_t left = bitmapGlyph->left, top = bitmapGlyph->top;
    const int64_t rows = field.rows, columns = field.width;
    rgba.assign(size_t(width) * height * 4, 0);
    for (uint32_t r = 0; r < height; ++r) {
        const int64_t i = int64_t(r) - int64_t(height) + top;
        const uint8_t* mask = inside.data() + size_t(r) * size_t(pitch);
        for (uint32_t c = 0; c < width; ++c) {
            const int64_t j = int64_t(c) - left;
            uint8_t v = 0;
            if (i >= 0 && i < rows && j >= 0 && j < columns) {
                v = field.buffer[i * field.pitch + j];
            }
            const bool in = (mask[c >> 3] >> (7 - (c & 7))) & 1;
            if (in != (v >= 128)) {
                v = uint8_t(255 - v);
            }
            uint8_t* px = rgba.data() + (size_t(r) * width + c) * 4;
            px[0] = px[1] = px[2] = px[3] = v;
        }
    }
    FT_Done_Glyph(glyph);
    return true;
}

} // namespace Tulm::Carto::detail
