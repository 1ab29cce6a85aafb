/*
 * Rasterises the glyphs of a table into one coverage page, or two when there is an outline width,
 * and writes their advances and quads. Outlines are loaded and measured first, then packed as
 * rectangles into the smallest listed atlas that holds them all, and only then rendered, because
 * the quads need the final atlas size. A work map keyed by code point owns the FreeType glyphs
 * between these steps. Setting a glyph's code point to 0 takes it out of the later steps.
 */
#include "Tulm/Text/FontFaceFreetypeAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tulm {

namespace {

// Holds a padded extent in pixels and owns the FreeType glyph it was measured from.
struct Box {
    float left = 0, right = 0, bottom = 0, top = 0;
    FT_Glyph glyph = nullptr;
};

// The index is also the page offset: 0 is the fill, 1 the stroked outline.
struct Work {
    Box pass[2];
};

// Takes over the glyph, which must be in outline format for the cast to hold. The sides are
// rounded outwards with a margin: xMin 70 and xMax 300, in 1/64 pixel, give left 0.5 and right
// 6.5, a width of 6.
void boxOf(FT_Glyph glyph, Box& box) {
    FT_BBox cbox;
    FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &cbox);
    box.left = float((cbox.xMin + 31) >> 6) - 0.5f;
    box.right = float((cbox.xMax + 95) >> 6) + 0.5f;
    box.bottom = float((cbox.yMin + 31) >> 6) - 0.5f;
    box.top = float((cbox.yMax + 95) >> 6) + 0.5f;
    box.glyph = glyph;
}

// Boxes already emptied by the rendering step hold null and are passed over.
void release(Work& work) {
    for (Box& box : work.pass) {
        if (box.glyph) {
            FT_Done_Glyph(box.glyph);
            box.glyph = nullptr;
        }
    }
}

} // namespace

// Order matters: buildAtlas() stops at the first size that fits, so smaller sizes must come first.
const std::vector<FontFaceFreetypeAtlas::AtlasSize>& FontFaceFreetypeAtlas::atlasSizes() {
    static const std::vector<AtlasSize> sizes = {{1024, 1024}, {1024, 2048}, {2048, 2048}, {2048, 4096}, {4096, 4096}};
    return sizes;
}

bool FontFaceFreetypeAtlas::init(Font::Metrics& metricsOut, Font::Options& opts, uint32_t extraFlags) {
    return open(metricsOut, opts, extraFlags, 1.0f);
}

void FontFaceFreetypeAtlas::buildAtlas(Font::GlyphTable& glyphs, Font::KerningTable&, std::vector<Page>& pages) {
    if (!face || !options) {
        return;
    }
    const int passes = options->outlineWidth > 0.0f ? 2 : 1;
    tsl::robin_map<uint32_t, Work, Font::CodePointHash> work(16);
    work.max_load_factor(0.5f);

    FT_Stroker stroker = nullptr;
    // The radius is in 1/64 pixel and the miter limit in 16.16. A width of 2 gives a radius of
    // 128, while the limit stays at its floor of 0x10000, which is 1.0.
    if (passes == 2 && FT_Stroker_New(library, &stroker) == 0) {
        const auto radius = FT_Fixed(options->outlineWidth * 64.0f);
        FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_SQUARE, FT_STROKER_LINEJOIN_MITER_VARIABLE,
                       std::max<FT_Fixed>(radius, 0x10000));
    }

    // 1-2. Outlines and their boxes; the stroked copy for the outline pass.
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        Font::Glyph& glyph = it.value();
        if (glyph.codePoint == 0 || work.count(glyph.codePoint)) {
            continue;
        }
        // The entry is made before loading, so a glyph that fails to load still has an empty one
        // for the packing step. The reference is used only within this pass of the loop, since a
        // later insertion may move entries.
        Work& w = work[glyph.codePoint];
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph.codePoint), loadFlags) != 0) {
            continue;
        }
        // This is a copy independent of the face's glyph slot, which the next FT_Load_Glyph
        // overwrites.
        FT_Glyph outline = nullptr;
        if (FT_Get_Glyph(face->glyph, &outline) != 0) {
            continue;
        }
        // Set before the ink test, so a blank glyph such as a space keeps its advance, rounded up
        // to a whole pixel: 608/64 = 9.5 becomes 10.
        glyph.advance = float((face->glyph->advance.x + 63) >> 6);
        if (outline->format != FT_GLYPH_FORMAT_OUTLINE) {
            FT_Done_Glyph(outline);
            continue;
        }
        FT_BBox cbox;
        FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(outline)->outline, &cbox);
        if (cbox.xMin == cbox.xMax || cbox.yMin == cbox.yMax) {
            glyph.codePoint = 0; // no ink: no atlas area
            FT_Done_Glyph(outline);
            continue;
        }
        boxOf(outline, w.pass[0]);
        // The stroker works on a copy because the fill is still needed. On success FT_Glyph_Stroke
        // replaces and frees that copy; on failure it is still ours to release, and the fill's box
        // sizes the rectangle.
        if (passes == 2 && stroker) {
            FT_Glyph stroked = nullptr;
            if (FT_Glyph_Copy(outline, &stroked) == 0) {
                if (FT_Glyph_Stroke(&stroked, stroker, 1) == 0) {
                    boxOf(stroked, w.pass[1]);
                } else {
                    FT_Done_Glyph(stroked);
                }
            }
        }
    }
    if (stroker) {
        FT_Stroker_Done(stroker);
    }

    // 3. One rectangle per inked glyph, sized by the last pass's box.
    std::vector<stbrp_rect> rects;
    for (auto& [key, glyph] : glyphs) {
        if (glyph.codePoint == 0) {
            continue;
        }
        // The id carries the code point, which is how the rendering step finds the glyph again.
        stbrp_rect rect{};
        rect.id = int(glyph.codePoint);
        const Work& w = work[glyph.codePoint];
        const Box& box = (passes == 2 && w.pass[1].glyph) ? w.pass[1] : w.pass[0];
        // One more pixel is added to keep neighbours apart: the box of width 6 above takes a
        // rectangle 7 wide.
        if (box.glyph) {
            rect.w = stbrp_coord(box.right - box.left + 1.0f);
            rect.h = stbrp_coord(box.top - box.bottom + 1.0f);
        } else {
            // A glyph without an outline still takes a single cell, but nothing is drawn there.
            rect.w = rect.h = 1;
        }
        rects.push_back(rect);
    }

    // 4. The first atlas size that takes every rectangle.
    int W = 0;
    int H = 0;
    for (const AtlasSize& size : atlasSizes()) {
        // One node per pixel column lets stb_rect_pack place rectangles without rounding their
        // widths up. Each size starts with a fresh context, so a failed attempt leaves no
        // placements behind.
        std::vector<stbrp_node> nodes(size_t(size.width));
        stbrp_context context;
        stbrp_init_target(&context, size.width, size.height, nodes.data(), size.width);
        for (stbrp_rect& rect : rects) {
            rect.was_packed = 0;
        }
        // With no rectangles the first size is accepted, giving blank pages.
        if (rects.empty() || stbrp_pack_rects(&context, rects.data(), int(rects.size())) == 1) {
            W = size.width;
            H = size.height;
            break;
        }
    }
    // No size was large enough: no page is added and no quad set, but the collected outlines must
    // still be freed.
    if (W == 0) {
        for (auto it = work.begin(); it != work.end(); ++it) {
            release(it.value());
        }
        return;
    }

    // 5. Pages of zeros.
    const size_t firstPage = pages.size();
    for (int p = 0; p < passes; ++p) {
        Page page;
        page.width = W;
        page.height = H;
        page.channels = 1;
        page.byteSize = uint64_t(W) * uint64_t(H);
        page.pixels = static_cast<uint8_t*>(std::calloc(page.byteSize, 1));
        page.atlasKind = COVERAGE;
        page.pixelRange = 0.0f;
        pages.push_back(page);
    }

    // 6. Bitmaps into the pages: the last pass sets the quad, earlier ones are centred in its extent.
    for (const stbrp_rect& rect : rects) {
        auto found = glyphs.find(uint32_t(rect.id));
        if (found == glyphs.end()) {
            continue;
        }
        Font::Glyph& glyph = found.value();
        Work& w = work[uint32_t(rect.id)];
        bool quadSet = false;
        // Runs from the outline down to the fill, so the larger bitmap sets the quad. If the
        // outline is missing, the fill sets it instead.
        for (int pass = passes; pass >= 1; --pass) {
            // Ownership moves out of the box, so the final release cannot free this glyph a second
            // time.
            FT_Glyph source = w.pass[pass - 1].glyph;
            w.pass[pass - 1].glyph = nullptr;
            if (!source) {
                continue;
            }
            // On success the outline is freed and source becomes the bitmap glyph; on failure
            // source is still the outline and is freed here.
            if (FT_Glyph_To_Bitmap(&source, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
                FT_Done_Glyph(source);
                continue;
            }
            const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(source);
            const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
            int px = rect.x;
            int py = rect.y;
            if (!quadSet) {
                // Positions run upwards while atlas rows run downwards, so the top edge y1 pairs
                // with the smaller v1. A bitmap with top 12 and 14 rows spans y -2 to 12; placed
                // at row 50 of a 1024-high page, its v runs from 64/1024 at the bottom to 50/1024
                // at the top.
                const float x0 = float(bitmapGlyph->left);
                const float x1 = x0 + float(bitmap.width);
                const float y1 = float(bitmapGlyph->top);
                const float y0 = y1 - float(bitmap.rows);
                const float u0 = float(rect.x) / float(W);
                const float v1 = float(rect.y) / float(H);
                glyph.setQuad(x0, x1, y0, y1, u0, u0 + float(bitmap.width) / float(W), v1 + float(bitmap.rows) / float(H),
                              v1);
                quadSet = true;
            } else {
                // Half the size difference centres the fill: 10 pixels inside an outline of 14
                // start 2 pixels in; a difference of 3 is cut to 1.
                const Font::Glyph::Quad& q = glyph.quad;
                px = rect.x + int(((q.x1 - q.x0) - float(bitmap.width)) / 2.0f);
                py = rect.y + int(((q.y1 - q.y0) - float(bitmap.rows)) / 2.0f);
            }
            // Rows of `width` bytes (a row's pitch may carry padding), kept inside the page.
            uint8_t* target = pages[firstPage + size_t(pass - 1)].pixels;
            const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
            if (target && bitmap.buffer && px >= 0 && py >= 0) {
                const int copyWidth = std::min<int>(int(bitmap.width), W - px);
                for (int row = 0; row < int(bitmap.rows) && py + row < H && copyWidth > 0; ++row) {
                    std::memcpy(target + size_t(px) + size_t(py + row) * size_t(W), bitmap.buffer + size_t(row) * pitch,
                                size_t(copyWidth));
                }
            }
            FT_Done_Glyph(source);
        }
    }
    for (auto it = work.begin(); it != work.end(); ++it) {
        release(it.value());
    }
}

} // namespace Tulm
