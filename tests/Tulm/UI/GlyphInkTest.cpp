// Every glyph of every UI font keeps its strokes where the UI draws it: the atlas sampled as the renderer samples
// it (bilinear, at the glyph's drawn size, at pen positions between whole pixels) against FreeType's own rendering
// of the same glyph at that size, unhinted. A stroke the sampling steps over (the bar of a thin "e", which then
// reads as "c") leaves part of FreeType's ink with none of the atlas's near it.
#include "Tulm/Core/Context.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/WindowTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A coverage image (0 to 1) of whole pixels; (0, 0) is the pixel at (x0, y0) of the pen's frame.
struct Coverage {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<float> values;

    Coverage(int x0, int y0, int width, int height)
        : x0(x0), y0(y0), width(width), height(height), values(size_t(width) * size_t(height), 0.0f) {}
    // At pixel (x, y) of the pen's frame; 0 outside.
    float at(int x, int y) const {
        x -= x0;
        y -= y0;
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : values[size_t(y) * size_t(width) + size_t(x)];
    }
    float sum() const {
        float s = 0.0f;
        for (float v : values) {
            s += v;
        }
        return s;
    }
    // A tent of one pixel's radius at (x, y): the ink near a pixel, whatever fraction of a pixel apart two
    // renderings put it.
    float near(int x, int y) const {
        static const float w[3] = {1.0f, 2.0f, 1.0f};
        float s = 0.0f;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                s += w[dx + 1] * w[dy + 1] * at(x + dx, y + dy);
            }
        }
        return s / 16.0f;
    }
};

// The studio's UI fonts: the process atlas's glyphs (placed as the studio placed them) over the pixels of the
// same configurations built again (the studio hands its own to the renderer), with each font's size as drawn.
struct StudioAtlas {
    ImFontAtlas atlas;
    std::vector<std::vector<ImFontGlyph>> glyphs; // per font
    std::vector<float> drawnScale;                // per font: drawn size over raster size
    int width = 0, height = 0;                    // the texture's
    int rows = 0;                                 // the pixels'
    const unsigned char* pixels = nullptr;

    StudioAtlas() {
        Tulm::Context* context = windowtest::newWindowContext(4);
        auto* screen = new Tulm::UI::ScreenUI(context);
        screen->getInstance()->makeCurrent();
        const ImGuiIO& io = ImGui::GetIO();
        atlas.Flags = io.Fonts->Flags;
        atlas.TexDesiredWidth = io.Fonts->TexDesiredWidth;
        atlas.TexGlyphPadding = io.Fonts->TexGlyphPadding;
        for (const ImFontConfig& given : io.Fonts->ConfigData) {
            ImFontConfig copy = given;
            copy.DstFont = nullptr;
            copy.FontDataOwnedByAtlas = false;
            atlas.AddFont(&copy);
        }
        for (const ImFont* font : io.Fonts->Fonts) {
            glyphs.emplace_back(font->Glyphs.begin(), font->Glyphs.end());
            drawnScale.push_back(io.FontGlobalScale * font->Scale);
        }
        width = io.Fonts->TexWidth;
        height = io.Fonts->TexHeight;
        // The faces are the program's and the ranges the process's: the copies outlive the screen.
        delete screen;
        delete context;
        int builtWidth = 0;
        atlas.GetTexDataAsAlpha8(const_cast<unsigned char**>(&pixels), &builtWidth, &rows);
        if (builtWidth != width || rows > height) {
            pixels = nullptr;
        }
    }

    float texel(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // The texture's rows below the pixels are cleared.
        return y >= rows ? 0.0f : float(pixels[size_t(y) * size_t(width) + size_t(x)]) / 255.0f;
    }
    // The renderer's sampler: linear, clamped to the edge, at texture coordinate (u, v).
    float sample(float u, float v) const {
        const float x = u * float(width) - 0.5f;
        const float y = v * float(height) - 0.5f;
        const int ix = int(std::floor(x));
        const int iy = int(std::floor(y));
        const float fx = x - float(ix);
        const float fy = y - float(iy);
        return (texel(ix, iy) * (1 - fx) + texel(ix + 1, iy) * fx) * (1 - fy) +
               (texel(ix, iy + 1) * (1 - fx) + texel(ix + 1, iy + 1) * fx) * fy;
    }

    // The glyph's quad drawn with the pen at (penX, 0), the pixels whose centres it covers, as the UI draws text.
    Coverage draw(const ImFontGlyph& g, float scale, float penX) const {
        const float x0 = penX + g.X0 * scale, x1 = penX + g.X1 * scale;
        const float y0 = g.Y0 * scale, y1 = g.Y1 * scale;
        const int left = int(std::floor(x0)), top = int(std::floor(y0));
        Coverage out(left, top, int(std::ceil(x1)) - left + 1, int(std::ceil(y1)) - top + 1);
        for (int y = top; y < top + out.height; ++y) {
            const float cy = float(y) + 0.5f;
            if (cy < y0 || cy >= y1) {
                continue;
            }
            for (int x = left; x < left + out.width; ++x) {
                const float cx = float(x) + 0.5f;
                if (cx < x0 || cx >= x1) {
                    continue;
                }
                const float u = g.U0 + (cx - x0) / (x1 - x0) * (g.U1 - g.U0);
                const float v = g.V0 + (cy - y0) / (y1 - y0) * (g.V1 - g.V0);
                out.values[size_t(y - top) * size_t(out.width) + size_t(x - left)] = sample(u, v);
            }
        }
        return out;
    }
};

// FreeType's faces of the atlas's configurations.
class Faces {
public:
    Faces() { FT_Init_FreeType(&library); }
    ~Faces() {
        for (auto& [key, face] : faces) {
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;

    FT_Face of(const ImFontConfig& source) {
        const auto key = std::make_pair(source.FontData, source.FontNo);
        auto found = faces.find(key);
        if (found != faces.end()) {
            return found->second;
        }
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(source.FontData), source.FontDataSize,
                               source.FontNo, &face) != 0) {
            face = nullptr;
        }
        faces[key] = face;
        return face;
    }

    // The glyph of `codePoint` at the pixel size the UI library means by `size` (the face's ascent to descent), the
    // pen at (penX, baseline); centred on `advance` when that is not the glyph's own, as the UI library centres a
    // glyph on a fixed advance.
    static Coverage render(FT_Face face, unsigned int codePoint, float size, float advance, float penX,
                           float baseline) {
        const float em = size * float(face->units_per_EM) / float(face->ascender - face->descender);
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64.0f)), 72, 72);
        if (FT_Load_Char(face, codePoint, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return Coverage(0, 0, 0, 0);
        }
        const float own = float(face->glyph->linearHoriAdvance) / 65536.0f;
        const float x = penX + (std::fabs(advance - own) > 1e-3f ? (advance - own) * 0.5f : 0.0f);
        const float row = std::floor(baseline);
        FT_Outline_Translate(&face->glyph->outline, FT_Pos(std::lround(x * 64.0f)),
                             -FT_Pos(std::lround((baseline - row) * 64.0f)));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return Coverage(0, 0, 0, 0);
        }
        const FT_Bitmap& b = face->glyph->bitmap;
        Coverage out(face->glyph->bitmap_left, int(row) - face->glyph->bitmap_top, int(b.width), int(b.rows));
        for (unsigned int y = 0; y < b.rows; ++y) {
            for (unsigned int x = 0; x < b.width; ++x) {
                out.values[size_t(y) * b.width + x] = float(b.buffer[size_t(y) * size_t(b.pitch) + x]) / 255.0f;
            }
        }
        return out;
    }

private:
    FT_Library library = nullptr;
    std::map<std::pair<const void*, int>, FT_Face> faces;
};

bool inRanges(const ImWchar* ranges, unsigned int c) {
    for (const ImWchar* r = ranges; r && r[0]; r += 2) {
        if (c >= r[0] && c <= r[1]) {
            return true;
        }
    }
    return false;
}

// How much of FreeType's ink the drawn glyph keeps where it is weakest: over FreeType's inked pixels, the least
// ratio of the drawn ink near the pixel to FreeType's near it, with the two renderings aligned where they overlap
// most (the atlas places a glyph by its own rounding, a fixed advance centres an icon).
struct Kept {
    float weakest = 1.0f;
    float total = 1.0f; // drawn ink over FreeType's
};
Kept compare(const Coverage& drawn, const Coverage& reference) {
    int bestX = 0, bestY = 0;
    float bestOverlap = -1.0f;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            float overlap = 0.0f;
            for (int y = 0; y < reference.height; ++y) {
                for (int x = 0; x < reference.width; ++x) {
                    const int px = reference.x0 + x, py = reference.y0 + y;
                    overlap += std::min(reference.at(px, py), drawn.at(px + dx, py + dy));
                }
            }
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                bestX = dx;
                bestY = dy;
            }
        }
    }
    Kept kept;
    const float ink = reference.sum();
    kept.total = ink > 0.0f ? drawn.sum() / ink : 1.0f;
    for (int y = -1; y <= reference.height; ++y) {
        for (int x = -1; x <= reference.width; ++x) {
            const int px = reference.x0 + x, py = reference.y0 + y;
            const float want = reference.near(px, py);
            // Faint edges say nothing of a stroke.
            if (want < 0.12f) {
                continue;
            }
            kept.weakest = std::min(kept.weakest, drawn.near(px + bestX, py + bestY) / want);
        }
    }
    return kept;
}

// A stroke the sampler steps over keeps a fifth of its ink or less near it; the linear blend of a glyph that keeps
// all its strokes spreads a sharp edge over a neighbouring pixel and keeps half or more everywhere.
constexpr float kWeakestKept = 0.4f;
// Ink the atlas's rasteriser gives a curve it flattens (a round dot of a pixel's width) beside FreeType's.
constexpr float kTotalKept = 0.75f;

std::string named(unsigned int c) {
    char text[32];
    if (c >= 0x21 && c < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", char(c));
    } else {
        std::snprintf(text, sizeof text, "U+%04X", c);
    }
    return text;
}

TEST(GlyphInk, EveryGlyphOfEveryFontKeepsItsStrokesAtItsDrawnSize) {
    StudioAtlas studio;
    ASSERT_NE(studio.pixels, nullptr) << "the configurations built again give another layout";
    Faces faces;
    for (int f = 0; f < studio.atlas.Fonts.Size; ++f) {
        const ImFont* font = studio.atlas.Fonts[f];
        const float scale = studio.drawnScale[size_t(f)];
        int glyphs = 0;
        float worst = 1.0f;
        unsigned int worstGlyph = 0;
        std::vector<std::string> weak;
        for (const ImFontGlyph& glyph : studio.glyphs[size_t(f)]) {
            if (!glyph.Visible) {
                continue;
            }
            // The face that gave the glyph: the first of the font's that has it, as the atlas takes them.
            const ImFontConfig* source = nullptr;
            FT_Face face = nullptr;
            for (const ImFontConfig& each : studio.atlas.ConfigData) {
                if (each.DstFont != font || !inRanges(each.GlyphRanges, glyph.Codepoint)) {
                    continue;
                }
                FT_Face candidate = faces.of(each);
                if (candidate && FT_Get_Char_Index(candidate, glyph.Codepoint) != 0) {
                    source = &each;
                    face = candidate;
                    break;
                }
            }
            ASSERT_NE(source, nullptr) << named(glyph.Codepoint) << " of font " << f << " has no face";
            ++glyphs;
            // Text advances by fractions of a pixel: the pen lands anywhere between two pixels.
            for (float penX : {0.0f, 0.25f, 0.5f, 0.75f}) {
                const Coverage drawn = studio.draw(glyph, scale, penX);
                const float baseline = (IM_ROUND(font->Ascent) + source->GlyphOffset.y) * scale;
                const Coverage reference = Faces::render(face, glyph.Codepoint, source->SizePixels * scale,
                                                         glyph.AdvanceX * scale, penX, baseline);
                const Kept kept = compare(drawn, reference);
                if (kept.weakest < worst) {
                    worst = kept.weakest;
                    worstGlyph = glyph.Codepoint;
                }
                if (kept.weakest < kWeakestKept || kept.total < kTotalKept) {
                    char text[96];
                    std::snprintf(text, sizeof text, "%s at +%.2f px (%.0f %% at its weakest, %.0f %% in all)",
                                  named(glyph.Codepoint).c_str(), double(penX), double(kept.weakest * 100.0f),
                                  double(kept.total * 100.0f));
                    weak.push_back(text);
                    break;
                }
            }
        }
        std::string list;
        for (size_t i = 0; i < weak.size() && i < 12; ++i) {
            list += "\n  " + weak[i];
        }
        std::printf("font %d (%s, drawn %.1f px): %d glyphs, the weakest %s at %.0f %%\n", f, font->GetDebugName(),
                    double(font->FontSize * scale), glyphs, named(worstGlyph).c_str(), double(worst * 100.0f));
        EXPECT_TRUE(weak.empty()) << weak.size() << " glyphs of " << font->GetDebugName() << " (drawn "
                                  << font->FontSize * scale << " px) lose strokes:" << list;
    }
}

} // namespace
