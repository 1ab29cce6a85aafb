// Text against FreeType alone on the same glyphs.
//  - LayoutLabels: 10,000 labels a frame laid out and encoded into text vertices with the built-in distance-field
//    font; the floor is FreeType loading the same glyphs (character map look-up and glyph load with metrics),
//    the least a FreeType-based layout does per glyph.
//  - HangulAtlas: the atlas face building a coverage atlas of the 2,350 Hangul syllables of KS X 1001 at 32
//    pixels; the floor is FreeType loading and rendering the same glyphs without packing or copying.
// Each reports `ratio` = ours / FreeType (below 1: faster than the floor).
#include "Tulm/Core/Context.h"
#include "Tulm/Text/CharacterSets.h"
#include "Tulm/Text/FontFace.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/Text/TextLayout.h"
#include "Tulm/Text/Utf8.h"

#include "EmbeddedResources.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Walks the bytes by the length decodeUtf8 returns for each character and gathers the code points,
// so that both benchmarks can hand FreeType plain code points.
std::vector<uint32_t> decodeAll(const std::string& text) {
    std::vector<uint32_t> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        uint32_t c = 0;
        const uint32_t n = Tulm::Impl::decodeUtf8(c, p, end);
        // A length of zero would leave p where it is and loop for ever; a code point of 0 ends the
        // text as well. What was decoded before either is kept.
        if (n == 0 || c == 0) {
            break;
        }
        out.push_back(c);
        p += n;
    }
    return out;
}

// Owns one FreeType library and one face of the embedded font at a fixed pixel size, for timing
// the floors.
struct FreeType {
    explicit FreeType(int faceIndex, int pixels) {
        auto bytes = Tulm::EmbeddedResources::find("fonts/NotoSansCJK-Regular.ttc");
        FT_Init_FreeType(&library);
        // FreeType reads from this memory for as long as the face is open and makes no copy, so
        // the embedded data has to outlive the constructor's local.
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), faceIndex, &face);
        // A width of 0 means the same as the height.
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    }
    ~FreeType() {
        // The face goes first: closing the library also destroys its remaining faces, and the
        // handle would then dangle.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void LayoutLabels(benchmark::State& state) {
    Tulm::Context context(nullptr, 4);
    Tulm::FontRegistry::install(context);
    Tulm::Font* font = Tulm::FontRegistry::defaultMTSDFFont(context);
    font->prepareMaterials();
    std::vector<std::string> labels;
    for (int i = 0; i < 10000; ++i) {
        // Cycles through three prefixes, giving "Gate 0", a multi-byte UTF-8 label ending in 1,
        // "Exit 2", "Gate 3" and so on, so layout meets both one-byte and longer sequences.
        labels.push_back((i % 3 == 0 ? "Gate " : i % 3 == 1 ? "\xEC\xB6\x9C\xEA\xB5\xAC " : "Exit ") +
                         std::to_string(i));
    }
    std::vector<Tulm::TextVertex> vertices;
    std::vector<uint32_t> indices;
    const double anchor[3] = {1.0, 2.0, 3.0};
    Tulm::TextLayout::Style style;
    const auto start = Clock::now();
    for (auto _ : state) {
        // Clearing keeps the capacity, so later frames reuse the memory grown by the first, and
        // the vertex count reported at the end is that of one frame.
        vertices.clear();
        indices.clear();
        for (const std::string& label : labels) {
            Tulm::TextLayout::layoutStyled(*font, vertices, indices, style, 1.0f, anchor, label.data(), label.size(),
                                           nullptr);
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();

    FreeType ft(1, 16);
    // Decoded before the floor's clock starts: the floor pays for no UTF-8 decoding, while
    // layoutStyled above takes the raw bytes.
    std::vector<std::vector<uint32_t>> codes;
    for (const std::string& label : labels) {
        codes.push_back(decodeAll(label));
    }
    const auto floorStart = Clock::now();
    // Repeats as many frames as the measured loop ran, so the ratio of the two totals is also the
    // ratio per frame.
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
        FT_Pos advance = 0;
        for (const auto& label : codes) {
            for (uint32_t c : label) {
                // Each load overwrites the face's single glyph slot, so the advance is read before
                // the next one. Summing the advances gives the loop a result to keep.
                FT_Load_Glyph(ft.face, FT_Get_Char_Index(ft.face, c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
                advance += ft.face->glyph->advance.x;
            }
        }
        benchmark::DoNotOptimize(advance);
    }
    const double floor = std::chrono::duration<double>(Clock::now() - floorStart).count();
    state.counters["ratio"] = ours / floor;
    state.counters["freetype_ms"] = floor * 1e3 / double(state.iterations());
    state.counters["vertices"] = double(vertices.size());
}
BENCHMARK(LayoutLabels)->Unit(benchmark::kMillisecond);

void HangulAtlas(benchmark::State& state) {
    std::vector<uint32_t> syllables;
    for (uint32_t c : decodeAll(Tulm::CharacterSets::korean())) {
        // The range of the precomposed Hangul syllables; anything else in the Korean set, such as
        // Latin letters, is dropped so both sides handle syllables alone.
        if (c >= 0xAC00 && c <= 0xD7A3) {
            syllables.push_back(c);
        }
    }
    auto bytes = Tulm::EmbeddedResources::find("fonts/NotoSansCJK-Regular.ttc");
    double ours = 0.0;
    for (auto _ : state) {
        Tulm::Font::Options options;
        options.data = bytes.data();
        options.dataSize = bytes.size();
        // A new font each round, so that buildAtlas never finds glyphs left from the round before.
        Tulm::Font font(nullptr, "hangul");
        font.editOptions() = options;
        font.setFace(Tulm::FontFace::create(1, true));
        font.getFace()->init(font.editMetrics(), font.editOptions(), 0);
        for (uint32_t c : syllables) {
            font.requestGlyph(c);
        }
        std::vector<Tulm::FontFace::Page> pages;
        // Only buildAtlas counts towards the ratio. Creating the face, requesting glyphs and
        // freeing pages fall outside this clock, though the time the benchmark library itself
        // reports includes them.
        const auto start = Clock::now();
        font.getFace()->buildAtlas(font.getGlyphs(), font.getKerning(), pages);
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        Tulm::FontFace::freePages(pages);
    }

    FreeType ft(0, 32);
    const auto floorStart = Clock::now();
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
        for (uint32_t c : syllables) {
            FT_Load_Glyph(ft.face, FT_Get_Char_Index(ft.face, c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            // Rasterises the outline just loaded into 8-bit coverage in the same slot, which the
            // next load replaces.
            FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(ft.face->glyph->bitmap.buffer);
        }
    }
    const double floor = std::chrono::duration<double>(Clock::now() - floorStart).count();
    state.counters["ratio"] = ours / floor;
    state.counters["freetype_ms"] = floor * 1e3 / double(state.iterations());
    state.counters["glyphs"] = double(syllables.size());
}
// Wall time, like the steady clock behind the ratio, instead of the main thread's CPU time.
BENCHMARK(HangulAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
