/*
 * Repeats the UI library's font atlas build on plain data, so that the rasterising needs no access
 * to the atlas. Each accepted configuration becomes one Source; run fills its code points,
 * rectangles, packed characters and quads stage by stage, and install copies the quads into the
 * fonts. Within a Source these arrays run in parallel: index g means the same glyph in each.
 * Sources stay in configuration order throughout, which decides both which face supplies a shared
 * code point and where glyphs are packed.
 */
#include "Tulm/UI/FontAtlasBuild.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tulm::UI {

// What one configuration gives the build, and what the build makes of it. Plain data: the worker thread reads
// and writes nothing else but the face's bytes, which the program carries and never frees.
struct FontAtlasBuild::Source {
    int configIndex = 0;
    int fontIndex = 0;
    const unsigned char* face = nullptr;
    int faceIndex = 0;
    float sizePixels = 0.0f;
    int oversampleH = 1;
    int oversampleV = 1;
    float multiply = 1.0f;
    std::vector<ImWchar> ranges; // pairs, ending with 0

    stbtt_fontinfo info{};
    std::vector<int> codePoints;
    std::vector<stbrp_rect> rects;
    std::vector<stbtt_packedchar> packed;
    float ascent = 0.0f;
    float descent = 0.0f;
    std::vector<stbtt_aligned_quad> quads;
};

namespace {

// Stops at the first zero, as the library's range tables do. Returns 0 for an empty list, so
// tables sized from it plus one always have an element.
int highestOf(const std::vector<ImWchar>& ranges) {
    int highest = 0;
    for (size_t i = 0; i + 1 < ranges.size() && ranges[i] && ranges[i + 1]; i += 2) {
        highest = std::max(highest, int(ranges[i + 1]));
    }
    return highest;
}

} // namespace

// Defined here because destroying the vector of Source needs the complete type, which the header
// only declares.
FontAtlasBuild::~FontAtlasBuild() = default;

std::unique_ptr<FontAtlasBuild> FontAtlasBuild::prepare(ImFontAtlas& atlas,
                                                        const std::function<bool(const ImFontConfig&)>& take) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<FontAtlasBuild> build(new FontAtlasBuild());
    // Has to come before the rectangles are copied, since it registers the library's own cursor
    // and line rectangles among them.
    ImFontAtlasBuildInit(&atlas);
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        build->customSizes.push_back(rect.Width);
        build->customSizes.push_back(rect.Height);
    }
    build->fontCount = atlas.Fonts.Size;
    build->padding = atlas.TexGlyphPadding;
    build->desiredWidth = atlas.TexDesiredWidth;
    build->powerOfTwoHeight = (atlas.Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) == 0;
    for (int i = 0; i < atlas.ConfigData.Size; ++i) {
        const ImFontConfig& config = atlas.ConfigData[i];
        if (take && !take(config)) {
            continue;
        }
        Source source;
        source.configIndex = i;
        // A font that is not in the atlas gives an index equal to fontCount, which run rejects.
        source.fontIndex = int(std::find(atlas.Fonts.begin(), atlas.Fonts.end(), config.DstFont) - atlas.Fonts.begin());
        // Only the pointer is taken, so the face's bytes have to stay in place until run has
        // finished.
        source.face = static_cast<const unsigned char*>(config.FontData);
        source.faceIndex = config.FontNo;
        source.sizePixels = config.SizePixels;
        source.oversampleH = config.OversampleH;
        source.oversampleV = config.OversampleV;
        source.multiply = config.RasterizerMultiply;
        // Copied: the build must not read the caller's range tables, which may go before a worker is done.
        for (const ImWchar* r = config.GlyphRanges ? config.GlyphRanges : atlas.GetGlyphRangesDefault(); r[0] && r[1];
             r += 2) {
            source.ranges.push_back(r[0]);
            source.ranges.push_back(r[1]);
        }
        source.ranges.push_back(0);
        build->sources.push_back(std::move(source));
    }
    return build;
}

bool FontAtlasBuild::run() {
    // Cleared first, so that a run that fails part way leaves install refusing to work.
    ran = false;
    // 1. Faces, and the highest code point asked of each font.
    std::vector<int> fontHighest(size_t(fontCount), 0);
    for (Source& s : sources) {
        if (!s.face || s.fontIndex < 0 || s.fontIndex >= fontCount) {
            return false;
        }
        // A font file may be a collection; the offset is negative when it holds no face of that
        // index.
        const int offset = stbtt_GetFontOffsetForIndex(s.face, s.faceIndex);
        if (offset < 0 || !stbtt_InitFont(&s.info, s.face, offset)) {
            return false;
        }
        fontHighest[size_t(s.fontIndex)] = std::max(fontHighest[size_t(s.fontIndex)], highestOf(s.ranges));
    }

    // 2. The code points each face has that no earlier face of the same font took, in ascending order.
    std::vector<std::vector<bool>> fontTaken{size_t(fontCount)};
    for (Source& s : sources) {
        // Shared by the faces of one font, so the earliest configuration wins a code point and a
        // merged face only fills gaps. It is sized by the highest code point of all of them, which
        // keeps taken[c] in range for each.
        std::vector<bool>& taken = fontTaken[size_t(s.fontIndex)];
        if (taken.empty()) {
            taken.assign(size_t(fontHighest[size_t(s.fontIndex)]) + 1, false);
        }
        std::vector<bool> mine(size_t(highestOf(s.ranges)) + 1, false);
        for (size_t i = 0; i + 1 < s.ranges.size() && s.ranges[i] && s.ranges[i + 1]; i += 2) {
            // The counter is wider than a 16-bit ImWchar, so a range that ends at 0xFFFF still
            // ends the loop.
            for (unsigned int c = s.ranges[i]; c <= s.ranges[i + 1]; ++c) {
                if (taken[c] || !stbtt_FindGlyphIndex(&s.info, int(c))) {
                    continue;
                }
                taken[c] = true;
                mine[c] = true;
            }
        }
        // Ranges may overlap or come in any order; reading the flags back gives each code point
        // once, ascending. Ranges 0x41-0x42 and then 0x20-0x21 yield 0x20, 0x21, 0x41, 0x42, for
        // those glyphs the face has.
        for (size_t c = 0; c < mine.size(); ++c) {
            if (mine[c]) {
                s.codePoints.push_back(int(c));
            }
        }
    }

    // 3. Every glyph's box at its oversampling, and the surface they need.
    int surface = 0;
    for (Source& s : sources) {
        s.rects.assign(s.codePoints.size(), stbrp_rect{});
        s.packed.assign(s.codePoints.size(), stbtt_packedchar{});
        if (s.codePoints.empty()) {
            continue;
        }
        // A positive size is the height from ascent to descent; a negative one gives the em size
        // in pixels.
        const float scale = s.sizePixels > 0 ? stbtt_ScaleForPixelHeight(&s.info, s.sizePixels)
                                             : stbtt_ScaleForMappingEmToPixels(&s.info, -s.sizePixels);
        for (size_t g = 0; g < s.codePoints.size(); ++g) {
            int x0, y0, x1, y1;
            const int glyph = stbtt_FindGlyphIndex(&s.info, s.codePoints[g]);
            stbtt_GetGlyphBitmapBoxSubpixel(&s.info, glyph, scale * float(s.oversampleH), scale * float(s.oversampleV),
                                            0, 0, &x0, &y0, &x1, &y1);
            // The box is already measured at the oversampled scale; the extra columns hold the
            // padding and the spread of the oversampling filter. A box 10 wide with padding 1 and
            // oversampling 3 takes 10 + 1 + 3 - 1 = 13.
            s.rects[g].w = stbrp_coord(x1 - x0 + padding + s.oversampleH - 1);
            s.rects[g].h = stbrp_coord(y1 - y0 + padding + s.oversampleV - 1);
            surface += s.rects[g].w * s.rects[g].h;
        }
    }

    // 4. The width the library picks for that surface, the custom rectangles packed first, then each face.
    const int side = int(std::sqrt(float(surface))) + 1;
    texWidth = desiredWidth > 0                  ? desiredWidth
               : side >= 4096 * 0.7f ? 4096
               : side >= 2048 * 0.7f ? 2048
               : side >= 1024 * 0.7f ? 1024
                                     : 512;
    texHeight = 0;
    stbtt_pack_context pack{};
    // Packing starts without pixels, because the final height is known only once everything is
    // placed. The height given here is just a generous limit.
    if (!stbtt_PackBegin(&pack, nullptr, texWidth, 1024 * 32, 0, padding, nullptr)) {
        return false;
    }
    auto* packer = static_cast<stbrp_context*>(pack.pack_info);
    const size_t customCount = customSizes.size() / 2;
    // 0xFFFF is the library's mark for a rectangle that has no place, and it stays for those that
    // do not fit.
    customPlaces.assign(customCount * 2, 0xFFFF);
    if (customCount > 0) {
        std::vector<stbrp_rect> custom(customCount, stbrp_rect{});
        for (size_t i = 0; i < customCount; ++i) {
            custom[i].w = customSizes[2 * i];
            custom[i].h = customSizes[2 * i + 1];
        }
        stbrp_pack_rects(packer, custom.data(), int(custom.size()));
        for (size_t i = 0; i < customCount; ++i) {
            if (custom[i].was_packed) {
                customPlaces[2 * i] = uint16_t(custom[i].x);
                customPlaces[2 * i + 1] = uint16_t(custom[i].y);
                texHeight = std::max(texHeight, custom[i].y + custom[i].h);
            }
        }
    }
    for (Source& s : sources) {
        if (s.codePoints.empty()) {
            continue;
        }
        // One call for each face: the packer sorts the rectangles within a call, so joining the
        // faces would move glyphs to other places than the library's build gives them.
        stbrp_pack_rects(packer, s.rects.data(), int(s.rects.size()));
        for (const stbrp_rect& r : s.rects) {
            if (r.was_packed) {
                texHeight = std::max(texHeight, r.y + r.h);
            }
        }
    }

    // 5. The texture, and every face rasterised into its rectangles.
    texHeight = powerOfTwoHeight ? ImUpperPowerOfTwo(texHeight) : texHeight + 1;
    // With 600 rows used at width 512, this is 512 * 1024 bytes for a power-of-two height and 512
    // * 601 otherwise. The memory comes uninitialised, and the gaps between glyphs must read as
    // zero coverage.
    const size_t bytes = size_t(texWidth) * size_t(texHeight);
    coverage.reset(new uint8_t[bytes]);
    std::memset(coverage.get(), 0, bytes);
    // The packing context now gets the real surface; its row stride was already set from the width
    // when packing began.
    pack.pixels = coverage.get();
    pack.height = texHeight;
    for (Source& s : sources) {
        if (s.codePoints.empty()) {
            continue;
        }
        stbtt_pack_range range{};
        range.font_size = s.sizePixels;
        range.first_unicode_codepoint_in_range = 0;
        range.array_of_unicode_codepoints = s.codePoints.data();
        range.num_chars = int(s.codePoints.size());
        range.chardata_for_range = s.packed.data();
        range.h_oversample = static_cast<unsigned char>(s.oversampleH);
        range.v_oversample = static_cast<unsigned char>(s.oversampleV);
        stbtt_PackFontRangesRenderIntoRects(&pack, &s.info, &range, 1, s.rects.data());
        if (s.multiply != 1.0f) {
            unsigned char table[256];
            ImFontAtlasBuildMultiplyCalcLookupTable(table, s.multiply);
            // Rendering has taken the padding off each rectangle, so the table is applied to the
            // glyph's own pixels, once each.
            for (const stbrp_rect& r : s.rects) {
                if (r.was_packed) {
                    ImFontAtlasBuildMultiplyRectAlpha8(table, coverage.get(), r.x, r.y, r.w, r.h, texWidth);
                }
            }
        }
    }
    stbtt_PackEnd(&pack);

    // 6. Each face's metrics, and each glyph's quad in the finished texture.
    for (Source& s : sources) {
        if (s.codePoints.empty()) {
            continue;
        }
        const float scale = stbtt_ScaleForPixelHeight(&s.info, s.sizePixels);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&s.info, &ascent, &descent, &gap);
        // The library's own rounding, towards zero.
        s.ascent = ImFloor(float(ascent) * scale + ((ascent > 0.0f) ? +1 : -1));
        // The unit added before truncation pushes the value outwards: a descent of -3.4 becomes
        // -4.4 and then -4, as an ascent of 12.3 becomes 13.
        s.descent = ImFloor(float(descent) * scale + ((descent > 0.0f) ? +1 : -1));
        s.quads.resize(s.codePoints.size());
        for (size_t g = 0; g < s.codePoints.size(); ++g) {
            // The pen starts at zero for each glyph because the call advances it. The quads have
            // to wait for the final height, by which their texture coordinates are divided.
            float x = 0.0f, y = 0.0f;
            stbtt_GetPackedQuad(s.packed.data(), texWidth, texHeight, int(g), &x, &y, &s.quads[g], 0);
        }
        s.rects.clear();
        s.rects.shrink_to_fit();
    }
    ran = true;
    return true;
}

bool FontAtlasBuild::install(ImFontAtlas& atlas) {
    // Every check comes before the first change to the atlas, so a refusal leaves it as it was.
    // The positions and indices from prepare mean something only while the fonts and rectangles
    // still match.
    if (!ran || atlas.Locked || atlas.Fonts.Size != fontCount ||
        size_t(atlas.CustomRects.Size) * 2 != customSizes.size()) {
        return false;
    }
    for (int i = 0; i < atlas.CustomRects.Size; ++i) {
        if (atlas.CustomRects[i].Width != customSizes[2 * size_t(i)] ||
            atlas.CustomRects[i].Height != customSizes[2 * size_t(i) + 1]) {
            return false;
        }
    }
    for (const Source& s : sources) {
        if (s.configIndex >= atlas.ConfigData.Size ||
            atlas.ConfigData[s.configIndex].DstFont != atlas.Fonts[s.fontIndex]) {
            return false;
        }
    }
    atlas.ClearTexData();
    atlas.TexWidth = texWidth;
    atlas.TexHeight = texHeight;
    atlas.TexUvScale = ImVec2(1.0f / float(texWidth), 1.0f / float(texHeight));
    atlas.TexUvWhitePixel = ImVec2(0.0f, 0.0f);
    for (int i = 0; i < atlas.CustomRects.Size; ++i) {
        atlas.CustomRects[i].X = customPlaces[2 * size_t(i)];
        atlas.CustomRects[i].Y = customPlaces[2 * size_t(i) + 1];
    }
    for (const Source& s : sources) {
        if (s.codePoints.empty()) {
            continue;
        }
        ImFontConfig& config = atlas.ConfigData[s.configIndex];
        ImFont* font = config.DstFont;
        // For a configuration that is not merged, this resets the font and sets its metrics; a
        // merged one keeps those of the font it joins.
        ImFontAtlasBuildSetupFont(&atlas, font, &config, s.ascent, s.descent);
        const float offsetX = config.GlyphOffset.x;
        // Quads are measured from the baseline with y downwards, while glyphs are placed from the
        // top of the line. With an ascent of 13, a glyph top at -9 lands at 4. Ascent is read
        // after the setup above, so merged faces share the font's baseline.
        const float offsetY = config.GlyphOffset.y + IM_ROUND(font->Ascent);
        for (size_t g = 0; g < s.codePoints.size(); ++g) {
            const stbtt_aligned_quad& q = s.quads[g];
            font->AddGlyph(&config, ImWchar(s.codePoints[g]), q.x0 + offsetX, q.y0 + offsetY, q.x1 + offsetX,
                           q.y1 + offsetY, q.s0, q.t0, q.s1, q.t1, s.packed[g].xadvance);
        }
    }
    // The library draws its own shapes (cursors, lines, the white pixel) into the pixels, then lets them go.
    atlas.TexPixelsAlpha8 = coverage.get();
    ImFontAtlasBuildFinish(&atlas);
    // The atlas frees pixels it holds with its own allocator, which must not happen to memory the
    // build owns.
    atlas.TexPixelsAlpha8 = nullptr;
    atlas.TexReady = true;
    return true;
}

} // namespace Tulm::UI
