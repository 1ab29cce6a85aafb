// The POI atlas on the 140 icons of the built-in atlas (Adwaita's symbolic icons, taken from its SVG appendices)
// against rsvg-convert (librsvg2-bin) drawing the same icons at the same sizes, one run per icon as a user would
// with the command line: the whole "Generate POI Atlas" build (distance fields at 128, badges at 64, both pages
// encoded, four files written), and each page alone. `ratio` = our time / rsvg-convert's (below 1: faster).
#include "BenchFolder.h"

#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/IconAtlasRasterizer.h"
#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Text/ArteryFont.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Tulm::Carto::POIAtlas;

struct Icon {
    int32_t code = 0;
    std::string name;
    std::vector<uint8_t> svg;
    std::string file;
};

BenchFolder& folder() {
    static BenchFolder f("velmora-poi-atlas-bench");
    return f;
}

// The built-in atlas's icons, each also written to a file for rsvg-convert.
const std::vector<Icon>& icons() {
    static const std::vector<Icon> all = [] {
        std::vector<Icon> out;
        const auto bytes = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::POI_ATLAS);
        Tulm::ArteryFont font;
        if (!font.parse(bytes.data(), bytes.size())) {
            return out;
        }
        for (const Tulm::ArteryFont::Appendix& a : font.appendices) {
            const size_t underscore = a.metadata.find('_');
            Icon icon;
            icon.name = a.metadata.substr(0, underscore);
            icon.code = std::stoi(a.metadata.substr(underscore + 1));
            icon.svg = a.data;
            icon.file = (folder().path() / (a.metadata + ".svg")).string();
            std::ofstream(icon.file, std::ios::binary)
                .write(reinterpret_cast<const char*>(a.data.data()), std::streamsize(a.data.size()));
            out.push_back(std::move(icon));
        }
        return out;
    }();
    return all;
}

// rsvg-convert drawing every icon at each size, once.
double rsvgSeconds(std::initializer_list<int> sizes) {
    const std::string out = (folder().path() / "rsvg.png").string();
    const auto start = Clock::now();
    for (int size : sizes) {
        for (const Icon& icon : icons()) {
            const std::string command =
                "rsvg-convert -w " + std::to_string(size) + " -h " + std::to_string(size) + " -o '" + out + "' '" +
                icon.file + "'";
            if (std::system(command.c_str()) != 0) {
                return 0.0;
            }
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(benchmark::State& state, double ours, double peer) {
    if (peer <= 0.0) {
        state.SkipWithError("rsvg-convert did not run (librsvg2-bin)");
        return;
    }
    state.counters["ratio"] = ours / double(state.iterations()) / peer;
    state.counters["rsvg_ms"] = peer * 1e3;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(icons().size()));
}

void BM_GenerateAtlas(benchmark::State& state) {
    if (icons().empty()) {
        state.SkipWithError("no built-in atlas");
        return;
    }
    const std::string path = (folder().path() / "generated.atlas").string();
    double ours = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        POIAtlas::Builder builder;
        for (const Icon& icon : icons()) {
            builder.addStyle(icon.name, icon.code, POIAtlas::Style{}, icon.file.c_str());
        }
        builder.setSecondaryIconSize(64).setPrimaryIconSize(128);
        if (!builder.write(path)) {
            state.SkipWithError("the atlas was not written");
            return;
        }
        ours += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, ours, rsvgSeconds({128, 64}));
}
BENCHMARK(BM_GenerateAtlas)->Unit(benchmark::kMillisecond);

// One page: distance fields at 128 (range 20) or white masks at 64.
void BM_Page(benchmark::State& state) {
    const bool distanceField = state.range(0) == 1;
    const int size = distanceField ? 128 : 64;
    double ours = 0.0;
    for (auto _ : state) {
        Tulm::ArteryFont font;
        font.variants.resize(1);
        font.variants[0].metrics[0] = float(size);
        font.variants[0].metrics[1] = 20.0f;
        font.images.resize(1);
        const auto start = Clock::now();
        Tulm::IconAtlasRasterizer rasterizer;
        rasterizer.setTarget(&font).setDistanceField(distanceField).setPremultiply(!distanceField);
        for (const Icon& icon : icons()) {
            rasterizer.addIcon(icon.code, icon.svg.data(), icon.svg.size(), Tulm::ARFontGlyphImage::SVG_TEXT);
        }
        if (!rasterizer.rasterize()) {
            state.SkipWithError("the page was not built");
            return;
        }
        ours += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.SetLabel(distanceField ? "distance fields at 128" : "colour masks at 64");
    report(state, ours, rsvgSeconds({size}));
}
BENCHMARK(BM_Page)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
