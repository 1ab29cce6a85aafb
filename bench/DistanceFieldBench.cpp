// The multi-channel distance fields (TulmDistanceField) of the 140 icons of the built-in atlas (Adwaita's symbolic
// icons, taken from its SVG appendices) at the atlas's 128 pixels and range 20, beside FreeType's single-channel
// SDF renderer on the same outlines at the same size, its floor: one field carries three distances to the
// nearest edge of each colour and the true one, FreeType's one. `ratio` = our time / FreeType's (above 1: slower).
#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/detail/IconDistanceField.h"
#include "Tulm/Carto/detail/IconFreetypeField.h"
#include "Tulm/Carto/detail/SvgOutline.h"
#include "Tulm/Text/ArteryFont.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Tulm::Carto::detail::SvgOutline;

constexpr uint32_t SIZE = 128;
constexpr int RANGE = 20;

const std::vector<SvgOutline>& outlines() {
    static const std::vector<SvgOutline> all = [] {
        std::vector<SvgOutline> out;
        const auto bytes = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::POI_ATLAS);
        Tulm::ArteryFont font;
        if (!font.parse(bytes.data(), bytes.size())) {
            return out;
        }
        for (const Tulm::ArteryFont::Appendix& a : font.appendices) {
            SvgOutline outline;
            if (outline.import({reinterpret_cast<const char*>(a.data.data()), a.data.size()})) {
                out.push_back(std::move(outline));
            }
        }
        return out;
    }();
    return all;
}

// Every icon's field once with `field`; seconds.
template <typename Field>
double drawAll(Field& field, bool& ok) {
    std::vector<uint8_t> rgba;
    const auto start = Clock::now();
    for (const SvgOutline& outline : outlines()) {
        const double s = SIZE / outline.width;
        ok = field.render(outline, s, SIZE, uint32_t(std::trunc(s * outline.height)), rgba) && ok;
        benchmark::DoNotOptimize(rgba.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_IconFields(benchmark::State& state) {
    if (outlines().size() != 140) {
        state.SkipWithError("no built-in atlas of 140 icons");
        return;
    }
    Tulm::Carto::detail::IconDistanceField multi(RANGE);
    Tulm::Carto::detail::IconFreetypeField single(RANGE);
    bool ok = true;
    double ours = 0.0;
    for (auto _ : state) {
        ours += drawAll(multi, ok);
    }
    const double floor = drawAll(single, ok);
    if (!ok) {
        state.SkipWithError("an icon's field was not made");
        return;
    }
    state.counters["ratio"] = ours / double(state.iterations()) / floor;
    state.counters["freetype_ms"] = floor * 1e3;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(outlines().size()));
}
BENCHMARK(BM_IconFields)->Unit(benchmark::kMillisecond);

} // namespace
