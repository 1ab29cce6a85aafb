// Points per second through the CRS transformer, against PROJ's cs2cs (proj-bin) on the same 1,000,000 points.
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tulm::Coord::CRSCatalog;
using Tulm::Coord::CRSTransformer;

constexpr size_t kPoints = 1000000;

struct LonLat {
    double lon, lat;
};

// Points over Korea, where the editor's projects mostly lie.
const std::vector<LonLat>& points() {
    static const std::vector<LonLat> p = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> lon(124.0, 132.0), lat(33.0, 39.0);
        std::vector<LonLat> out(kPoints);
        for (LonLat& q : out)
            q = {lon(random), lat(random)};
        return out;
    }();
    return p;
}

void transformAll(benchmark::State& state, const char* from, const char* to) {
    auto t = CRSTransformer::make2D(CRSCatalog::find(from), CRSCatalog::find(to), true, 0, 0, 0, 0);
    if (!t->valid()) {
        state.SkipWithError("no transformer");
        return;
    }
    const auto& p = points();
    for (auto _ : state) {
        double sum = 0;
        for (const LonLat& q : p) {
            double x = 0, y = 0;
            t->forward2D(x, y, 3, q.lon, q.lat);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}

void BM_TransformWebMercator(benchmark::State& state) {
    transformAll(state, "EPSG:4326", "EPSG:3857");
}
BENCHMARK(BM_TransformWebMercator)->Unit(benchmark::kMillisecond);

void BM_TransformUtmK(benchmark::State& state) {
    transformAll(state, "EPSG:4326", "EPSG:5179");
}
BENCHMARK(BM_TransformUtmK)->Unit(benchmark::kMillisecond);

// The ENU frame runs two PROJ operations per point (the frame pipeline, then 4979 to 4326).
void BM_TransformFromEnu(benchmark::State& state) {
    auto t =
        CRSTransformer::make3D(CRSCatalog::find("ENU"), CRSCatalog::find("EPSG:4326"), true, 127.0, 37.5, 0, 0, 0, 0);
    const auto& p = points();
    for (auto _ : state) {
        double sum = 0;
        for (const LonLat& q : p) {
            double x = 0, y = 0, z = 0;
            t->forward3D(x, y, z, 3, (q.lon - 128.0) * 1000.0, (q.lat - 36.0) * 1000.0, 0.0);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_TransformFromEnu)->Unit(benchmark::kMillisecond);

// The peer: cs2cs reading the same points from a file (process start and text parsing included).
void cs2csAll(benchmark::State& state, const char* from, const char* to) {
    if (access("/usr/bin/cs2cs", X_OK) != 0) {
        state.SkipWithError("cs2cs (proj-bin) is not installed");
        return;
    }
    char dir[] = "/tmp/velmora-coordbench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string input = std::string(dir) + "/points.txt";
    {
        std::ofstream out(input);
        out.precision(12);
        for (const LonLat& q : points())
            out << q.lat << ' ' << q.lon << '\n';
    }
    const std::string command = std::string("cs2cs ") + from + " " + to + " < " + input + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cs2cs failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
    std::remove(input.c_str());
    rmdir(dir);
}

void BM_Cs2csWebMercator(benchmark::State& state) {
    cs2csAll(state, "EPSG:4326", "EPSG:3857");
}
BENCHMARK(BM_Cs2csWebMercator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Cs2csUtmK(benchmark::State& state) {
    cs2csAll(state, "EPSG:4326", "EPSG:5179");
}
BENCHMARK(BM_Cs2csUtmK)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
